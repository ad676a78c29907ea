#include "engine/oscillators/GeneralRun.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "engine/common/Clamp.h"
#include "engine/common/TableIndex.h"
#include "engine/kernels/WideKernels.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/oscillators/CopyRunReads.h"
#include "engine/oscillators/FmUnison.h"
#include "engine/oscillators/Noise.h"
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/PhaseLanes.h"
#include "engine/oscillators/RenderList.h"
#include "engine/oscillators/TableLanes.h"
#include "engine/oscillators/UnisonSpread.h"
#include "engine/oscillators/VoiceOscillators.h"

namespace vantik {

namespace {

constexpr int kLanes = 4;
constexpr int kRunSamples = kCopyRunSamples;
constexpr int kRunRow = kCopyRunRow;  // a row of a run's samples and its idle lanes

// What a run works out per sounding sample before the table reads: the sample's index in the
// run, its level, pan and frames, and each copy's frequency.
struct RunPlan {
    int count = 0;  // sounding samples
    int sample[kRunSamples];
    float level[kRunSamples + kLanes];  // the last group's idle lanes hold 0
    float pan[kRunSamples];
    float position[kRunSamples];
    float index[kRunSamples];  // FM
    // chooseFrames' choices, left unset until a sample sounds
    alignas(16) int frame0[kRunSamples];
    alignas(16) int frame1[kRunSamples];
    alignas(16) float crossfade[kRunSamples];
    alignas(16) double frequency[kRunSamples][kUnisonCopies];  // unused copies hold 0
    // Every sounding sample's copies keep the first one's frequencies: only row 0 is set.
    bool steady = true;
    bool dense = false;  // every sample sounds: sample[q] is q

    const double* frequencyRow(int q) const { return frequency[steady ? 0 : q]; }
};

// Where each copy reads at each sounding sample: its phase and mip level there.
struct CopyReads {
    alignas(32) double at[kUnisonCopies][kRunRow];
    int mip[kUnisonCopies][kRunRow];
    bool inUnit = true;  // every phase read lies in [0, 1)
};

// One pair of copies' phase chain, two copies to a vector, with the increments and mip levels of
// the frequencies it last took.
struct PairChain {
    __m128d phase;
    __m128d increment = _mm_setzero_pd();
    __m128d last = _mm_setzero_pd();
    __m128d mipLo = _mm_setzero_pd();  // the spans of frequencies that keep each lane's mip level
    __m128d mipHi = _mm_setzero_pd();
    int mip[2] = {0, 0};
    int live;  // the lanes that are copies; a lane past them counts as inside its span

