// Engine::renderVoices: the 32 voices, sample by sample at the oversampled rate, into two mix
// buffers. Per sample: engine-wide smoothing, then for every active voice glide, modulation
// sources, oscillators, filters, amplifier and steal fade. When nothing moves the pitch and every
// audible oscillator is plain, the oscillators are rendered ahead in chunks of up to 32 samples;
// a chunk whose voices run ahead then goes voice by voice through filters and amplifier too.

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "engine/common/Clamp.h"
#include "engine/host/Engine.h"
#include "engine/kernels/WideKernels.h"
#include "engine/filters/FilterStage.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/modulation/ModSources.h"
#include "engine/oscillators/GeneralRun.h"
#include "engine/oscillators/Noise.h"
#include "engine/oscillators/RenderList.h"
#include "engine/oscillators/SequentialListLanes.h"
#include "engine/oscillators/UnisonSpread.h"
#include "engine/voices/VelocityCurve.h"
#include "engine/voices/VoiceChunk.h"
#include "engine/voices/SettingSmoothing.h"
#include "engine/voices/VoiceLanes.h"
#include "engine/oscillators/VoiceOscillators.h"
#include "engine/oscillators/VoiceRenderSetup.h"
#include "engine/voices/VoiceSampleContext.h"

namespace vantik {

namespace {

double clampCutoff(double cutoff, double sampleRate)
{
    const double upper = kMaxCutoffRatio * sampleRate;
    const double c = cutoff > kMinCutoffHz ? cutoff : kMinCutoffHz;
    return c < upper ? c : upper;
}

// One glide step from pitch toward note.
double glided(double pitch, int note, double coeff)
{
    if (coeff >= 1.0)
        return note;
    // A glide step that no longer moves the pitch has arrived: snap to the note, so the voice
    // counts as settled.
    const double next = pitch + (static_cast<double>(note) - pitch) * coeff;
    return next == pitch ? static_cast<double>(note) : next;
}

void glide(Voice& v, double coeff) { v.pitch = glided(v.pitch, v.note, coeff); }

// The engine-wide controls that reach the oscillators and sources of a chunk run ahead, sample by
// sample as smoothControls leaves them (sample 0's are smoothed already): the bend and detune, and
// the macros with the smoothed mod wheel.
struct ChunkControls {
    float bend[kChunkSamples];
    float detune[kChunkSamples];
    float macros[kChunkSamples][kMacroCount];  // only row 0 while the mod wheel stands still
    bool wheelStill = true;
    bool pitchStill = true;  // bend and detune keep their bits over the chunk
    // With unison copies in the lists and the pitch moving: each sample's copy ratios
    // (unisonCopyRatio of its detune), and each copy's lowest and highest over the chunk, worked
    // out when a list first asks for them.
    double copyRatio[kChunkSamples][kUnisonCopies];
    double ratioLow[kUnisonCopies];
    double ratioHigh[kUnisonCopies];
    int listCopies = 1;
    int samples = 0;
    bool ratiosPlanned = false;

    const float (&macrosAt(int k) const)[kMacroCount] { return macros[wheelStill ? 0 : k]; }
};

// The copy ratios of ChunkControls for its samples' detune, once.
void planCopyRatios(const Patch& patch, const VoiceRenderSetup& setup, ChunkControls& c)
{
    if (c.ratiosPlanned)
        return;
    c.ratiosPlanned = true;
    const int n = c.samples;
    c.listCopies = renderListCopies(setup.unisonCount, patch.unison.blend);
    if (!setup.anyList || c.listCopies <= 1)
        return;
    for (int k = 0; k < n; ++k) {
        if (k > 0 && std::memcmp(&c.detune[k], &c.detune[k - 1], sizeof(float)) == 0)
            std::copy(c.copyRatio[k - 1], c.copyRatio[k - 1] + kUnisonCopies, c.copyRatio[k]);
        else
            for (int j = 0; j < c.listCopies; ++j)
                c.copyRatio[k][j] = unisonCopyRatio(j, c.listCopies, c.detune[k], patch.unison);
    }
    for (int j = 0; j < c.listCopies; ++j) {
        c.ratioLow[j] = c.ratioHigh[j] = c.copyRatio[0][j];
        for (int k = 1; k < n; ++k) {
            c.ratioLow[j] = std::min(c.ratioLow[j], c.copyRatio[k][j]);
            c.ratioHigh[j] = std::max(c.ratioHigh[j], c.copyRatio[k][j]);
        }
    }
}

// The controls of a chunk of up to n samples into c; returns the chunk's length. With stillStops
// the chunk ends before the first sample at which nothing moves the pitch any more (the bend and
// detune keep their bits and every sounding voice has arrived at its note), where the
// sample-by-sample render opens a chunk of its lists; with a glide it also ends after the last
// sample of a voice that dies away, which no longer counts from then on.
int planChunkControls(const Engine& e, const Patch& patch, const VoiceRenderSetup& setup, const int* sounding,
                      int soundingCount, int n, bool stillStops, ChunkControls& c)
{
    // Per sounding voice, the first sample whose start sees its pitch on its note.
    int arrives[kVoiceCount] = {};
    if (stillStops && setup.glideCoeff < 1.0)
        for (int i = 0; i < soundingCount; ++i) {
            const Voice& v = e.voices[static_cast<std::size_t>(sounding[i])];
            if (!v.active)
                continue;
            n = std::min(n, samplesSounding(v, setup, patch, n));
            double p = v.pitch;
            int k = 0;
            for (; k < n && p != static_cast<double>(v.note); ++k)
                p = glided(p, v.note, setup.glideCoeff);
            arrives[i] = p == static_cast<double>(v.note) ? k : n;
        }
    float bend = e.bendSmoothed;
    float detune = e.detuneSmoothed;
    float wheel = e.modWheelSmoothed;
    c.pitchStill = true;
    c.wheelStill = true;
    for (int k = 0; k < n; ++k) {
        if (k > 0) {
            smoothToward(bend, setup.bendTarget, setup.bendCoeff);
            smoothToward(wheel, e.modWheel, setup.bendCoeff);
            smoothToward(detune, patch.unison.detune, setup.controlCoeff);
            if (stillStops && bend == c.bend[k - 1] && detune == c.detune[k - 1]) {
                bool arrived = true;
                for (int i = 0; i < soundingCount && arrived; ++i)
                    arrived = arrives[i] <= k;
                if (arrived) {
                    n = k;
                    break;
                }
            }
        }
        c.bend[k] = bend;
        c.detune[k] = detune;
        c.pitchStill = c.pitchStill && std::memcmp(&bend, &c.bend[0], sizeof bend) == 0
                       && std::memcmp(&detune, &c.detune[0], sizeof detune) == 0;
        if (k == 0) {
            macroSourceValues(patch, wheel, c.macros[0]);
        } else if (c.wheelStill && std::memcmp(&wheel, &e.modWheelSmoothed, sizeof wheel) != 0) {
            c.wheelStill = false;  // the rows up to k are row 0's
            for (int r = 1; r < k; ++r)
                std::copy(c.macros[0], c.macros[0] + kMacroCount, c.macros[r]);
        }
        if (!c.wheelStill)
            macroSourceValues(patch, wheel, c.macros[k]);
    }
    c.samples = n;
    c.ratiosPlanned = false;
    return n;
}

// The pitch of one voice at each sample of a chunk run ahead, as the glide steps it sample by
// sample (v.pitch itself stays); returns whether every sample keeps the bits of v.pitch.
bool plannedPitches(const Voice& v, double coeff, int n, double* pitch)
{
    double p = v.pitch;
    bool still = true;
    for (int k = 0; k < n; ++k) {
        p = glided(p, v.note, coeff);
        pitch[k] = p;
        still = still && std::memcmp(&pitch[k], &v.pitch, sizeof p) == 0;
    }
    return still;
}

// The bend, detune and pitch of one sample of a chunk put where the sample-by-sample render has
// them, for what reads them there; put back at the end of its scope.
class SampleControlsReplay {
public:
    SampleControlsReplay(Engine& e, Voice& v)
        : engine(e), voice(v), bend(e.bendSmoothed), detune(e.detuneSmoothed), pitch(v.pitch)
    {}
    ~SampleControlsReplay()
    {
        engine.bendSmoothed = bend;
        engine.detuneSmoothed = detune;
        voice.pitch = pitch;
    }
    SampleControlsReplay(const SampleControlsReplay&) = delete;
    SampleControlsReplay& operator=(const SampleControlsReplay&) = delete;

