#include "engine/oscillators/GeneralRun.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "engine/common/Clamp.h"
#include "engine/oscillators/FmUnison.h"
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/RenderList.h"
#include "engine/oscillators/TableLanes.h"
#include "engine/oscillators/UnisonSpread.h"
#include "engine/oscillators/VoiceOscillators.h"

namespace vantik {

namespace {

constexpr int kLanes = 4;
constexpr int kRunSamples = kRenderMaxSpan;

// What a run works out per sounding sample before the oscillator's reads or ticks: the sample's
// index in the run, its level, pan, frames (table reads) or FM index, and each copy's frequency.
struct RunPlan {
    int count = 0;  // sounding samples
    int sample[kRunSamples];
    float level[kRunSamples];
    float pan[kRunSamples];
    FrameChoice frames[kRunSamples];
    float index[kRunSamples];
    double frequency[kUnisonCopies][kRunSamples];
};

// One copy's reads at the run's sounding samples into y, its phase advanced past each of them.
template <bool Cubic>
void readCopyRun(const RunPlan& plan, const wt::BankTable& table, const double* frequency, double& phase,
                 const VoiceRenderSetup& setup, float* y)
{
    static constexpr float kSilentLevel[wt::kCycleSamples] = {};
    alignas(16) double at[kRunSamples + kLanes];
    int mip[kRunSamples];
    bool inUnit = true;
    // The phases at each read, as the sample-by-sample road advances them, and each read's mip
    // level: the increment and level stay while the frequency keeps its bits.
    double lastFrequency = 0.0;
    double increment = 0.0;
    int level = 0;
    bool known = false;
    double ph = phase;
    for (int q = 0; q < plan.count; ++q) {
        const double f = frequency[q];
        if (!known || std::memcmp(&f, &lastFrequency, sizeof f) != 0) {
            lastFrequency = f;
            increment = f / setup.sampleRate;
            level = wt::Bank::mipLevel(f > 1.0 ? f : 1.0, setup.bandLimit);
            known = true;
        }
        at[q] = ph;
        mip[q] = level;
        inUnit = inUnit && ph >= 0.0 && ph < 1.0;
        ph += increment;
        if (ph >= 1.0)
            ph -= std::floor(ph);
    }
    phase = ph;
    for (int q = plan.count; q < plan.count + kLanes; ++q)
        at[q] = 0.0;

    for (int first = 0; first < plan.count; first += kLanes) {
        const int m = plan.count - first < kLanes ? plan.count - first : kLanes;
        if (!inUnit) {
            // A phase outside [0, 1) somewhere in the run: each read as readChosenLevels reads it.
            for (int j = 0; j < m; ++j) {
                const int q = first + j;
                const TableChoice choice{&table, plan.frames[q]};
                y[q] = readChosenLevels(choice, at[q], frequency[q], setup.bandLimit, Cubic);
            }
            continue;
        }
        const float* levelA[kLanes];
        const float* levelB[kLanes];
        alignas(16) float crossfade[kLanes] = {};
        bool fade = false;
        for (int j = 0; j < kLanes; ++j) {
            levelA[j] = levelB[j] = kSilentLevel;
            if (j < m) {
                const FrameChoice& frames = plan.frames[first + j];
                levelA[j] = table.level(frames.frame0, mip[first + j]);
                levelB[j] = table.level(frames.frame1, mip[first + j]);
                crossfade[j] = frames.crossfade;
                fade = fade || frames.crossfade != 0.0f;
            }
        }
        alignas(16) int i[kLanes];
        __m128 t01, t23;
        tablePositions(_mm_load_pd(&at[first]), i, t01);
        tablePositions(_mm_load_pd(&at[first + 2]), i + 2, t23);
        const __m128 t = _mm_movelh_ps(t01, t23);
        __m128 value = readLevels<Cubic>(levelA, i, t);
        if (fade) {
            // A lane without crossfade keeps its first frame's read as it is.
            const __m128 b = readLevels<Cubic>(levelB, i, t);
            const __m128 cf = _mm_load_ps(crossfade);
            const __m128 faded = _mm_add_ps(value, _mm_mul_ps(_mm_sub_ps(b, value), cf));
            const __m128 none = _mm_cmpeq_ps(cf, _mm_setzero_ps());
            value = _mm_or_ps(_mm_and_ps(none, value), _mm_andnot_ps(none, faded));
        }
        alignas(16) float out[kLanes];
        _mm_store_ps(out, value);
        for (int j = 0; j < m; ++j)
            y[first + j] = out[j];
    }
}

// The run's sounding samples into plan, with sounds[k] for each sample as renderGeneralOscillator
// finds it; own(q, sources) adds what the oscillator's type takes from the sources of sounding
// sample q.
template <class Own>
void planRun(const Patch& patch, int osc, float levelSmoothed, const float (*src)[kModSourceCount],
             const VoiceRenderSetup& setup, double base, const float* detune, int n, PitchFactorMemo& pitch,
             bool* sounds, RunPlan& plan, Own own)
{
    const bool routed = setup.routed[osc];
    const bool fixedPan = setup.fixedPan[osc];
    const int copies = setup.copies;
    const float plainPan = clampSetting(patch.osc[osc].pan, -1.0f, 1.0f);
    VoiceRenderSetup::CopyRatios& ratios = setup.copyRatios;
    for (int k = 0; k < n; ++k) {
        const float* sources = src[k];
        const float level =
            routed ? oscLevelModulated(patch, osc, levelSmoothed, sources) : clampSetting(levelSmoothed, 0.0f, 1.0f);
        sounds[k] = level >= kOscSilentLevel;
        if (!sounds[k])
            continue;
        float pan = plainPan;
        double frequency = base;
        if (routed) {
            if (!fixedPan)
                pan = oscPanModulated(patch, osc, sources);
            const float pitchMod = oscPitchMod(patch, osc, sources);
            if (pitchMod != 0.0f)
                frequency = base * pitch(k, pitchMod);
        }
        const int q = plan.count++;
        plan.sample[q] = k;
        plan.level[q] = level;
        plan.pan[q] = pan;
        own(q, sources);
        if (copies == 1) {
            plan.frequency[0][q] = frequency;
            continue;
        }
        if (!(ratios.detune == detune[k])) {
            for (int j = 0; j < copies; ++j)
                ratios.ratio[j] = unisonCopyRatio(j, copies, detune[k], patch.unison);
            ratios.detune = detune[k];
        }
        for (int j = 0; j < copies; ++j)
            plan.frequency[j][q] = frequency * ratios.ratio[j];  // unisonCopyFrequency
    }
}

// mixRun's first sounding samples, four at a time, for a pan no cell modulates: the copies' gains
// are the same for every sample, and each lane keeps the scalar order. Returns how many it mixed.
int mixFixedPanFours(int osc, const VoiceRenderSetup& setup, const RunPlan& plan, const float (*y)[kRunSamples],
                     float* l, float* r)
{
    const int copies = setup.copies;
    __m128 gainL[kUnisonCopies];
    __m128 gainR[kUnisonCopies];
    for (int j = 0; j < copies; ++j) {
        gainL[j] = _mm_set1_ps(copies == 1 ? setup.panL[osc] : static_cast<float>(setup.copyGainL[osc][j]));
        gainR[j] = _mm_set1_ps(copies == 1 ? setup.panR[osc] : static_cast<float>(setup.copyGainR[osc][j]));
    }
    const __m128 norm = _mm_set1_ps(std::sqrt(static_cast<float>(copies)));
    int q = 0;
    for (; q + 4 <= plan.count; q += 4) {
        const __m128 level = _mm_loadu_ps(plan.level + q);
        __m128 left, right;
        if (copies == 1) {
            const __m128 x = _mm_loadu_ps(y[0] + q);
            left = _mm_mul_ps(level, _mm_mul_ps(gainL[0], x));
            right = _mm_mul_ps(level, _mm_mul_ps(gainR[0], x));
        } else {
            __m128 sumL = _mm_setzero_ps();
            __m128 sumR = _mm_setzero_ps();
            for (int j = 0; j < copies; ++j) {
                const __m128 x = _mm_loadu_ps(y[j] + q);
                sumL = _mm_add_ps(sumL, _mm_mul_ps(gainL[j], x));
                sumR = _mm_add_ps(sumR, _mm_mul_ps(gainR[j], x));
            }
            left = _mm_div_ps(_mm_mul_ps(level, sumL), norm);
            right = _mm_div_ps(_mm_mul_ps(level, sumR), norm);
        }
        alignas(16) float outL[4];
        alignas(16) float outR[4];
        _mm_store_ps(outL, left);
        _mm_store_ps(outR, right);
        for (int i = 0; i < 4; ++i) {
            l[plan.sample[q + i]] = outL[i];
            r[plan.sample[q + i]] = outR[i];
        }
    }
    return q;
}

// The copies' samples y[j][q] of the plan's sounding samples after level, pan and unison
// normalisation into l and r.
void mixRun(const Patch& patch, int osc, const VoiceRenderSetup& setup, const RunPlan& plan,
            const float (*y)[kRunSamples], float* l, float* r)
{
    const bool fixedPan = setup.fixedPan[osc];
    const int copies = setup.copies;
    const int first = fixedPan ? mixFixedPanFours(osc, setup, plan, y, l, r) : 0;
    if (copies == 1) {
        for (int q = first; q < plan.count; ++q) {
            float gainL = setup.panL[osc];
            float gainR = setup.panR[osc];
            if (!fixedPan) {
                const PanGains g = panGains(plan.pan[q]);
                gainL = static_cast<float>(g.left);
                gainR = static_cast<float>(g.right);
            }
            const int k = plan.sample[q];
            l[k] = plan.level[q] * (gainL * y[0][q]);
            r[k] = plan.level[q] * (gainR * y[0][q]);
        }
        return;
    }
    const float norm = std::sqrt(static_cast<float>(copies));
    for (int q = first; q < plan.count; ++q) {
        float sumL = 0.0f;
        float sumR = 0.0f;
        for (int j = 0; j < copies; ++j) {
            double gainL, gainR;
            if (fixedPan) {
                gainL = setup.copyGainL[osc][j];
                gainR = setup.copyGainR[osc][j];
            } else {
                const PanGains g = unisonCopyPan(j, copies, plan.pan[q], patch.unison);
                gainL = g.left;
                gainR = g.right;
            }
            sumL += static_cast<float>(gainL) * y[j][q];
            sumR += static_cast<float>(gainR) * y[j][q];
        }
        const int k = plan.sample[q];
        l[k] = plan.level[q] * sumL / norm;
        r[k] = plan.level[q] * sumR / norm;
    }
}

}  // namespace

bool generalRunPossible(const Patch& patch, int osc) noexcept
{
    const OscSettings& o = patch.osc[osc];
    return o.type != OscType::Noise && o.type != OscType::Fm && o.sync <= kOffThreshold && !(o.pd > kPdThreshold);
}

void renderGeneralRun(const Patch& patch, int osc, OscState& state, float levelSmoothed,
                      const float (*src)[kModSourceCount], const VoiceRenderSetup& setup, double base,
                      const float* detune, int n, PitchFactorMemo& pitch, float* l, float* r, bool* sounds) noexcept
{
    const OscSettings s = plainOscSettings(patch.osc[osc]);
    const wt::BankTable& table = *chooseTable(s).table;
    const bool routed = setup.routed[osc];
    RunPlan plan;
    planRun(patch, osc, levelSmoothed, src, setup, base, detune, n, pitch, sounds, plan,
            [&](int q, const float* sources) {
                plan.frames[q] =
                    chooseFrames(table.frames, routed ? oscPositionModulated(patch, osc, sources) : s.position);
            });
    if (plan.count == 0)
        return;

    float y[kUnisonCopies][kRunSamples];
    for (int j = 0; j < setup.copies; ++j) {
        double& phase = j == 0 ? state.phase : state.unisonPhase[j];
        if (setup.hires)
            readCopyRun<true>(plan, table, plan.frequency[j], phase, setup, y[j]);
        else
            readCopyRun<false>(plan, table, plan.frequency[j], phase, setup, y[j]);
    }
    mixRun(patch, osc, setup, plan, y, l, r);
}

void renderGeneralFmRun(const Patch& patch, int osc, OscState& state, float levelSmoothed,
                        const float (*src)[kModSourceCount], const VoiceRenderSetup& setup, double base,
                        const float* detune, int n, PitchFactorMemo& pitch, float* l, float* r, bool* sounds) noexcept
{
    const OscSettings s = plainOscSettings(patch.osc[osc]);
    const bool routed = setup.routed[osc];
    RunPlan plan;
    // An FM oscillator reads no position.
    planRun(patch, osc, levelSmoothed, src, setup, base, detune, n, pitch, sounds, plan,
            [&](int q, const float* sources) {
                plan.index[q] = routed ? oscFmIndexModulated(patch, osc, sources) : s.index;
            });
    if (plan.count == 0)
        return;

    FmMovingRun run;
    run.copies = setup.copies;
    run.count = plan.count;
    std::memcpy(run.index, plan.index, sizeof(float) * static_cast<std::size_t>(plan.count));
    for (int j = 0; j < setup.copies; ++j)
        phaseIncrements(plan.frequency[j], setup.sampleRate, plan.count, run.step[j]);
    alignas(16) float y[kUnisonCopies][kRunSamples];
    fmMovingRun(s, state, run, y);
    mixRun(patch, osc, setup, plan, y, l, r);
}

}  // namespace vantik