    // The pair's frequencies at a sample: the increments and mip levels stay while they keep their
    // bits, the levels also while they stay inside their spans.
    void take(__m128d f, bool first, const VoiceRenderSetup& setup)
    {
        const __m128i same = _mm_cmpeq_epi32(_mm_castpd_si128(f), _mm_castpd_si128(last));
        if (!first && _mm_movemask_epi8(same) == 0xFFFF)
            return;
        last = f;
        increment = _mm_div_pd(f, _mm_set1_pd(setup.sampleRate));
        const int inside = _mm_movemask_pd(_mm_and_pd(_mm_cmpgt_pd(f, mipLo), _mm_cmplt_pd(f, mipHi)));
        if (first || (inside & live) != live) {
            mipLevelsOfPair(f, setup.bandLimit, mip);
            alignas(16) double lo[2], hi[2];
            for (int j = 0; j < 2; ++j)
                mipLevelSpan(mip[j], setup.bandLimit, lo[j], hi[j]);
            mipLo = _mm_load_pd(lo);
            mipHi = _mm_load_pd(hi);
        }
    }
};

// The copies' phases at each read, advanced as the sample-by-sample road advances them, pair by
// pair; each pair's chain stays in registers over the run. The phases end past the run's last read.
void planCopyReads(const RunPlan& plan, int copies, const VoiceRenderSetup& setup, OscState& state, CopyReads& reads)
{
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set1_pd(1.0);
    __m128d inUnit = _mm_castsi128_pd(_mm_set1_epi32(-1));
    for (int a = 0; a < copies; a += 2) {  // copies a and a + 1
        const bool both = a + 1 < copies;
        double& first = a == 0 ? state.phase : state.unisonPhase[a];
        PairChain chain;
        chain.phase = _mm_setr_pd(first, both ? state.unisonPhase[a + 1] : 0.0);
        chain.live = both ? 3 : 1;
        double* atA = reads.at[a];
        double* atB = reads.at[a + 1];
        int* mipA = reads.mip[a];
        int* mipB = reads.mip[a + 1];
        chain.take(_mm_load_pd(&plan.frequency[0][a]), true, setup);
        for (int q = 0; q < plan.count; ++q) {
            if (!plan.steady && q > 0)
                chain.take(_mm_load_pd(&plan.frequency[q][a]), false, setup);
            const __m128d ph = chain.phase;
            inUnit = _mm_and_pd(inUnit, _mm_and_pd(_mm_cmpge_pd(ph, zero), _mm_cmplt_pd(ph, one)));
            _mm_storel_pd(atA + q, ph);
            _mm_storeh_pd(atB + q, ph);
            mipA[q] = chain.mip[0];
            mipB[q] = chain.mip[1];
            chain.phase = advancedPhases(ph, chain.increment);
        }
        alignas(16) double lane[2];
        _mm_store_pd(lane, chain.phase);
        first = lane[0];
        if (both)
            state.unisonPhase[a + 1] = lane[1];
    }
    reads.inUnit = _mm_movemask_pd(inUnit) == 3;
    for (int j = 0; j < copies; ++j)
        for (int q = plan.count; q < plan.count + kCopyRunPad; ++q) {
            reads.at[j][q] = 0.0;
            reads.mip[j][q] = 0;
        }
}

// Each sounding sample's two frames, worked out once for every copy; past the run's last sample
// the idle lanes read silence.
// planCopyReads for a hard-synced oscillator, as oscTick ticks it: copy 0 runs the master phase
// and starts its phase again from 0 each time that wraps; each other copy checks the master phase
// after copy 0's step plus its own, which it does not keep. Increments are limited as oscTick
// limits them, and the phases wrap as it wraps them.
void planSyncedReads(const RunPlan& plan, int copies, double speed, const VoiceRenderSetup& setup, OscState& state,
                     CopyReads& reads)
{
    double master[kRunRow];  // the master phase after copy 0's step at each sounding sample
    bool inUnit = true;
    for (int j = 0; j < copies; ++j) {
        double& phase = j == 0 ? state.phase : state.unisonPhase[j];
        double p = phase;
        // A steady plan keeps every sample's frequency: its increment and mip level once.
        const double steadyFrequency = plan.frequencyRow(0)[j];
        const double steadyIncrement = phaseIncrement(steadyFrequency, setup.sampleRate);
        const int steadyMip = wt::Bank::mipLevel(steadyFrequency > 1.0 ? steadyFrequency : 1.0, setup.bandLimit);
        for (int q = 0; q < plan.count; ++q) {
            const double frequency = plan.frequencyRow(q)[j];
            const double f = plan.steady ? steadyIncrement : phaseIncrement(frequency, setup.sampleRate);
            double sync = (j == 0 ? state.syncPhase : master[q]) + speed * f;
            if (!(sync < 1.0)) {
                sync = wrapPhase(sync);
                p = 0.0;
            }
            if (j == 0)
                state.syncPhase = master[q] = sync;
            reads.at[j][q] = p;
            reads.mip[j][q] =
                plan.steady ? steadyMip : wt::Bank::mipLevel(frequency > 1.0 ? frequency : 1.0, setup.bandLimit);
            inUnit = inUnit && p >= 0.0 && p < 1.0;
            p = wrapPhase(p + f);
        }
        phase = p;
        for (int q = plan.count; q < plan.count + kCopyRunPad; ++q) {
            reads.at[j][q] = 0.0;
            reads.mip[j][q] = 0;
        }
    }
    reads.inUnit = inUnit;
}

// The reads' phases bent by phase distortion, as readChosenTable bends them (distortedPhase).
void distortReads(int count, int copies, float pd, CopyReads& reads)
{
    bool inUnit = true;
    if (wideKernelsEnabled()) {
        for (int j = 0; j < copies; ++j)
            inUnit = distortPhasesWide(reads.at[j], count, pd) && inUnit;
    } else {
        for (int j = 0; j < copies; ++j)
            for (int q = 0; q < count; ++q) {
                const double p = distortedPhase(reads.at[j][q], pd);
                reads.at[j][q] = p;
                inUnit = inUnit && p >= 0.0 && p < 1.0;
            }
    }
    reads.inUnit = inUnit;
}

void fillRunFrames(const RunPlan& plan, const wt::BankTable& table, RunFrames& frames)
{
    // table.level(frame, 0), two to a vector: the table's start plus the frame's bytes.
    const __m128i start = _mm_set1_epi64x(static_cast<long long>(reinterpret_cast<std::uintptr_t>(table.level(0, 0))));
    const __m128i frameBytes = _mm_set1_epi32(static_cast<int>(wt::kFrameSamples * sizeof(float)));
    const auto rows = [&](const float** to, const int* frame) {
        const __m128i f = _mm_load_si128(reinterpret_cast<const __m128i*>(frame));
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                         _mm_add_epi64(start, _mm_mul_epu32(_mm_unpacklo_epi32(f, zero), frameBytes)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2),
                         _mm_add_epi64(start, _mm_mul_epu32(_mm_unpackhi_epi32(f, zero), frameBytes)));
    };
    // Whole groups of four; the idle lanes' rows follow below.
    for (int q = 0; q < plan.count; q += kLanes) {
        rows(frames.first + q, plan.frame0 + q);
        rows(frames.second + q, plan.frame1 + q);
    }
    std::copy(plan.crossfade, plan.crossfade + plan.count, frames.crossfade);
    for (int q = plan.count; q < plan.count + kCopyRunPad; ++q) {
        frames.first[q] = frames.second[q] = RunFrames::kSilentLevel;
        frames.crossfade[q] = 0.0f;
    }
    for (int g = 0; g * kLanes < plan.count + kCopyRunPad; ++g) {
        const __m128 cf = _mm_load_ps(frames.crossfade + g * kLanes);
        frames.fades[g] = _mm_movemask_ps(_mm_cmpneq_ps(cf, _mm_setzero_ps())) != 0;
    }
    // A last group with idle lanes reads silence there.
    frames.uniform = plan.count % kCopyRunPad == 0;
    const __m128i frame0 = _mm_set1_epi32(plan.frame0[0]);
    const __m128i frame1 = _mm_set1_epi32(plan.frame1[0]);
    for (int q = 0; frames.uniform && q < plan.count; q += kLanes) {
        const __m128i same0 =
            _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(plan.frame0 + q)), frame0);
        const __m128i same1 =
            _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(plan.frame1 + q)), frame1);
        frames.uniform = _mm_movemask_epi8(_mm_and_si128(same0, same1)) == 0xFFFF;
    }
}