    void at(const ChunkControls& c, const double* pitches, int k)
    {
        engine.bendSmoothed = c.bend[k];
        engine.detuneSmoothed = c.detune[k];
        voice.pitch = pitches[k];
    }

private:
    Engine& engine;
    Voice& voice;
    const float bend;
    const float detune;
    const double pitch;
};

// What a render's filter inputs share across voices and samples.
FilterInputs renderFilterInputs(const SampleContext& ctx)
{
    FilterInputs fi;
    fi.sampleRate = ctx.setup.sampleRate;
    fi.filter1 = ctx.setup.filter1;
    fi.filter2 = ctx.setup.filter2;
    fi.patch = &ctx.patch;
    return fi;
}

// The engine-wide smoothed controls that a voice's filters read, as smoothControls leaves them
// for one sample.
struct FilterControls {
    float bend;
    float drive;
    float cutoff;
    float resonance;
    float cutoff2;
    float resonance2;
};

FilterControls filterControls(const Engine& e)
{
    return {e.bendSmoothed,      e.driveSmoothed,   e.cutoffSmoothed,
            e.resonanceSmoothed, e.cutoff2Smoothed, e.resonance2Smoothed};
}

// The voice's filter inputs for this sample into fi, which renderFilterInputs set up.
__attribute__((always_inline)) inline void filterInputs(const SampleContext& ctx, Voice& v, const float* src,
                                                        const FilterControls& c, FilterInputs& fi)
{
    const Patch& patch = ctx.patch;
    fi.drive = clampSetting(c.drive, 0.0f, 1.0f);
    const double semitones =
        (static_cast<double>(c.bend) + v.pitch - kKeyTrackCentreNote) * static_cast<double>(patch.filter.key)
        + static_cast<double>(patch.filter.env) * static_cast<double>(src[ModSource::Env2])
        + static_cast<double>(ctx.setup.cutoffCells.sum(src, kCutoffSemitonesPerUnit));  // filterCutoffMod
    const double multiplier = filterCutoffMultiplier(patch, src);
    fi.cutoff1 =
        clampCutoff(static_cast<double>(c.cutoff) * v.cutoffExp2(semitones / 12.0) * multiplier, ctx.setup.sampleRate);
    fi.resonance1 = clampSetting(ctx.setup.resCells.sum(src, kResonancePerUnit) + c.resonance, 0.0f,
                                 kMaxModulatedResonance);  // filterResModulated
    fi.sources = src;
    fi.cutoff2Smoothed = c.cutoff2;
    fi.resonance2Smoothed = c.resonance2;
    fi.cutoff2Exp2 = &v.cutoff2Exp2;
}

// The stacked oscillators a chunk of the list only renders ahead: run[o] is oscillator o's run
// of the voice's runs, -1 for one ticked sample by sample.
struct StackedRuns {
    int run[kOscCount];
    int osc[Engine::kStackedRuns];
    int count = 0;
};

// The voice's ticked oscillators for one sample, in index order, added to the sums; with runs,
// sample k of a chunk whose stacked oscillators have been rendered ahead.
void tickedSample(SampleContext& ctx, int vi, const float* src, float& sumL, float& sumR,
                  const StackedRuns* runs = nullptr, int k = 0)
{
    Engine& e = ctx.engine;
    const VoiceRenderSetup& setup = ctx.setup;
    Voice& v = e.voices[static_cast<std::size_t>(vi)];
    const float env1c = src[ModSource::Env1];
    if (setup.tickedCount == 0)
        return;
    const float fv = voiceFrequency(e.bendSmoothed, v.pitch, setup.tuneCents, v.frequencyExp2);
    const float detune = setup.detuneCells.sum(src, kDetuneCentsPerUnit) + e.detuneSmoothed;  // unisonDetuneMod
    for (int t = 0; t < setup.tickedCount; ++t) {
        const int o = setup.tickedOsc[t];
        float l = 0.0f;
        float r = 0.0f;
        const int run = runs != nullptr ? runs->run[o] : -1;
        if (run >= 0) {
            l = e.stackedRunL[vi][run][k];
            r = e.stackedRunR[vi][run][k];
        } else if (!renderGeneralOscillator(ctx.patch, o, v.osc[o], e.oscLevelSmoothed[o], src, setup,
                                            setup.pitchRatio[o] * static_cast<double>(fv), detune, l, r,
                                            &v.copyReads[o]))
            continue;
        sumL += l;
        sumR += r;
        const float peak = std::max(std::fabs(l), std::fabs(r));
        if (peak > 0.0f)
            raiseOscMeter(ctx.meters, o, env1c * peak);
    }
}

// The voice's render list for one sample outside chunks, added to the sums.
void listSample(SampleContext& ctx, int vi, float env1c, float& sumL, float& sumR)
{
    Engine& e = ctx.engine;
    const VoiceRenderSetup& setup = ctx.setup;
    Voice& v = e.voices[static_cast<std::size_t>(vi)];

    if (setup.anyList) {
        const float detune = renderListDetune(setup.copies, e.detuneSmoothed);
        if (!renderListKeyMatches(e.renderListKey[vi], e.renderCounter, v.note, e.bendSmoothed, v.pitch, detune))
            e.buildRenderList(vi, ctx.patch, voiceFrequency(e.bendSmoothed, v.pitch, setup.tuneCents), setup.sampleRate,
                              setup.bandLimit, setup.listFlags, setup.unisonCount, setup.pitchRatio);
        if (e.renderListCount[vi] > 0) {
            float oscL[kOscCount];
            float oscR[kOscCount];
            for (int k = 0; k < setup.listCount; ++k)
                oscL[setup.listOsc[k]] = oscR[setup.listOsc[k]] = 0.0f;
            renderListSample(e.renderLists[vi], e.renderListCount[vi], setup.hires, sumL, sumR, oscL, oscR);
            for (int k = 0; k < setup.listCount; ++k) {
                const int o = setup.listOsc[k];
                const float peak = std::max(std::fabs(oscL[o]), std::fabs(oscR[o]));
                if (peak > 0.0f)
                    raiseOscMeter(ctx.meters, o, env1c * peak);
            }
        }
    }
}

// The voice's oscillators for one sample outside chunks: its render list, then the ticked
// oscillators in index order.
void oscillatorSample(SampleContext& ctx, int vi, const float* src, float& sumL, float& sumR)
{
    listSample(ctx, vi, src[ModSource::Env1], sumL, sumR);
    tickedSample(ctx, vi, src, sumL, sumR);
}

// Inside a chunk, an unmodulated state-variable low-pass alone: single-precision filter on the
// chunk's samples, key tracking from the chunk's first sample.
void fastLowPassSample(SampleContext& ctx, Voice& v, const VoiceChunk& c, int k, const float* src, float& outL,
                       float& outR)
{
    const Engine& e = ctx.engine;
    const double rate = ctx.setup.sampleRate;
    const double cutoff = clampCutoff(static_cast<double>(e.cutoffSmoothed) * c.keyFactor, rate);
    const float resonance = clampSetting(e.resonanceSmoothed, 0.0f, kMaxResonance);
    ctx.publishIfLoudest(src, cutoff);
    v.svf1[0].update(cutoff, resonance, rate);
    v.svf1[1].update(cutoff, resonance, rate);
    outL = v.svf1[0].processLowPassFast(c.left[k]);
    outR = v.svf1[1].processLowPassFast(c.right[k]);
}

// Whether envelope 1 has died away, which ends the voice after this sample.
bool voiceEnds(const Voice& v) { return v.env[0].stage == EnvStage::Idle && v.env[0].level <= kVoiceEndLevel; }

// An oscillator's samples over a voice run ahead into the sums, where it sounds (sounds null:
// everywhere), and its meter raised to its loudest sample weighed with envelope 1: the sums of
// tickedSample, four samples at a time. The meter only rises, so the loudest sample of the run
// raises it as the samples one after another would.
void addRunAhead(const float* l, const float* r, const bool* sounds, const float* env1, int m, float* sumL, float* sumR,
                 float& meter)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 none = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    __m128 loudest = none;
    int k = 0;
    for (; k + 4 <= m; k += 4) {
        __m128 live = _mm_castsi128_ps(_mm_set1_epi32(-1));
        if (sounds != nullptr) {
            int bytes;
            std::memcpy(&bytes, sounds + k, sizeof bytes);
            const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), _mm_setzero_si128()),
                                                    _mm_setzero_si128());
            live = _mm_castsi128_ps(_mm_cmpgt_epi32(wide, _mm_setzero_si128()));
        }
        const __m128 x = _mm_loadu_ps(l + k);
        const __m128 y = _mm_loadu_ps(r + k);
        const __m128 sl = _mm_loadu_ps(sumL + k);
        const __m128 sr = _mm_loadu_ps(sumR + k);
        _mm_storeu_ps(sumL + k, _mm_or_ps(_mm_and_ps(live, _mm_add_ps(sl, x)), _mm_andnot_ps(live, sl)));
        _mm_storeu_ps(sumR + k, _mm_or_ps(_mm_and_ps(live, _mm_add_ps(sr, y)), _mm_andnot_ps(live, sr)));
        // std::max(|l|, |r|): maxps takes its second operand when either is NaN, as std::max does its first.
        const __m128 peak = _mm_max_ps(_mm_and_ps(y, magnitude), _mm_and_ps(x, magnitude));
        const __m128 raises = _mm_and_ps(live, _mm_cmpgt_ps(peak, zero));
        const __m128 value = _mm_mul_ps(_mm_loadu_ps(env1 + k), peak);
        // A NaN value never raises the meter: maxps keeps the running loudest then.
        loudest = _mm_max_ps(_mm_or_ps(_mm_and_ps(raises, value), _mm_andnot_ps(raises, none)), loudest);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, loudest);
    for (const float lane : lanes)
        if (lane > meter)
            meter = lane;
    for (; k < m; ++k) {
        if (sounds != nullptr && !sounds[k])
            continue;
        sumL[k] += l[k];
        sumR[k] += r[k];
        const float peak = std::max(std::fabs(l[k]), std::fabs(r[k]));
        if (peak > 0.0f && env1[k] * peak > meter)
            meter = env1[k] * peak;
    }
}