// One copy's reads at the run's sounding samples into y; mip has a 0 level past the run.
template <bool Cubic>
void readCopyRun(const RunPlan& plan, const wt::BankTable& table, const RunFrames& runFrames, const double* at,
                 const int* mip, bool inUnit, int copy, const VoiceRenderSetup& setup, float* y)
{
    for (int first = 0; first < plan.count; first += kLanes) {
        if (!inUnit) {
            // A phase outside [0, 1) somewhere in the run: each read as readChosenLevels reads it.
            const int m = plan.count - first < kLanes ? plan.count - first : kLanes;
            for (int j = 0; j < m; ++j) {
                const int q = first + j;
                const TableChoice choice{&table, {plan.frame0[q], plan.frame1[q], plan.crossfade[q]}};
                y[q] = readChosenLevels(choice, at[q], plan.frequencyRow(q)[copy], setup.bandLimit, Cubic);
            }
            for (int j = m; j < kLanes; ++j)
                y[first + j] = 0.0f;
            continue;
        }
        const float* levelA[kLanes];
        const float* levelB[kLanes];
        for (int j = 0; j < kLanes; ++j) {
            const std::ptrdiff_t level = std::ptrdiff_t(mip[first + j]) * wt::kCycleSamples;
            levelA[j] = runFrames.first[first + j] + level;  // table.level(frames.frame0, mip)
            levelB[j] = runFrames.second[first + j] + level;
        }
        alignas(16) int i[kLanes];
        __m128 t;
        const __m128i whole = tablePositions(_mm_load_pd(&at[first]), _mm_load_pd(&at[first + 2]), i, t);
        __m128 value = readLevelRows<Cubic>(levelA, i, whole, t);
        if (runFrames.fades[first / kLanes]) {
            // A lane without crossfade keeps its first frame's read as it is.
            const __m128 b = readLevelRows<Cubic>(levelB, i, whole, t);
            const __m128 cf = _mm_load_ps(runFrames.crossfade + first);
            const __m128 faded = _mm_add_ps(value, _mm_mul_ps(_mm_sub_ps(b, value), cf));
            const __m128 none = _mm_cmpeq_ps(cf, _mm_setzero_ps());
            value = _mm_or_ps(_mm_and_ps(none, value), _mm_andnot_ps(none, faded));
        }
        _mm_storeu_ps(y + first, value);  // y has room for a whole last group
    }
}