// One ticked oscillator over the m samples of a voice run ahead, added to the sums: sample k as
// tickedSample adds it, with the sources and unison detune of sample k.
void tickedRunAhead(SampleContext& ctx, int vi, int o, int m, const float* detune, const float* env1,
                    const StackedRuns* runs, const float* fvAt, float* sumL, float* sumR)
{
    Engine& e = ctx.engine;
    const VoiceRenderSetup& setup = ctx.setup;
    Voice& v = e.voices[static_cast<std::size_t>(vi)];
    const float(*src)[kModSourceCount] = e.aheadSources[vi];
    float& meter = ctx.meters[MeterIndex::OscPeak + o];  // raiseOscMeter's slot
    const int run = runs != nullptr ? runs->run[o] : -1;
    if (run >= 0) {
        addRunAhead(e.stackedRunL[vi][run], e.stackedRunR[vi][run], nullptr, env1, m, sumL, sumR, meter);
        return;
    }
    float l[kChunkSamples];
    float r[kChunkSamples];
    bool sounds[kChunkSamples];
    if (setup.road[o] == OscRoad::Simple && ctx.patch.osc[o].type == OscType::Noise) {
        // Plain noise has no pitch: renderGeneralOscillator's samples are its ticks, level and pan.
        const float level = clampSetting(e.oscLevelSmoothed[o], 0.0f, 1.0f);
        const bool heard = level >= kOscSilentLevel;
        if (heard) {
            const OscSettings s = plainOscSettings(ctx.patch.osc[o]);
            float y[kChunkSamples];
            noiseTickRun(v.osc[o], s.shape, s.position, m, y);
            for (int k = 0; k < m; ++k) {
                l[k] = level * (setup.panL[o] * y[k]);
                r[k] = level * (setup.panR[o] * y[k]);
            }
        }
        std::fill(sounds, sounds + m, heard);
        addRunAhead(l, r, sounds, env1, m, sumL, sumR, meter);
        return;
    }
    // With fvAt the pitch moves: sample k at its own voice frequency.
    double baseAt[kChunkSamples];
    if (fvAt != nullptr)
        for (int k = 0; k < m; ++k)
            baseAt[k] = setup.pitchRatio[o] * static_cast<double>(fvAt[k]);
    const float fv = voiceFrequency(e.bendSmoothed, v.pitch, setup.tuneCents, v.frequencyExp2);
    const double base = setup.pitchRatio[o] * static_cast<double>(fv);
    renderGeneralRun(ctx.patch, o, v.osc[o], e.oscLevelSmoothed[o], src, setup, base, detune, m, e.aheadPitchFactors, l,
                     r, sounds, fvAt != nullptr ? baseAt : nullptr);
    addRunAhead(l, r, sounds, env1, m, sumL, sumR, meter);
}

// Whether a ticked noise oscillator 0 draws from the random state that the modulation slots draw
// from when their phases wrap.
bool noiseSharesRandom(const Patch& patch, const VoiceRenderSetup& setup)
{
    return setup.road[0] != OscRoad::Off && setup.road[0] != OscRoad::List && patch.osc[0].type == OscType::Noise;
}

// What ticking a voice's modulation sources moves, kept to take a tick back.
struct SourceState {
    EnvState env[kEnvCount];
    double slotPhase[kModSlotCount];
    float slotHeld[kModSlotCount];
    float slotStepValue[kModSlotCount];
    int slotStep[kModSlotCount];
    std::uint64_t random = 0;

    void take(const Voice& v)
    {
        random = v.osc[0].randomState;
        std::copy(v.env, v.env + kEnvCount, env);
        std::copy(v.slotPhase, v.slotPhase + kModSlotCount, slotPhase);
        std::copy(v.slotHeld, v.slotHeld + kModSlotCount, slotHeld);
        std::copy(v.slotStepValue, v.slotStepValue + kModSlotCount, slotStepValue);
        std::copy(v.slotStep, v.slotStep + kModSlotCount, slotStep);
    }

    // What a tick without a phase wrap moves: the random state and the held values stay the
    // voice's own.
    void restoreSources(Voice& v) const
    {
        std::copy(env, env + kEnvCount, v.env);
        std::copy(slotPhase, slotPhase + kModSlotCount, v.slotPhase);
        std::copy(slotStepValue, slotStepValue + kModSlotCount, v.slotStepValue);
        std::copy(slotStep, slotStep + kModSlotCount, v.slotStep);
    }

    void restore(Voice& v) const
    {
        restoreSources(v);
        std::copy(slotHeld, slotHeld + kModSlotCount, v.slotHeld);
        v.osc[0].randomState = random;
    }

    // The same envelopes and slots to the bit, whatever the random states and the held values
    // that no slot's output reads (heldRead: bit k for slot k).
    bool sameSources(const SourceState& o, unsigned heldRead) const
    {
        for (int e = 0; e < kEnvCount; ++e)
            if (env[e].stage != o.env[e].stage || !sameBits(env[e].level, o.env[e].level))
                return false;
        for (int k = 0; k < kModSlotCount; ++k)
            if (!sameBits(slotPhase[k], o.slotPhase[k]) || !sameBits(slotStepValue[k], o.slotStepValue[k])
                || slotStep[k] != o.slotStep[k] || ((heldRead >> k & 1u) != 0 && !sameBits(slotHeld[k], o.slotHeld[k])))
                return false;
        return true;
    }

    template <class T>
    static bool sameBits(T a, T b)
    {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
};

// Voices of one chunk whose sources were ticked without drawing from their random state: a later
// voice that starts the chunk from the same envelopes and slots gets the same sources sample for
// sample (a chord that starts on one sample keeps them in step), so it takes them over.
struct SourceTwins {
    static constexpr int kMax = 4;
    struct Twin {
        SourceState before, after;
        int voice = 0;
        int samples = 0;  // ticked samples
        int end = 0;      // aheadEnd
    };
    Twin twin[kMax];
    int count = 0;

    unsigned heldRead = 0;  // the slots whose output is their held value

    explicit SourceTwins(const Patch& patch)
    {
        for (int k = 0; k < kModSlotCount; ++k) {
            const ModSlot& slot = patch.mod[k];
            if (slot.mode != ModSlotMode::Table && slot.mode != ModSlotMode::Steps
                && slot.shape == LfoShape::SampleHold)
                heldRead |= 1u << k;
        }
    }