// A noise oscillator's copies at the run's sounding samples: one noise sample each, which the
// copies take in turn as it is and negated.
void tickNoiseRun(const RunPlan& plan, int colour, int copies, OscState& state, float (*y)[kRunRow])
{
    for (int q = 0; q < plan.count; ++q) {
        const float x = noiseTick(state, colour, plan.position[q]);
        for (int j = 0; j < copies; ++j)
            y[j][q] = j % 2 == 0 ? x : -x;
    }
    for (int j = 0; j < copies; ++j)
        for (int q = plan.count; q < plan.count + kLanes; ++q)
            y[j][q] = 0.0f;
}

// An FM oscillator's copies at the run's sounding samples, their increments and index moving from
// sample to sample.
void tickFmRun(const RunPlan& plan, const OscSettings& s, int copies, const VoiceRenderSetup& setup, OscState& state,
               float (*y)[kRunRow])
{
    FmMovingRun run;
    run.copies = copies;
    run.count = plan.count;
    std::copy(plan.index, plan.index + plan.count, run.index);
    double frequency[kRunSamples];
    for (int j = 0; j < copies; ++j) {
        for (int q = 0; q < plan.count; ++q)
            frequency[q] = plan.frequencyRow(q)[j];
        phaseIncrements(frequency, setup.sampleRate, plan.count, run.step[j]);
    }
    alignas(16) float ticks[kUnisonCopies][kFmMovingSamples];
    fmMovingRun(s, state, run, ticks);
    for (int j = 0; j < copies; ++j) {
        std::copy(ticks[j], ticks[j] + plan.count, y[j]);
        std::fill(y[j] + plan.count, y[j] + plan.count + kLanes, 0.0f);
    }
}

// The sums of a run whose pan no cell moves: sample q's copies in copy order times the pan gains,
// then level and normalisation, four samples at a time.
void mixFixedPan(const RunPlan& plan, int osc, int copies, const VoiceRenderSetup& setup, const float (*y)[kRunRow],
                 float* l, float* r)
{
    const __m128 norm = _mm_set1_ps(std::sqrt(static_cast<float>(copies)));
    __m128 gainL[kUnisonCopies];
    __m128 gainR[kUnisonCopies];
    for (int j = 0; j < copies; ++j) {
        gainL[j] = _mm_set1_ps(static_cast<float>(setup.copyGainL[osc][j]));
        gainR[j] = _mm_set1_ps(static_cast<float>(setup.copyGainR[osc][j]));
    }
    for (int first = 0; first < plan.count; first += kLanes) {
        const __m128 level = _mm_loadu_ps(plan.level + first);
        __m128 left, right;
        if (copies == 1) {
            const __m128 x = _mm_loadu_ps(y[0] + first);
            left = _mm_mul_ps(level, _mm_mul_ps(_mm_set1_ps(setup.panL[osc]), x));
            right = _mm_mul_ps(level, _mm_mul_ps(_mm_set1_ps(setup.panR[osc]), x));
        } else {
            __m128 sumL = _mm_setzero_ps();
            __m128 sumR = _mm_setzero_ps();
            for (int j = 0; j < copies; ++j) {
                const __m128 x = _mm_loadu_ps(y[j] + first);
                sumL = _mm_add_ps(sumL, _mm_mul_ps(gainL[j], x));
                sumR = _mm_add_ps(sumR, _mm_mul_ps(gainR[j], x));
            }
            left = _mm_div_ps(_mm_mul_ps(level, sumL), norm);
            right = _mm_div_ps(_mm_mul_ps(level, sumR), norm);
        }
        const int m = plan.count - first < kLanes ? plan.count - first : kLanes;
        if (plan.dense && m == kLanes) {
            _mm_storeu_ps(l + first, left);
            _mm_storeu_ps(r + first, right);
            continue;
        }
        alignas(16) float outL[kLanes];
        alignas(16) float outR[kLanes];
        _mm_store_ps(outL, left);
        _mm_store_ps(outR, right);
        for (int j = 0; j < m; ++j) {
            l[plan.sample[first + j]] = outL[j];
            r[plan.sample[first + j]] = outR[j];
        }
    }
}

// The same for a modulated pan, sample by sample: each copy's gains follow the sample's pan.
void mixMovingPan(const RunPlan& plan, int copies, const Patch& patch, const float (*y)[kRunRow], float* l, float* r)
{
    const float norm = std::sqrt(static_cast<float>(copies));
    for (int q = 0; q < plan.count; ++q) {
        const int k = plan.sample[q];
        if (copies == 1) {
            const PanGains g = panGains(plan.pan[q]);
            l[k] = plan.level[q] * (static_cast<float>(g.left) * y[0][q]);
            r[k] = plan.level[q] * (static_cast<float>(g.right) * y[0][q]);
            continue;
        }
        float sumL = 0.0f;
        float sumR = 0.0f;
        for (int j = 0; j < copies; ++j) {
            const PanGains g = unisonCopyPan(j, copies, plan.pan[q], patch.unison);
            sumL += static_cast<float>(g.left) * y[j][q];
            sumR += static_cast<float>(g.right) * y[j][q];
        }
        l[k] = plan.level[q] * sumL / norm;
        r[k] = plan.level[q] * sumR / norm;
    }
}

// ActiveCells::sum of four samples' sources, side by side: the same products and sums per lane.
__m128 cellSums(const ActiveCells& cells, const float (*src)[kModSourceCount], int k, float scale)
{
    __m128 total = _mm_setzero_ps();
    for (int c = 0; c < cells.count; ++c) {
        const int from = cells.src[c];
        const __m128 x = _mm_setr_ps(src[k][from], src[k + 1][from], src[k + 2][from], src[k + 3][from]);
        total = _mm_add_ps(total, _mm_mul_ps(_mm_mul_ps(x, _mm_set1_ps(cells.depth[c])), _mm_set1_ps(scale)));
    }
    // Not finite (|x| not below infinity, NaN too) counts as 0.
    const __m128 magnitude = _mm_and_ps(total, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    return _mm_and_ps(total, _mm_cmplt_ps(magnitude, _mm_set1_ps(std::numeric_limits<float>::infinity())));
}

// clampSetting of four lanes: below lo (NaN too) gives lo, above hi gives hi.
__m128 clampLanes(__m128 x, float lo, float hi)
{
    const __m128 low = _mm_set1_ps(lo);
    const __m128 high = _mm_set1_ps(hi);
    const __m128 belowHigh = _mm_cmplt_ps(x, high);
    const __m128 inner = _mm_or_ps(_mm_and_ps(belowHigh, x), _mm_andnot_ps(belowHigh, high));
    const __m128 aboveLow = _mm_cmpgt_ps(x, low);
    return _mm_or_ps(_mm_and_ps(aboveLow, inner), _mm_andnot_ps(aboveLow, low));
}

// An oscillator's modulated settings at each sample of a run, as oscLevelModulated,
// oscFmIndexModulated, oscPositionModulated, oscPanModulated and oscPitchMod give them, four
// samples at a time. The source rows past the run's last sample are read but not used.
struct RunSettings {
    alignas(16) float level[kRunSamples];
    alignas(16) float index[kRunSamples];
    alignas(16) float position[kRunSamples];
    alignas(16) float pan[kRunSamples];
    alignas(16) float pitchMod[kRunSamples];

    RunSettings(const Patch& patch, int osc, float levelSmoothed, const float (*src)[kModSourceCount], int n, bool fm,
                bool noise, bool fixedPan)
    {
        const ActiveCells levelCells(patch.route[ModDest::OscLevel + osc], 2);
        const ActiveCells indexCells(patch.route[ModDest::OscFmIndex + osc], 3);
        const ActiveCells positionCells(patch.route[ModDest::OscPosition + osc], 3);
        const ActiveCells panCells(patch.route[ModDest::OscPan + osc], 3);
        const ActiveCells pitchCells(patch.route[ModDest::OscPitch + osc], 3);
        const OscSettings& o = patch.osc[osc];
        for (int k = 0; k < n; k += kLanes) {
            const __m128 levelSum = _mm_add_ps(cellSums(levelCells, src, k, 1.0f), _mm_set1_ps(levelSmoothed));
            _mm_store_ps(level + k, clampLanes(levelSum, 0.0f, 1.0f));
            if (fm)
                _mm_store_ps(index + k,
                             clampLanes(_mm_add_ps(_mm_set1_ps(o.index), cellSums(indexCells, src, k, kFmIndexPerUnit)),
                                        0.0f, kMaxModulatedFmIndex));
            else
                _mm_store_ps(
                    position + k,
                    clampLanes(_mm_add_ps(_mm_set1_ps(o.position), cellSums(positionCells, src, k, 1.0f)), 0.0f, 1.0f));
            if (!fixedPan)
                _mm_store_ps(pan + k,
                             clampLanes(_mm_add_ps(_mm_set1_ps(o.pan), cellSums(panCells, src, k, 1.0f)), -1.0f, 1.0f));
            if (!noise)
                _mm_store_ps(pitchMod + k, cellSums(pitchCells, src, k, kPitchSemitonesPerUnit));
        }
    }
};

// The lanes of a group of four that lie past a run's last sample, remaining samples from the group's
// first on, as movemask bits.
int lanesPast(int remaining) { return remaining >= kLanes ? 0 : 0xF & ~((1 << remaining) - 1); }

// chooseFrames of four positions side by side, into the plan's frames from sounding sample q on.
void chooseFramesLanes(int frameCount, __m128 position, RunPlan& plan, int q)
{
    const int last = frameCount > 1 ? frameCount - 1 : 0;
    const __m128 x = _mm_mul_ps(_mm_set1_ps(static_cast<float>(last)), clampLanes(position, 0.0f, 1.0f));
    const __m128i i = _mm_cvttps_epi32(x);
    const __m128i lastFrame = _mm_set1_epi32(last);
    const __m128i inner = _mm_cmplt_epi32(i, lastFrame);  // otherwise the last frame alone
    const __m128i next = _mm_sub_epi32(i, _mm_set1_epi32(-1));
    _mm_store_si128(reinterpret_cast<__m128i*>(plan.frame0 + q),
                    _mm_or_si128(_mm_and_si128(inner, i), _mm_andnot_si128(inner, lastFrame)));
    _mm_store_si128(reinterpret_cast<__m128i*>(plan.frame1 + q),
                    _mm_or_si128(_mm_and_si128(inner, next), _mm_andnot_si128(inner, lastFrame)));
    _mm_store_ps(plan.crossfade + q, _mm_and_ps(_mm_castsi128_ps(inner), _mm_sub_ps(x, _mm_cvtepi32_ps(i))));
}

// The copies' frequencies of the plan's sounding samples, one sample after another: the unison
// ratios follow the detune, and a plan stays steady while the frequencies keep their bits.
struct FrequencyPlan {
    const Patch& patch;
    int copies;
    const float* detune;
    VoiceRenderSetup::CopyRatios* ratiosAt;  // the setup's per-sample memo
    double steadyFrequency = 0.0;            // the first sounding sample's, while the plan is steady
    float lastDetune = std::numeric_limits<float>::quiet_NaN();  // of the sample added before

    // Sounding sample q, sample k of the run, at the oscillator's frequency there.
    void add(RunPlan& plan, int q, int k, double frequency)
    {
        static_assert(VoiceRenderSetup::kRunSamples == kRenderMaxSpan);
        VoiceRenderSetup::CopyRatios& ratios = ratiosAt[k];
        const bool retune = copies > 1 && !(lastDetune == detune[k]);
        if (copies > 1) {
            if (!(ratios.detune == detune[k])) {
                for (int j = 0; j < copies; ++j)
                    ratios.ratio[j] = unisonCopyRatio(j, copies, detune[k], patch.unison);
                ratios.detune = detune[k];
            }
            lastDetune = detune[k];
        }
        if (q > 0 && plan.steady) {
            if (!retune && std::bit_cast<std::uint64_t>(frequency) == std::bit_cast<std::uint64_t>(steadyFrequency))
                return;
            plan.steady = false;
            for (int p = 1; p < q; ++p)
                std::copy(plan.frequency[0], plan.frequency[0] + kUnisonCopies, plan.frequency[p]);
        }
        steadyFrequency = frequency;
        double* f = plan.frequency[q];
        for (int j = 0; j < kUnisonCopies; ++j)  // a fixed count: stores in place of a call
            f[j] = 0.0;
        if (copies == 1) {
            f[0] = frequency;
            return;
        }
        for (int j = 0; j < copies; ++j)
            f[j] = frequency * ratios.ratio[j];  // unisonCopyFrequency
    }
};

}  // namespace