    const Twin* find(const SourceState& start) const
    {
        for (int t = 0; t < count; ++t)
            if (twin[t].before.sameSources(start, heldRead))
                return &twin[t];
        return nullptr;
    }
};

// The voice's list over the m samples of a chunk run ahead while the pitch moves, into sumL and
// sumR, which it starts: the frames of the list as sample 0 retunes it, the increments of every
// sample, with the bits of the list read sample by sample. False, with nothing rendered, where
// that does not hold: an entry that changes frames within the chunk, cubic reads, or a list that
// the sequential lanes do not take.
bool movingListAhead(SampleContext& ctx, int vi, ChunkControls& controls, const double* pitch, int m,
                     SampleControlsReplay& replay, float* sumL, float* sumR)
{
    Engine& e = ctx.engine;
    const VoiceRenderSetup& setup = ctx.setup;
    Voice& v = e.voices[static_cast<std::size_t>(vi)];
    if (setup.hires || !e.renderOptions.entryLanes)
        return false;
    planCopyRatios(ctx.patch, setup, controls);
    float fv[kChunkSamples];
    float lowest = std::numeric_limits<float>::infinity();
    float highest = -lowest;
    for (int k = 0; k < m; ++k) {
        fv[k] = voiceFrequency(controls.bend[k], pitch[k], setup.tuneCents, v.frequencyExp2);
        lowest = std::min(lowest, fv[k]);
        highest = std::max(highest, fv[k]);
    }
    // A list built earlier in the call whose frames already hold over the chunk needs no retune:
    // the reads take only its frames, gains and phases, and its key still names what it holds.
    replay.at(controls, pitch, 0);
    const float detune = renderListDetune(setup.copies, e.detuneSmoothed);
    const bool current =
        renderListKeyMatches(e.renderListKey[vi], e.renderCounter, v.note, e.bendSmoothed, v.pitch, detune);
    RenderListInputs in;
    in.patch = &ctx.patch;
    in.pitchRatio = setup.pitchRatio;
    in.bandLimit = setup.bandLimit;
    in.unisonCount = setup.unisonCount;
    const bool copies = controls.listCopies > 1;
    const auto framesHold = [&] {
        return retuneKeepsFrames(e.renderLists[vi], e.renderListCount[vi], in, lowest, highest,
                                 copies ? controls.ratioLow : nullptr, copies ? controls.ratioHigh : nullptr);
    };
    const bool hold = !current && e.renderListKey[vi].counter == e.renderCounter && framesHold();
    if (!current && !hold)
        e.buildRenderList(vi, ctx.patch, fv[0], setup.sampleRate, setup.bandLimit, setup.listFlags, setup.unisonCount,
                          setup.pitchRatio);
    const RenderEntry* list = e.renderLists[vi];
    const int count = e.renderListCount[vi];
    if (count > 0 && (!listFitsSequentialLanes(list, count, false) || !(hold || framesHold())))
        return false;
    std::fill(sumL, sumL + m, 0.0f);
    std::fill(sumR, sumR + m, 0.0f);
    if (count == 0)
        return true;
    float peakL[kOscCount] = {};
    float peakR[kOscCount] = {};
    MovingTuning tuning;
    tuning.pitchRatio = setup.pitchRatio;
    tuning.frequency = fv;
    tuning.copyRatio = copies ? controls.copyRatio : nullptr;
    tuning.sampleRate = setup.sampleRate;
    renderListSequentialMoving(list, count, m, tuning, sumL, sumR, peakL, peakR);
    // The meters as a chunk of the lists raises them: each peak with the chunk's loudest envelope.
    float env1 = 0.0f;
    for (int k = 0; k < m; ++k)
        env1 = std::max(env1, e.aheadSources[vi][k][ModSource::Env1]);
    for (int k = 0; k < setup.listCount; ++k) {
        const int o = setup.listOsc[k];
        const float peak = std::max(peakL[o], peakR[o]);
        if (peak > 0.0f)
            raiseOscMeter(ctx.meters, o, env1 * peak);
    }
    return true;
}

// The sample by sample order of one voice, run ahead over a chunk of n samples: its modulation
// sources and its oscillators into sums, until its envelope 1 dies away. Nothing else of the
// render reads or moves what this moves, and the controls that feed it are at a fixed point for
// the chunk, so the per-sample loop takes the same values from the engine's ahead arrays.
// listChunk is the voice's chunk when its list was rendered ahead too; with whole it holds every
// oscillator of the voice, so only the sources are left to tick. The sources come first for the
// whole chunk, then one oscillator after another: each keeps a state of its own. Only when a
// noise oscillator 0 ticked here shares the slots' random state and a slot draws from it after
// the chunk's first sample does the voice go sample by sample, sources and oscillators in turn.
void renderVoiceAhead(SampleContext& ctx, int vi, ChunkControls& controls, int n, const VoiceChunk* listChunk,
                      bool whole, const StackedRuns& stacked, SourceTwins& twins)
{
    Engine& e = ctx.engine;
    const VoiceRenderSetup& setup = ctx.setup;
    Voice& v = e.voices[static_cast<std::size_t>(vi)];
    if (setup.glideCoeff >= 1.0)
        v.pitch = v.note;  // what the sample's glide does first
    // Where the pitch moves (a swept bend or detune, a glide), what reads it takes each sample's.
    double pitch[kChunkSamples];
    const bool moving = !plannedPitches(v, setup.glideCoeff, n, pitch) || !controls.pitchStill;
    SampleControlsReplay replay(e, v);
    e.aheadEnd[vi] = kRenderMaxSpan;
    const bool sharedRandom = !whole && noiseSharesRandom(ctx.patch, setup);
    SourceState before;
    before.take(v);
    int m = n;
    bool drawnLater = false;  // a slot drew from the shared random state after sample 0
    if (const SourceTwins::Twin* twin = twins.find(before)) {
        for (int k = 0; k < twin->samples; ++k)
            std::copy(std::begin(e.aheadSources[twin->voice][k]), std::end(e.aheadSources[twin->voice][k]),
                      e.aheadSources[vi][k]);
        twin->after.restoreSources(v);
        e.aheadEnd[vi] = twin->end;
        m = twin->samples;
    } else {
        for (int k = 0; k < n; ++k) {
            const std::uint64_t random = v.osc[0].randomState;
            modSourcesTick(setup.mod, ctx.patch, v.env, v.slotPhase, v.slotHeld, v.slotStepValue, v.slotStep,
                           v.osc[0].randomState, controls.macrosAt(k), e.aheadSources[vi][k], &e.aheadSines[k]);
            drawnLater = drawnLater || (k > 0 && v.osc[0].randomState != random);
            if (voiceEnds(v)) {
                e.aheadEnd[vi] = k;
                m = k + 1;
                break;
            }
        }
        if (v.osc[0].randomState == before.random && twins.count < SourceTwins::kMax) {
            SourceTwins::Twin& t = twins.twin[twins.count++];
            t.before = before;
            t.after.take(v);
            t.voice = vi;
            t.samples = m;
            t.end = e.aheadEnd[vi];
        }
    }
    if (whole) {
        std::copy(listChunk->left, listChunk->left + m, e.aheadL[vi]);
        std::copy(listChunk->right, listChunk->right + m, e.aheadR[vi]);
        return;
    }
    if (!(sharedRandom && drawnLater)) {
        float* sumL = e.aheadL[vi];
        float* sumR = e.aheadR[vi];
        float detune[kChunkSamples];
        const bool listAhead = listChunk == nullptr && moving && setup.anyList
                               && movingListAhead(ctx, vi, controls, pitch, m, replay, sumL, sumR);
        for (int k = 0; k < m; ++k) {
            if (listChunk != nullptr) {
                sumL[k] = listChunk->left[k];
                sumR[k] = listChunk->right[k];
            } else if (!listAhead) {
                sumL[k] = 0.0f;
                sumR[k] = 0.0f;
                if (moving)
                    replay.at(controls, pitch, k);
                listSample(ctx, vi, e.aheadSources[vi][k][ModSource::Env1], sumL[k], sumR[k]);
            }
            detune[k] = setup.detuneCells.sum(e.aheadSources[vi][k], kDetuneCentsPerUnit) + controls.detune[k];
        }
        float env1[kChunkSamples];
        for (int k = 0; k < m; ++k)
            env1[k] = e.aheadSources[vi][k][ModSource::Env1];
        float fv[kChunkSamples];
        if (moving)
            for (int k = 0; k < m; ++k)
                fv[k] = voiceFrequency(controls.bend[k], pitch[k], setup.tuneCents, v.frequencyExp2);
        for (int t = 0; t < setup.tickedCount; ++t)
            tickedRunAhead(ctx, vi, setup.tickedOsc[t], m, detune, env1, listChunk != nullptr ? &stacked : nullptr,
                           moving ? fv : nullptr, sumL, sumR);
        return;
    }
    before.restore(v);
    e.aheadEnd[vi] = kRenderMaxSpan;
    for (int k = 0; k < n; ++k) {
        float(&src)[kModSourceCount] = e.aheadSources[vi][k];
        modSourcesTick(setup.mod, ctx.patch, v.env, v.slotPhase, v.slotHeld, v.slotStepValue, v.slotStep,
                       v.osc[0].randomState, controls.macrosAt(k), src, &e.aheadSines[k]);
        if (moving)
            replay.at(controls, pitch, k);
        float sumL = 0.0f;
        float sumR = 0.0f;
        if (listChunk != nullptr) {
            sumL = listChunk->left[k];
            sumR = listChunk->right[k];
            tickedSample(ctx, vi, src, sumL, sumR, &stacked, k);
        } else {
            oscillatorSample(ctx, vi, src, sumL, sumR);
        }
        e.aheadL[vi][k] = sumL;
        e.aheadR[vi][k] = sumR;
        if (voiceEnds(v)) {
            e.aheadEnd[vi] = k;
            return;
        }
    }
}

// Amplifier, steal fade and end of the voice on its filtered output.
void finishVoiceSample(Voice& v, float& outL, float& outR, float gain, float fadeMul, bool ends)
{
    outL *= gain;
    outR *= gain;
    if (v.stealFade > kStealFadeFloor) {
        outL += v.stealFade * v.heldOut[0];
        outR += v.stealFade * v.heldOut[1];
        v.stealFade *= fadeMul;
    }
    v.lastOut[0] = outL;
    v.lastOut[1] = outR;
    if (ends)
        v.active = false;
}

// A chunk's oscillator meters, raised once its last sample is rendered.
void raiseOpenChunkMeters(MeterBlock& meters, const VoiceRenderSetup& setup, const VoiceChunk* chunk, float* chunkEnv1)
{
    for (int vi = 0; vi < kVoiceCount; ++vi)
        if (chunkEnv1[vi] >= 0.0f) {
            raiseChunkMeters(meters, setup, chunk[vi], chunkEnv1[vi]);
            chunkEnv1[vi] = -1.0f;
        }
}

// The n samples of a chunk whose voices have run ahead, sample 0's controls smoothed already.
// Each voice reads only its own state and the engine's smoothed controls, so the controls are
// smoothed on for the whole chunk first and then each voice's filters, amplifier and fade run
// over the chunk in turn; what crosses voices follows the sample-by-sample order afterwards: the
// loudest voice noted sample by sample, the outputs summed in voice order. The voices' outputs
// replace their sums in aheadL/aheadR. chunkEnv1, if given, takes each voice's largest
// envelope 1.
void renderAheadChunk(SampleContext& ctx, FilterInputs& fi, const int* sounding, int soundingCount, int n,
                      const float* velGain, float* chunkEnv1, float* mixL, float* mixR)
{
    Engine& e = ctx.engine;
    const VoiceRenderSetup& setup = ctx.setup;
    FilterControls controls[kChunkSamples];
    controls[0] = filterControls(e);
    for (int k = 1; k < n; ++k) {
        smoothControls(e, ctx.patch, setup);
        controls[k] = filterControls(e);
    }

    int voice[kVoiceCount];
    int length[kVoiceCount];  // samples the voice sounds in the chunk
    double cutoff[kVoiceCount][kChunkSamples];
    float drive[kChunkSamples];
    float resonance1[kChunkSamples];
    double cutoff2[kChunkSamples];
    float resonance2[kChunkSamples];
    FilterRun run;
    run.drive = drive;
    run.resonance1 = resonance1;
    run.cutoff2 = cutoff2;
    run.resonance2 = resonance2;
    run.sampleRate = setup.sampleRate;
    run.filter1 = setup.filter1;
    run.filter2 = setup.filter2;
    run.filter2On = ctx.patch.filter.filter2On != 0;
    run.route = ctx.patch.filter.route;
    // filter2CutoffMod's and filter2ResModulated's rows.
    const ActiveCells cutoff2Cells(ctx.patch.route[ModDest::Filter2Cutoff], 2);
    const ActiveCells resonance2Cells(ctx.patch.route[ModDest::Filter2Res], 3);
    int count = 0;
    for (int i = 0; i < soundingCount; ++i) {
        const int vi = sounding[i];
        Voice& v = e.voices[static_cast<std::size_t>(vi)];
        if (!v.active)
            continue;
        const int end = e.aheadEnd[vi];
        const int samples = std::min(n, end + 1);
        float* sumL = e.aheadL[vi];
        float* sumR = e.aheadR[vi];
        // The chunk's filter settings first, then the filters over the chunk, then the amplifier.
        for (int k = 0; k < samples; ++k) {
            glide(v, setup.glideCoeff);
            const float* src = e.aheadSources[vi][k];
            if (chunkEnv1 != nullptr)
                chunkEnv1[vi] = std::max(chunkEnv1[vi], src[ModSource::Env1]);
            filterInputs(ctx, v, src, controls[k], fi);
            cutoff[count][k] = fi.cutoff1;
            drive[k] = fi.drive;
            resonance1[k] = fi.resonance1;
            if (run.filter2On) {
                cutoff2[k] = filter2CutoffFrom(cutoff2Cells.sum(src, kCutoffSemitonesPerUnit), fi);
                resonance2[k] = clampSetting(resonance2Cells.sum(src, kResonancePerUnit) + fi.resonance2Smoothed, 0.0f,
                                             kMaxModulatedResonance);  // filter2ResModulated
            }
        }
        run.cutoff1 = cutoff[count];
        filterRunPair(v.svf1, v.ladder1, v.svf2, v.ladder2, sumL, sumR, samples, run);
        for (int k = 0; k < samples; ++k)
            finishVoiceSample(v, sumL[k], sumR[k], e.aheadSources[vi][k][ModSource::Env1] * velGain[vi], setup.fadeMul,
                              k == end);
        voice[count] = vi;
        length[count] = samples;
        ++count;
    }

    for (int k = 0; k < n; ++k) {
        float sampleL = 0.0f;
        float sampleR = 0.0f;
        for (int j = 0; j < count; ++j) {
            if (k >= length[j])
                continue;
            const int vi = voice[j];
            ctx.noteIfLoudest(e.aheadSources[vi][k], cutoff[j][k]);
            sampleL += e.aheadL[vi][k];
            sampleR += e.aheadR[vi][k];
        }
        mixL[k] = sampleL;
        mixR[k] = sampleR;
    }
    ctx.publishPending();
    if (n > 0)
        ctx.meters.activeVoices() = std::max(ctx.meters.activeVoices(), count);
}

}  // namespace

void Engine::renderVoices(const Patch& blockPatch, float* mixL, float* mixR, int count, double oversampledRate,
                          double baseRate, MeterBlock& meters) noexcept
{
    // The oscillator pitches follow their settings once per call.
    if (oscSmoothingReady) {
        bool differs = false;
        for (int n = 0; n < kOscCount; ++n)
            differs = differs || oscPitchSmoothed[n] != blockPatch.osc[n].pitch;
        if (differs && count > 0) {
            const float c =
                1.0f
                - std::exp(-static_cast<float>(count) / static_cast<float>(kOscSmoothingSeconds * oversampledRate));
            for (int n = 0; n < kOscCount; ++n)
                smoothToward(oscPitchSmoothed[n], blockPatch.osc[n].pitch, c);
        }
    } else {
        for (int n = 0; n < kOscCount; ++n) {
            oscLevelSmoothed[n] = std::isfinite(blockPatch.osc[n].level) ? blockPatch.osc[n].level : 0.0f;
            oscPitchSmoothed[n] = std::isfinite(blockPatch.osc[n].pitch) ? blockPatch.osc[n].pitch : 0.0f;
        }
        snapSettings(*this, blockPatch);
        oscSmoothingReady = true;
    }

    // Levels, pans, macros and velocity gains follow their settings sample by sample. While one of
    // them moves, the call renders sample by sample the patch as it is heard at that moment.
    const bool moving = settingsMoving(*this, blockPatch);
    std::optional<Patch> heard;
    if (moving) {
        heard.emplace(blockPatch);
        takeSmoothedSettings(*this, *heard);
    }
    const Patch& patch = moving ? *heard : blockPatch;
    const float settingCoeff = static_cast<float>(1.0 - std::exp(-1.0 / (kOscSmoothingSeconds * oversampledRate)));

    VoiceRenderSetup setup = makeVoiceRenderSetup(patch, oscPitchSmoothed, pitchWheel, oversampledRate, baseRate);
    renderCounter = renderCounter == std::numeric_limits<std::uint32_t>::max() ? 1u : renderCounter + 1u;

    float velGain[kVoiceCount];
    for (int vi = 0; vi < kVoiceCount; ++vi)
        velGain[vi] = moving ? voices[vi].velocityGain : velocityGain(voices[vi].velocity, patch.global.velSens);
    // No voice starts inside a call, so the per-sample loops need visit only the voices active at
    // its start, in index order (each still checks that it has not ended since).
    int sounding[kVoiceCount];
    int soundingCount = 0;
    for (int vi = 0; vi < kVoiceCount; ++vi)
        if (voices[vi].active)
            sounding[soundingCount++] = vi;

    // With oscillators on the general road a chunk renders only the list and the stacked
    // oscillators' runs; the rest stays per sample.
    const bool listOnly = !setup.chunksPossible;
    // The wide kernel's sample-by-sample cubic reads sum a list in an order no chunk of the list
    // alone gives, so with them such lists stay per sample.
    const bool listChunks = setup.listChunksPossible && !(setup.hires && wideKernelsEnabled());
    const bool chunksAllowed = (setup.chunksPossible || listChunks) && renderOptions.chunks && !moving;
    const bool fastAllowed = setup.fastPossible && renderOptions.fastLowPass && !listOnly;
    // Each voice can be run ahead over a chunk while the controls that feed its oscillators stand
    // still: with oscillators on the general road, or with every oscillator in the chunk unless the
    // single-precision low-pass takes the chunk's samples.
    const bool aheadAllowed = renderOptions.chunks && renderOptions.generalAhead && !moving
                              && (listOnly ? setup.tickedCount > 0 : !fastAllowed);
    // While the pitch moves no chunk of the lists opens, nor the fast path with it: every voice
    // runs ahead then, its lists read sample by sample. A moving level, pan, macro or velocity
    // gain keeps the whole call sample by sample.
    const bool movingAheadAllowed = renderOptions.chunks && renderOptions.generalAhead && renderOptions.movingAhead
                                    && !moving && setup.audibleCount > 0 && (setup.tickedCount > 0 || setup.anyList);

    StackedRuns stacked;
    std::fill(stacked.run, stacked.run + kOscCount, -1);
    if (listOnly)
        for (int t = 0; t < setup.tickedCount && stacked.count < kStackedRuns; ++t)
            if (stackedRoad(setup, setup.tickedOsc[t])) {
                stacked.run[setup.tickedOsc[t]] = stacked.count;
                stacked.osc[stacked.count++] = setup.tickedOsc[t];
            }

    SampleContext ctx{*this, patch, setup, meters};
    FilterInputs fi = renderFilterInputs(ctx);
    VoiceChunk chunk[kVoiceCount];
    float chunkEnv1[kVoiceCount];  // largest envelope 1 of each voice in the open chunk, -1 for none
    std::fill(chunkEnv1, chunkEnv1 + kVoiceCount, -1.0f);
    int chunkStart = 0;
    int chunkEnd = 0;        // no chunk open
    bool listChunk = false;  // the open chunk renders the lists (and stacked runs) ahead
    bool ahead = false;      // the open chunk runs its voices ahead

    for (int s = 0; s < count; ++s) {
        if (moving)
            followSettings(*this, blockPatch, *heard, setup, settingCoeff, velGain);
        const float bendBefore = bendSmoothed;
        const float detuneBefore = detuneSmoothed;
        const float modWheelBefore = modWheelSmoothed;
        smoothControls(*this, patch, setup);

        // A chunk of the lists starts only while nothing moves the pitch of what it renders
        // ahead. A chunk run ahead takes every sample's bend, detune, glided pitch and mod wheel,
        // so it starts whatever moves, and while the pitch moves it reads the lists sample by
        // sample.
        if ((chunksAllowed || aheadAllowed || movingAheadAllowed) && s >= chunkEnd) {
            bool settled = true;
            if (setup.glideCoeff < 1.0)
                for (int vi = 0; vi < kVoiceCount && settled; ++vi)
                    settled = !voices[vi].active || voices[vi].pitch == static_cast<double>(voices[vi].note);
            const bool pitchStill = settled && bendSmoothed == bendBefore && detuneSmoothed == detuneBefore;
            const bool wheelStill = std::memcmp(&modWheelSmoothed, &modWheelBefore, sizeof modWheelBefore) == 0;
            const bool opened = pitchStill
                                    ? chunksAllowed || (aheadAllowed && (wheelStill || renderOptions.movingAhead))
                                    : movingAheadAllowed;
            ChunkControls controls;
            if (opened) {
                chunkStart = s;
                chunkEnd = s + std::min(kChunkSamples, count - s);
                if (!pitchStill)
                    chunkEnd = s
                               + planChunkControls(*this, patch, setup, sounding, soundingCount, chunkEnd - s,
                                                   chunksAllowed || aheadAllowed, controls);
                listChunk = pitchStill && chunksAllowed;
                ahead = !pitchStill || (aheadAllowed && (wheelStill || renderOptions.movingAhead));
            }
            if (opened && listChunk) {
                const int n = chunkEnd - s;
                ++renderStats.chunks;
                if (renderOptions.entryLanes)
                    renderVoiceChunks(*this, patch, setup, n, chunk, listOnly);
                else
                    for (int vi = 0; vi < kVoiceCount; ++vi)
                        if (voices[vi].active)
                            renderVoiceChunk(*this, vi, patch, setup, n, chunk[vi], listOnly);
                if (stacked.count > 0)
                    renderStackedRunsAcrossVoices(*this, patch, setup, n, chunk, stacked.osc, stacked.count);
                if (fastAllowed && renderOptions.voiceLanes
                    && renderFastChunk(ctx, chunk, velGain, mixL + s, mixR + s, n)) {
                    s = chunkEnd - 1;
                    continue;
                }
            }
            if (opened && ahead) {
                ++renderStats.aheadChunks;
                if (pitchStill)
                    planChunkControls(*this, patch, setup, sounding, soundingCount, chunkEnd - s, false, controls);
                SourceTwins twins(patch);
                for (int i = 0; i < soundingCount; ++i)
                    if (const int vi = sounding[i]; voices[vi].active)
                        renderVoiceAhead(ctx, vi, controls, chunkEnd - s, listChunk ? &chunk[vi] : nullptr,
                                         listChunk && !listOnly, stacked, twins);
                renderAheadChunk(ctx, fi, sounding, soundingCount, chunkEnd - s, velGain,
                                 listChunk ? chunkEnv1 : nullptr, mixL + s, mixR + s);
                if (listChunk)
                    raiseOpenChunkMeters(meters, setup, chunk, chunkEnv1);
                s = chunkEnd - 1;
                continue;
            }
        }
        const bool open = s < chunkEnd;
        const bool inChunk = open && listChunk;
        const int k = s - chunkStart;
        // The fast path leaves the drive out: only while its smoothed value is off as well.
        const bool fast = fastAllowed && inChunk && driveSmoothed <= kOffThreshold;

        float macros[kMacroCount] = {};
        macroSourceValues(patch, modWheelSmoothed, macros);
        const FilterControls sampleControls = filterControls(*this);

        float sampleSources[kVoiceCount][kModSourceCount];  // the sources ticked for this sample
        int activeCount = 0;
        float sampleL = 0.0f;
        float sampleR = 0.0f;
        for (int i = 0; i < soundingCount; ++i) {
            const int vi = sounding[i];
            Voice& v = voices[vi];
            if (!v.active)
                continue;
            ++activeCount;
            if (!fast)
                glide(v, setup.glideCoeff);

            float(&tickedSrc)[kModSourceCount] = sampleSources[vi];
            modSourcesTick(setup.mod, patch, v.env, v.slotPhase, v.slotHeld, v.slotStepValue, v.slotStep,
                           v.osc[0].randomState, macros, tickedSrc, &slotSines);
            const float* src = tickedSrc;
            const float env1c = src[ModSource::Env1];

            if (inChunk)
                chunkEnv1[vi] = std::max(chunkEnv1[vi], env1c);

            float outL = 0.0f;
            float outR = 0.0f;
            if (fast) {
                fastLowPassSample(ctx, v, chunk[vi], k, src, outL, outR);
            } else {
                filterInputs(ctx, v, src, sampleControls, fi);
                // The sources stay where they are until the sample's end.
                ctx.noteIfLoudest(src, fi.cutoff1);
                float sumL = 0.0f;
                float sumR = 0.0f;
                if (inChunk) {
                    sumL = chunk[vi].left[k];
                    sumR = chunk[vi].right[k];
                    if (listOnly)
                        tickedSample(ctx, vi, src, sumL, sumR, &stacked, k);
                } else {
                    oscillatorSample(ctx, vi, src, sumL, sumR);
                }
                const float sums[2] = {sumL, sumR};
                float filtered[2];
                filterStagePair(v.svf1, v.ladder1, v.svf2, v.ladder2, sums, fi, filtered);
                outL = filtered[0];
                outR = filtered[1];
            }

            finishVoiceSample(v, outL, outR, env1c * velGain[vi], setup.fadeMul, voiceEnds(v));
            sampleL += outL;
            sampleR += outR;
        }

        ctx.publishPending();
        if (inChunk && s + 1 == chunkEnd)
            raiseOpenChunkMeters(meters, setup, chunk, chunkEnv1);

        meters.activeVoices() = std::max(meters.activeVoices(), activeCount);
        mixL[s] = sampleL;
        mixR[s] = sampleR;
    }

    // Without any voice the macros still reach the meters (and the effect-mix modulation).
    if (ctx.loudest < 0.0f)
        for (int m = 0; m < kMacroCount; ++m)
            meters[MeterIndex::SourceValue + int{ModSource::Macro1} + m] = macroSourceValue(patch, m, modWheelSmoothed);
}

}  // namespace vantik