void renderGeneralRun(const Patch& patch, int osc, OscState& state, float levelSmoothed,
                      const float (*src)[kModSourceCount], const VoiceRenderSetup& setup, double base,
                      const float* detune, int n, PitchFactorMemo& pitch, float* l, float* r, bool* sounds,
                      const double* baseAt) noexcept
{
    const bool routed = setup.routed[osc];
    const bool fixedPan = setup.fixedPan[osc];
    const int copies = setup.copies;
    const OscSettings s = plainOscSettings(patch.osc[osc]);
    const float plainPan = clampSetting(patch.osc[osc].pan, -1.0f, 1.0f);
    const wt::BankTable& table = *chooseTable(s).table;
    const bool noise = s.type == OscType::Noise;
    const bool fm = s.type == OscType::Fm;
    RunPlan plan;
    FrequencyPlan frequencies{patch, copies, detune, setup.runCopyRatios};
    std::optional<RunSettings> modulated;
    if (routed)
        modulated.emplace(patch, osc, levelSmoothed, src, n, fm, noise, fixedPan);
    const float plainLevel = clampSetting(levelSmoothed, 0.0f, 1.0f);
    bool everySample = plainLevel >= kOscSilentLevel;
    if (routed) {
        // Whole groups of four, the lanes past the run left out.
        everySample = true;
        for (int k = 0; k < n; k += kLanes) {
            const int heard =
                _mm_movemask_ps(_mm_cmpge_ps(_mm_load_ps(modulated->level + k), _mm_set1_ps(kOscSilentLevel)));
            everySample = everySample && (heard | lanesPast(n - k)) == 0xF;
        }
    }
    if (everySample)
        std::fill(sounds, sounds + n, true);
    else
        for (int k = 0; k < n; ++k)
            sounds[k] = (routed ? modulated->level[k] : plainLevel) >= kOscSilentLevel;
    if (everySample) {
        // Row by row: the same values as the loop below gives a run whose every sample sounds.
        plan.count = n;
        plan.dense = true;
        for (int q = 0; q < n; ++q)
            plan.sample[q] = q;
        const bool movingPan = routed && !fixedPan;
        const bool movingPosition = routed && !fm;  // FM reads no position
        const bool movingIndex = routed && fm;
        for (int q = 0; q < n; ++q) {
            plan.level[q] = routed ? modulated->level[q] : plainLevel;
            plan.pan[q] = movingPan ? modulated->pan[q] : plainPan;
            plan.position[q] = movingPosition ? modulated->position[q] : s.position;
            plan.index[q] = movingIndex ? modulated->index[q] : s.index;
        }
        // RunSettings has whole groups of four.
        for (int q = 0; q < n; q += kLanes)
            chooseFramesLanes(table.frames,
                              movingPosition ? _mm_load_ps(modulated->position + q) : _mm_set1_ps(s.position), plan, q);
        // Noise has no pitch.
        bool pitched = false;
        if (routed && !noise)
            for (int q = 0; q < n; q += kLanes) {
                const int moved =
                    _mm_movemask_ps(_mm_cmpneq_ps(_mm_load_ps(modulated->pitchMod + q), _mm_setzero_ps()));
                pitched = pitched || (moved & ~lanesPast(n - q)) != 0;
            }
        bool oneDetune = true;
        if (copies > 1) {
            const __m128 first = _mm_set1_ps(detune[0]);
            int q = 0;
            for (; q + kLanes <= n; q += kLanes)  // detune has n entries only
                oneDetune = oneDetune && _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(detune + q), first)) == 0xF;
            for (; q < n; ++q)
                oneDetune = oneDetune && detune[q] == detune[0];
        }
        if (!pitched && oneDetune && baseAt == nullptr) {
            // The ratios follow the first sample's detune at most, and every sample keeps base.
            frequencies.add(plan, 0, 0, base);
        } else {
            for (int q = 0; q < n; ++q) {
                const float pitchMod = pitched ? modulated->pitchMod[q] : 0.0f;
                const double at = baseAt != nullptr ? baseAt[q] : base;
                frequencies.add(plan, q, q, pitchMod != 0.0f ? at * pitch(q, pitchMod) : at);
            }
        }
    } else {
        for (int k = 0; k < n; ++k) {
            if (!sounds[k])
                continue;
            const float level = routed ? modulated->level[k] : plainLevel;
            float position = s.position;
            float index = s.index;
            float pan = plainPan;
            double frequency = baseAt != nullptr ? baseAt[k] : base;
            const double at = frequency;
            if (routed) {
                if (fm)
                    index = modulated->index[k];
                else  // FM reads no position
                    position = modulated->position[k];
                if (!fixedPan)
                    pan = modulated->pan[k];
                // Noise has no pitch.
                const float pitchMod = noise ? 0.0f : modulated->pitchMod[k];
                if (pitchMod != 0.0f)
                    frequency = at * pitch(k, pitchMod);
            }
            const int q = plan.count++;
            plan.sample[q] = k;
            plan.level[q] = level;
            plan.pan[q] = pan;
            plan.position[q] = position;
            plan.index[q] = index;
            const FrameChoice frames = chooseFrames(table.frames, position);
            plan.frame0[q] = frames.frame0;
            plan.frame1[q] = frames.frame1;
            plan.crossfade[q] = frames.crossfade;
            frequencies.add(plan, q, k, frequency);
        }
    }
    if (plan.count == 0)
        return;
    for (int q = plan.count; q < plan.count + kLanes; ++q)
        plan.level[q] = 0.0f;
    for (int q = plan.count; q % kLanes != 0; ++q)  // the last group's idle lanes
        plan.frame0[q] = plan.frame1[q] = 0;

    alignas(32) float y[kUnisonCopies][kRunRow];
    const bool synced = s.sync > kOffThreshold;
    if (noise) {
        tickNoiseRun(plan, s.shape, copies, state, y);
    } else if (fm) {
        tickFmRun(plan, s, copies, setup, state, y);
    } else {
        CopyReads reads;
        if (synced) {
            planSyncedReads(plan, copies, syncSpeed(s.sync), setup, state, reads);
        } else if (wideKernelsEnabled()) {
            double phase[kUnisonCopies];
            phase[0] = state.phase;
            std::copy(state.unisonPhase + 1, state.unisonPhase + copies, phase + 1);
            const CopyChainRun run{plan.frequency, plan.count, copies, plan.steady, setup.sampleRate, setup.bandLimit};
            reads.inUnit = planCopyReadsWide(run, phase, reads.at, reads.mip);
            state.phase = phase[0];
            std::copy(phase + 1, phase + copies, state.unisonPhase + 1);
        } else {
            planCopyReads(plan, copies, setup, state, reads);
        }
        if (s.pd > kPdThreshold)
            distortReads(plan.count, copies, s.pd, reads);
        RunFrames frames;
        fillRunFrames(plan, table, frames);
        const bool wide = reads.inUnit && wideKernelsEnabled();
        for (int j = 0; j < copies; ++j) {
            if (wide)
                readCopyRunWide(frames, plan.count, reads.at[j], reads.mip[j], setup.hires, y[j]);
            else if (setup.hires)
                readCopyRun<true>(plan, table, frames, reads.at[j], reads.mip[j], reads.inUnit, j, setup, y[j]);
            else
                readCopyRun<false>(plan, table, frames, reads.at[j], reads.mip[j], reads.inUnit, j, setup, y[j]);
        }
    }
    if (fixedPan)
        mixFixedPan(plan, osc, copies, setup, y, l, r);
    else
        mixMovingPan(plan, copies, patch, y, l, r);
}

}  // namespace vantik
