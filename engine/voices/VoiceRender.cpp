// Engine::renderVoices: the 32 voices, sample by sample at the oversampled rate, into two mix
// buffers. Per sample: engine-wide smoothing, then for every active voice glide, modulation
// sources, oscillators, filters, amplifier and steal fade. When nothing moves the pitch and every
// audible oscillator is plain, the oscillators are rendered ahead in chunks of up to 32 samples.

#include <algorithm>
#include <cmath>
#include <limits>

#include <immintrin.h>

#include "engine/common/Clamp.h"
#include "engine/host/Engine.h"
#include "engine/filters/FilterStage.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/modulation/ModSources.h"
#include "engine/oscillators/RenderList.h"
#include "engine/voices/VelocityCurve.h"
#include "engine/voices/VoiceChunk.h"
#include "engine/oscillators/VoiceOscillators.h"
#include "engine/voices/VoiceRenderSetup.h"

namespace vantik {

namespace {

constexpr float kStealFadeFloor = 0.0001f;  // at or below this weight the held output is dropped
constexpr float kVoiceEndLevel = 0.00001f;  // envelope 1 idle at or below this ends the voice
constexpr double kMinCutoffHz = 20.0;
constexpr double kMaxCutoffRatio = 0.45;  // of the oversampled rate
constexpr float kMaxResonance = 0.98f;

// One step of a one-pole toward target. A target that is not finite is not followed; a value
// that is not finite is replaced by the target.
void smoothToward(float& value, float target, float coeff)
{
    // Arrived: the step would add a zero, which changes nothing but a zero's sign.
    if (value == target && value != 0.0f)
        return;
    if (!std::isfinite(target))
        return;
    if (!std::isfinite(value)) {
        value = target;
        return;
    }
    value += (target - value) * coeff;
}

double clampCutoff(double cutoff, double sampleRate)
{
    const double upper = kMaxCutoffRatio * sampleRate;
    const double c = cutoff > kMinCutoffHz ? cutoff : kMinCutoffHz;
    return c < upper ? c : upper;
}

void raiseOscMeter(MeterBlock& meters, int osc, float value)
{
    float& slot = meters[MeterIndex::OscPeak + osc];
    if (value > slot)
        slot = value;
}

// A chunk's oscillator peaks, weighed with envelope 1. The peaks are fixed for the chunk and a
// product with a non-negative factor rounds monotonically, so weighing them once with the
// chunk's largest envelope 1 raises the meters exactly as weighing them sample by sample.
void raiseChunkMeters(MeterBlock& meters, const VoiceRenderSetup& setup, const VoiceChunk& c, float env1c)
{
    for (int k = 0; k < setup.audibleCount; ++k) {
        const int o = setup.audibleOsc[k];
        if (c.peak[o] > 0.0f)
            raiseOscMeter(meters, o, env1c * c.peak[o]);
    }
}

void glide(Voice& v, double coeff)
{
    if (coeff >= 1.0) {
        v.pitch = v.note;
        return;
    }
    // A glide step that no longer moves the pitch has arrived: snap to the note, so the voice
    // counts as settled and chunks can resume.
    const double before = v.pitch;
    v.pitch += (static_cast<double>(v.note) - v.pitch) * coeff;
    if (v.pitch == before)
        v.pitch = v.note;
}

// What one sample of the render shares between its voices.
struct SampleContext {
    Engine& engine;
    const Patch& patch;
    const VoiceRenderSetup& setup;
    MeterBlock& meters;
    float loudest = -1.0f;  // envelope 1 of the voice that published last, -1 for none

    // The loudest voice so far (later voices win ties) publishes its sources and cutoff.
    void publishIfLoudest(const float* src, double cutoff)
    {
        const float env1c = src[ModSource::Env1];
        if (env1c < loudest)
            return;
        for (int m = 0; m < kModSourceCount; ++m)
            meters[MeterIndex::SourceValue + m] = src[m];
        meters[MeterIndex::Cutoff] = static_cast<float>(cutoff);
        loudest = env1c;
    }
};

FilterInputs filterInputs(const SampleContext& ctx, const Voice& v, const float* src)
{
    const Engine& e = ctx.engine;
    const Patch& patch = ctx.patch;
    FilterInputs fi;
    fi.drive = clampSetting(e.driveSmoothed, 0.0f, 1.0f);
    const double semitones =
        (static_cast<double>(e.bendSmoothed) + v.pitch - kKeyTrackCentreNote) * static_cast<double>(patch.filter.key)
        + static_cast<double>(patch.filter.env) * static_cast<double>(src[ModSource::Env2])
        + static_cast<double>(filterCutoffMod(patch, src));
    const double multiplier = filterCutoffMultiplier(patch, src);
    fi.cutoff1 = clampCutoff(static_cast<double>(e.cutoffSmoothed) * std::exp2(semitones / 12.0) * multiplier,
                             ctx.setup.sampleRate);
    fi.resonance1 = filterResModulated(patch, e.resonanceSmoothed, src);
    fi.sampleRate = ctx.setup.sampleRate;
    fi.filter1 = ctx.setup.filter1;
    fi.filter2 = ctx.setup.filter2;
    fi.patch = &patch;
    fi.sources = src;
    fi.cutoff2Smoothed = e.cutoff2Smoothed;
    fi.resonance2Smoothed = e.resonance2Smoothed;
    return fi;
}

// The voice's oscillators for one sample outside chunks: its render list, then the ticked
// oscillators in index order.
void oscillatorSample(SampleContext& ctx, int vi, const float* src, float& sumL, float& sumR)
{
    Engine& e = ctx.engine;
    const VoiceRenderSetup& setup = ctx.setup;
    Voice& v = e.voices[static_cast<std::size_t>(vi)];
    const float env1c = src[ModSource::Env1];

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

    if (setup.tickedCount == 0)
        return;
    const float fv = voiceFrequency(e.bendSmoothed, v.pitch, setup.tuneCents);
    const float detune = unisonDetuneMod(ctx.patch, src) + e.detuneSmoothed;
    for (int k = 0; k < setup.tickedCount; ++k) {
        const int o = setup.tickedOsc[k];
        float l = 0.0f;
        float r = 0.0f;
        if (!renderGeneralOscillator(ctx.patch, o, v.osc[o], e.oscLevelSmoothed[o], src, setup,
                                     setup.pitchRatio[o] * static_cast<double>(fv), detune, l, r))
            continue;
        sumL += l;
        sumR += r;
        const float peak = std::max(std::fabs(l), std::fabs(r));
        if (peak > 0.0f)
            raiseOscMeter(ctx.meters, o, env1c * peak);
    }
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

// Amplifier, steal fade and end of the voice on its filtered output.
void finishVoiceSample(Voice& v, float& outL, float& outR, float gain, float fadeMul)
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
    if (v.env[0].stage == EnvStage::Idle && v.env[0].level <= kVoiceEndLevel)
        v.active = false;
}

// The engine-wide controls, one sample on.
void smoothControls(Engine& e, const Patch& patch, const VoiceRenderSetup& setup)
{
    smoothToward(e.bendSmoothed, setup.bendTarget, setup.bendCoeff);
    smoothToward(e.modWheelSmoothed, e.modWheel, setup.bendCoeff);
    smoothToward(e.cutoffSmoothed, patch.filter.cutoff, setup.controlCoeff);
    smoothToward(e.resonanceSmoothed, patch.filter.res, setup.controlCoeff);
    smoothToward(e.driveSmoothed, patch.filter.drive, setup.controlCoeff);
    smoothToward(e.cutoff2Smoothed, patch.filter.filter2Cutoff, setup.controlCoeff);
    smoothToward(e.resonance2Smoothed, patch.filter.filter2Res, setup.controlCoeff);
    smoothToward(e.detuneSmoothed, patch.unison.detune, setup.controlCoeff);
}

// What a fast chunk reads of the engine-wide controls, sample by sample.
struct FastChunkControls {
    float cutoff[kChunkSamples];
    float resonance[kChunkSamples];
    float macros[kChunkSamples][kMacroCount];
};

// The loudest (voice, sample) of a fast chunk so far and what it publishes.
struct FastChunkLoudest {
    float env1 = -1.0f;
    int sample = -1;
    float src[kModSourceCount] = {};
    double cutoff = 0.0;
};

// Voices side by side in the four lanes of a vector, for the fast path's low-pass: each lane
// computes with the same operations in the same order as Svf::processLowPassFast, so every voice
// gets the bits it gets alone. Envelopes, filter states and coefficients are kept in the group
// for the chunk and put back into the voices at its end (or when a voice ends).
constexpr int kFastLanes = 4;

struct FastLaneGroup {
    Engine& engine;
    const float (&velGain)[kVoiceCount];
    int lanes;
    int voice[kFastLanes];
    Voice* v[kFastLanes];
    const VoiceChunk* chunk[kFastLanes];
    bool alive[kFastLanes];
    // envStep as one formula, level + (target - level) x coefficient, with the target and coefficient
    // of each lane's stage (a release's level - level x c is the same with target 0); the stage
    // changes are checked per lane. Idle lanes keep their level.
    const ModSetup& mod;
    double sustainLevel[kEnvCount];  // envStep's clamped sustain
    alignas(16) double target[kEnvCount][kFastLanes] = {};
    alignas(16) double coefficient[kEnvCount][kFastLanes] = {};
    int stageLanes[kEnvCount][5] = {};  // bit j: lane j in the stage (EnvStage as index)
    int aliveMask = 0;                  // bit j: lane j's voice still sounds
    // Envelopes by envelope and lane, so that one envelope of several voices steps in one vector.
    alignas(16) double level[kEnvCount][kFastLanes] = {};
    EnvStage stage[kEnvCount][kFastLanes] = {};
    // [0] left, [1] right; lanes beyond `lanes` stay 0 and are never read back.
    alignas(16) float s1[2][kFastLanes] = {};
    alignas(16) float s2[2][kFastLanes] = {};
    alignas(16) float a1[2][kFastLanes] = {};
    alignas(16) float a2[2][kFastLanes] = {};
    alignas(16) float a3[2][kFastLanes] = {};
    alignas(16) double lastCutoff[2][kFastLanes] = {};  // the filters' last arguments
    alignas(16) double lastResonance[2][kFastLanes] = {};
    alignas(16) double lastRate[2][kFastLanes] = {};
    float stealFade[kFastLanes] = {};
    float lastOut[2][kFastLanes] = {};
    float chunkEnv1[kFastLanes];
    FastChunkLoudest loudest[kFastLanes];
    alignas(16) double cutoffs[kChunkSamples][kFastLanes];
    // Envelope and slot sources by sample, source and lane; the macros are the chunk's controls.
    alignas(16) float sources[kChunkSamples][ModSource::Macro1][kFastLanes];

    FastLaneGroup(Engine& e, const Patch& patch, const ModSetup& modSetup, const VoiceChunk (&chunks)[kVoiceCount],
                  const float (&gains)[kVoiceCount], const int* voices, int count)
        : engine(e), velGain(gains), lanes(count), mod(modSetup)
    {
        for (int j = 0; j < lanes; ++j) {
            voice[j] = voices[j];
            v[j] = &e.voices[static_cast<std::size_t>(voices[j])];
            chunk[j] = &chunks[voices[j]];
            alive[j] = true;
            aliveMask |= 1 << j;
            chunkEnv1[j] = -1.0f;
            for (int e = 0; e < kEnvCount; ++e) {
                level[e][j] = v[j]->env[e].level;
                stage[e][j] = v[j]->env[e].stage;
            }
            stealFade[j] = v[j]->stealFade;
            for (int ch = 0; ch < 2; ++ch) {
                const Svf& f = v[j]->svf1[ch];
                s1[ch][j] = f.stored1;
                s2[ch][j] = f.stored2;
                lastCutoff[ch][j] = f.lastCutoff;
                lastResonance[ch][j] = f.lastResonance;
                lastRate[ch][j] = f.lastSampleRate;
                lastOut[ch][j] = v[j]->lastOut[ch];
                loadCoefficients(j, ch);
            }
        }
        for (int e = 0; e < kEnvCount; ++e) {
            sustainLevel[e] = clampSetting(patch.env[e].s, 0.0f, 1.0f);
            for (int j = 0; j < kFastLanes; ++j)
                enterStage(e, j, j < lanes ? stage[e][j] : EnvStage::Idle);
        }
    }

    // Lane j of envelope e takes stage st: its target, coefficient and stage bit.
    void enterStage(int e, int j, EnvStage st)
    {
        for (int& bits : stageLanes[e])
            bits &= ~(1 << j);
        const int index = static_cast<int>(st);
        stageLanes[e][index >= 0 && index <= 4 ? index : 0] |= 1 << j;
        stage[e][j] = st;
        const EnvCoefficients& c = mod.env[e];
        switch (st) {
        case EnvStage::Attack:
            target[e][j] = kEnvAttackTarget;
            coefficient[e][j] = static_cast<double>(c.attack);
            break;
        case EnvStage::Decay:
        case EnvStage::Sustain:
            target[e][j] = sustainLevel[e];
            coefficient[e][j] = static_cast<double>(c.decay);
            break;
        case EnvStage::Release:
            target[e][j] = 0.0;
            coefficient[e][j] = static_cast<double>(c.release);
            break;
        default:
            target[e][j] = 0.0;
            coefficient[e][j] = 0.0;
            break;
        }
    }

    void loadCoefficients(int j, int ch)
    {
        const Svf& f = v[j]->svf1[ch];
        a1[ch][j] = f.a1f;
        a2[ch][j] = f.a2f;
        a3[ch][j] = f.a3f;
    }

    // Puts lane j's state back into its voice (filter states from s1 and s2).
    void storeLane(int j)
    {
        for (int e = 0; e < kEnvCount; ++e)
            v[j]->env[e] = {stage[e][j], level[e][j]};
        for (int ch = 0; ch < 2; ++ch) {
            v[j]->svf1[ch].stored1 = s1[ch][j];
            v[j]->svf1[ch].stored2 = s2[ch][j];
            v[j]->lastOut[ch] = lastOut[ch][j];
        }
        v[j]->stealFade = stealFade[j];
    }

    // Svf::update on lane j's filter of channel ch; afterwards the lane's coefficients and last
    // arguments are the filter's again.
    void update(int j, int ch, double cutoff, double resonance, double rate)
    {
        Svf& f = v[j]->svf1[ch];
        f.update(cutoff, resonance, rate);
        loadCoefficients(j, ch);
        lastCutoff[ch][j] = f.lastCutoff;
        lastResonance[ch][j] = f.lastResonance;
        lastRate[ch][j] = f.lastSampleRate;
    }

    // True when Svf::update would return at once for every sounding lane of both channels.
    bool argumentsUnchanged(__m128d cutoff01, __m128d cutoff23, double resonance, double rate) const
    {
        const __m128d res = _mm_set1_pd(resonance);
        const __m128d sr = _mm_set1_pd(rate);
        int same = 0xf;
        for (int ch = 0; ch < 2; ++ch) {
            const __m128d e01 = _mm_and_pd(_mm_cmpeq_pd(cutoff01, _mm_load_pd(&lastCutoff[ch][0])),
                                           _mm_and_pd(_mm_cmpeq_pd(res, _mm_load_pd(&lastResonance[ch][0])),
                                                      _mm_cmpeq_pd(sr, _mm_load_pd(&lastRate[ch][0]))));
            const __m128d e23 = _mm_and_pd(_mm_cmpeq_pd(cutoff23, _mm_load_pd(&lastCutoff[ch][2])),
                                           _mm_and_pd(_mm_cmpeq_pd(res, _mm_load_pd(&lastResonance[ch][2])),
                                                      _mm_cmpeq_pd(sr, _mm_load_pd(&lastRate[ch][2]))));
            same &= _mm_movemask_pd(e01) | (_mm_movemask_pd(e23) << 2);
        }
        return (same & aliveMask) == aliveMask;
    }

    void render(SampleContext& ctx, const FastChunkControls& controls, float* mixL, float* mixR, int n)
    {
        const Patch& patch = ctx.patch;
        const VoiceRenderSetup& setup = ctx.setup;
        const double rate = setup.sampleRate;
        const float fadeMul = setup.fadeMul;
        const bool anySlot =
            setup.mod.slotUsed[0] || setup.mod.slotUsed[1] || setup.mod.slotUsed[2] || setup.mod.slotUsed[3];

        alignas(16) double key[kFastLanes] = {};
        alignas(16) float gain[kFastLanes] = {};
        static constexpr float kSilence[kChunkSamples] = {};
        const float* inL[kFastLanes];
        const float* inR[kFastLanes];
        for (int j = 0; j < kFastLanes; ++j) {
            key[j] = j < lanes ? chunk[j]->keyFactor : 1.0;
            gain[j] = j < lanes ? velGain[voice[j]] : 0.0f;
            inL[j] = j < lanes ? chunk[j]->left : kSilence;
            inR[j] = j < lanes ? chunk[j]->right : kSilence;
        }
        const __m128d key01 = _mm_load_pd(&key[0]);
        const __m128d key23 = _mm_load_pd(&key[2]);
        const __m128d lowest = _mm_set1_pd(kMinCutoffHz);
        const __m128d highest = _mm_set1_pd(kMaxCutoffRatio * rate);
        const __m128 velocity = _mm_load_ps(gain);
        const __m128 two = _mm_set1_ps(2.0f);
        const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
        const __m128 signBit = _mm_set1_ps(-0.0f);

        __m128 st1[2] = {_mm_load_ps(s1[0]), _mm_load_ps(s1[1])};
        __m128 st2[2] = {_mm_load_ps(s2[0]), _mm_load_ps(s2[1])};
        __m128 c1[2] = {_mm_load_ps(a1[0]), _mm_load_ps(a1[1])};
        __m128 c2[2] = {_mm_load_ps(a2[0]), _mm_load_ps(a2[1])};
        __m128 c3[2] = {_mm_load_ps(a3[0]), _mm_load_ps(a3[1])};
        bool argumentsMatch = false;  // the filters' last arguments are this sample's
        float previousCutoff = 0.0f;
        float previousResonance = 0.0f;
        __m128 highEnv1 = _mm_set1_ps(-1.0f);     // chunkEnv1 of every lane
        __m128 bestEnv1 = _mm_set1_ps(-1.0f);     // loudest[j].env1 of every lane
        __m128i bestSample = _mm_set1_epi32(-1);  // loudest[j].sample of every lane

        // Only a voice whose envelope 1 is releasing or idle can end in the chunk; all lanes sound
        // while none can end, and then every lane takes the plain mix below as long as none fades.
        bool mayEnd = false;
        bool fading = false;
        for (int j = 0; j < lanes; ++j) {
            mayEnd = mayEnd || stage[0][j] == EnvStage::Release || stage[0][j] == EnvStage::Idle;
            fading = fading || stealFade[j] > kStealFadeFloor;
        }

        if (!anySlot)
            for (int k = 0; k < n; ++k)
                for (int m = 0; m < kModSlotCount; ++m)
                    _mm_store_ps(sources[k][ModSource::Slot1 + m], _mm_setzero_ps());

        for (int k = 0; k < n && aliveMask != 0; ++k) {
            stepEnvelopes(k);
            if (anySlot)
                for (int j = 0; j < kFastLanes; ++j) {
                    for (int m = 0; m < kModSlotCount; ++m)
                        sources[k][ModSource::Slot1 + m][j] =
                            j < lanes && alive[j] && setup.mod.slotUsed[m]
                                ? modSlotTick(patch.mod[m], setup.mod.slot[m], v[j]->slotPhase[m], v[j]->slotHeld[m],
                                              v[j]->slotStepValue[m], v[j]->slotStep[m], v[j]->osc[0].randomState)
                                : 0.0f;
                }
            const __m128 env1 = _mm_load_ps(sources[k][ModSource::Env1]);
            const __m128 aliveLanes = laneMask(aliveMask);
            // std::max(chunkEnv1, env1c) for the sounding lanes; envelope sources are never NaN.
            highEnv1 =
                _mm_or_ps(_mm_and_ps(aliveLanes, _mm_max_ps(env1, highEnv1)), _mm_andnot_ps(aliveLanes, highEnv1));

            // clampCutoff(cutoff x key factor): max(x, lo) then min(x, hi) as its two comparisons.
            const __m128d cut = _mm_set1_pd(static_cast<double>(controls.cutoff[k]));
            const __m128d cutoff01 = _mm_min_pd(_mm_max_pd(_mm_mul_pd(cut, key01), lowest), highest);
            const __m128d cutoff23 = _mm_min_pd(_mm_max_pd(_mm_mul_pd(cut, key23), lowest), highest);
            _mm_store_pd(&cutoffs[k][0], cutoff01);
            _mm_store_pd(&cutoffs[k][2], cutoff23);
            const float resonance = clampSetting(controls.resonance[k], 0.0f, kMaxResonance);

            const int louder = _mm_movemask_ps(_mm_cmpge_ps(env1, bestEnv1)) & aliveMask;
            if (louder != 0) {
                const __m128 take = laneMask(louder);
                bestEnv1 = _mm_or_ps(_mm_and_ps(take, env1), _mm_andnot_ps(take, bestEnv1));
                const __m128i takeInt = _mm_castps_si128(take);
                bestSample =
                    _mm_or_si128(_mm_and_si128(takeInt, _mm_set1_epi32(k)), _mm_andnot_si128(takeInt, bestSample));
            }

            // The same controls as the sample before give every lane the same arguments again.
            const bool sameControls =
                argumentsMatch && controls.cutoff[k] == previousCutoff && controls.resonance[k] == previousResonance;
            previousCutoff = controls.cutoff[k];
            previousResonance = controls.resonance[k];
            argumentsMatch = sameControls || argumentsUnchanged(cutoff01, cutoff23, resonance, rate);
            if (!argumentsMatch) {
                for (int ch = 0; ch < 2; ++ch) {
                    _mm_store_ps(a1[ch], c1[ch]);
                    _mm_store_ps(a2[ch], c2[ch]);
                    _mm_store_ps(a3[ch], c3[ch]);
                }
                for (int j = 0; j < lanes; ++j)
                    if (alive[j])
                        for (int ch = 0; ch < 2; ++ch)
                            update(j, ch, cutoffs[k][j], resonance, rate);
                for (int ch = 0; ch < 2; ++ch) {
                    c1[ch] = _mm_load_ps(a1[ch]);
                    c2[ch] = _mm_load_ps(a2[ch]);
                    c3[ch] = _mm_load_ps(a3[ch]);
                }
                argumentsMatch = argumentsUnchanged(cutoff01, cutoff23, resonance, rate);
            }

            alignas(16) float out[2][kFastLanes];
            alignas(16) float amp[kFastLanes];
            const __m128 ampv = _mm_mul_ps(env1, velocity);
            _mm_store_ps(amp, ampv);
            for (int ch = 0; ch < 2; ++ch) {
                const float* const* in = ch == 0 ? inL : inR;
                const __m128 x = _mm_set_ps(in[3][k], in[2][k], in[1][k], in[0][k]);
                // Svf::processLowPassFast, lane by lane.
                const __m128 d = _mm_sub_ps(x, st2[ch]);
                const __m128 bp = _mm_add_ps(_mm_mul_ps(c1[ch], st1[ch]), _mm_mul_ps(c2[ch], d));
                const __m128 lp = _mm_add_ps(_mm_add_ps(st2[ch], _mm_mul_ps(c2[ch], st1[ch])), _mm_mul_ps(c3[ch], d));
                st1[ch] = _mm_sub_ps(_mm_mul_ps(two, bp), st1[ch]);
                st2[ch] = _mm_sub_ps(_mm_mul_ps(two, lp), st2[ch]);
                _mm_store_ps(out[ch], _mm_mul_ps(lp, ampv));
                const int finite = _mm_movemask_ps(_mm_cmplt_ps(_mm_andnot_ps(signBit, lp), infinity));
                if ((finite & aliveMask) != aliveMask) {
                    _mm_store_ps(s1[ch], st1[ch]);
                    _mm_store_ps(s2[ch], st2[ch]);
                    for (int j = 0; j < lanes; ++j)
                        if ((aliveMask & ~finite & (1 << j)) != 0) {
                            Svf& f = v[j]->svf1[ch];
                            f.reset();
                            s1[ch][j] = f.stored1;
                            s2[ch][j] = f.stored2;
                            lastCutoff[ch][j] = f.lastCutoff;
                            lastResonance[ch][j] = f.lastResonance;
                            lastRate[ch][j] = f.lastSampleRate;
                            out[ch][j] = 0.0f * amp[j];  // processLowPassFast's 0, then the amplifier
                        }
                    st1[ch] = _mm_load_ps(s1[ch]);
                    st2[ch] = _mm_load_ps(s2[ch]);
                    argumentsMatch = false;
                }
            }

            // The steal fade, the end of a voice and the mix, voice by voice in index order.
            float accL = mixL[k];
            float accR = mixR[k];
            if (!mayEnd && !fading) {
                for (int j = 0; j < lanes; ++j) {
                    accL += out[0][j];
                    accR += out[1][j];
                }
                mixL[k] = accL;
                mixR[k] = accR;
                if (k + 1 == n)
                    for (int j = 0; j < lanes; ++j) {
                        lastOut[0][j] = out[0][j];
                        lastOut[1][j] = out[1][j];
                    }
                continue;
            }
            fading = false;
            for (int j = 0; j < lanes; ++j) {
                if (!alive[j])
                    continue;
                float outL = out[0][j];
                float outR = out[1][j];
                if (stealFade[j] > kStealFadeFloor) {
                    outL += stealFade[j] * v[j]->heldOut[0];
                    outR += stealFade[j] * v[j]->heldOut[1];
                    stealFade[j] *= fadeMul;
                    fading = true;
                }
                lastOut[0][j] = outL;
                lastOut[1][j] = outR;
                accL += outL;
                accR += outR;
                if (stage[0][j] == EnvStage::Idle && level[0][j] <= kVoiceEndLevel) {
                    v[j]->active = false;
                    alive[j] = false;
                    aliveMask &= ~(1 << j);
                    for (int ch = 0; ch < 2; ++ch) {
                        _mm_store_ps(s1[ch], st1[ch]);
                        _mm_store_ps(s2[ch], st2[ch]);
                    }
                    storeLane(j);
                }
            }
            mixL[k] = accL;
            mixR[k] = accR;
        }
        for (int ch = 0; ch < 2; ++ch) {
            _mm_store_ps(s1[ch], st1[ch]);
            _mm_store_ps(s2[ch], st2[ch]);
        }
        alignas(16) float high[kFastLanes];
        alignas(16) float best[kFastLanes];
        _mm_store_ps(high, highEnv1);
        alignas(16) int bestAt[kFastLanes];
        _mm_store_ps(best, bestEnv1);
        _mm_store_si128(reinterpret_cast<__m128i*>(bestAt), bestSample);
        for (int j = 0; j < lanes; ++j) {
            chunkEnv1[j] = high[j];
            loudest[j].env1 = best[j];
            loudest[j].sample = bestAt[j];
            if (loudest[j].sample >= 0)
                loudest[j].cutoff = cutoffs[loudest[j].sample][j];
            if (alive[j])
                storeLane(j);
        }
    }

    // All-ones in the lanes whose bit is set.
    static __m128 laneMask(int bits)
    {
        return _mm_castsi128_ps(_mm_set_epi32(-((bits >> 3) & 1), -((bits >> 2) & 1), -((bits >> 1) & 1), -(bits & 1)));
    }

    // modSourcesTick's envelope part for every lane: an envelope whose lanes all hold their sustain
    // steps as one vector (two lanes per register), any other lane by envStep. Lanes of ended voices
    // step on unread.
    void stepEnvelopes(int k)
    {
        const __m128d lo = _mm_setzero_pd();
        const __m128d hi = _mm_set1_pd(static_cast<double>(kEnvSourceMax));
        const __m128d one = _mm_set1_pd(1.0);
        const __m128d signBit = _mm_set1_pd(-0.0);
        const __m128d reach = _mm_set1_pd(kEnvSustainReach);
        const __m128d silent = _mm_set1_pd(kEnvSilentLevel);
        for (int e = 0; e < kEnvCount; ++e) {
            const int idle = stageLanes[e][static_cast<int>(EnvStage::Idle)];
            const int attack = stageLanes[e][static_cast<int>(EnvStage::Attack)];
            const int decay = stageLanes[e][static_cast<int>(EnvStage::Decay)];
            const int release = stageLanes[e][static_cast<int>(EnvStage::Release)];
            const __m128d sustain = _mm_set1_pd(sustainLevel[e]);
            int reachedOne = 0, reachedSustain = 0, fellSilent = 0;
            __m128d x[2];
            for (int h = 0; h < 2; ++h) {
                const __m128d before = _mm_load_pd(&level[e][2 * h]);
                const __m128d t = _mm_load_pd(&target[e][2 * h]);
                const __m128d c = _mm_load_pd(&coefficient[e][2 * h]);
                const __m128d stepped = _mm_add_pd(before, _mm_mul_pd(_mm_sub_pd(t, before), c));
                const int idlePair = (idle >> (2 * h)) & 3;
                const __m128d keep = _mm_castsi128_pd(_mm_set_epi64x(-static_cast<long long>((idlePair >> 1) & 1),
                                                                     -static_cast<long long>(idlePair & 1)));
                x[h] = _mm_or_pd(_mm_and_pd(keep, before), _mm_andnot_pd(keep, stepped));
                _mm_store_pd(&level[e][2 * h], x[h]);
                if (attack != 0)
                    reachedOne |= _mm_movemask_pd(_mm_cmpge_pd(x[h], one)) << (2 * h);
                if (decay != 0)
                    reachedSustain |=
                        _mm_movemask_pd(_mm_cmplt_pd(_mm_andnot_pd(signBit, _mm_sub_pd(x[h], sustain)), reach))
                        << (2 * h);
                if (release != 0)
                    fellSilent |= _mm_movemask_pd(_mm_cmplt_pd(x[h], silent)) << (2 * h);
            }
            // The stage changes of envStep, from the stages before this step.
            reachedOne &= attack;
            reachedSustain &= decay;
            fellSilent &= release;
            if ((reachedOne | reachedSustain | fellSilent) != 0) {
                for (int j = 0; j < kFastLanes; ++j) {
                    const int bit = 1 << j;
                    if ((reachedOne & bit) != 0) {
                        level[e][j] = 1.0;
                        enterStage(e, j, EnvStage::Decay);
                    } else if ((reachedSustain & bit) != 0) {
                        enterStage(e, j, EnvStage::Sustain);  // the level is not snapped
                    } else if ((fellSilent & bit) != 0) {
                        level[e][j] = 0.0;
                        enterStage(e, j, EnvStage::Idle);
                    }
                }
                x[0] = _mm_load_pd(&level[e][0]);
                x[1] = _mm_load_pd(&level[e][2]);
            }
            // clampSetting(level, 0, kEnvSourceMax): max(x, lo) takes lo for a NaN, as the clamp does.
            const __m128d l01 = _mm_min_pd(_mm_max_pd(x[0], lo), hi);
            const __m128d l23 = _mm_min_pd(_mm_max_pd(x[1], lo), hi);
            _mm_store_ps(sources[k][ModSource::Env1 + e], _mm_movelh_ps(_mm_cvtpd_ps(l01), _mm_cvtpd_ps(l23)));
        }
    }
};

// A chunk that takes the fast path from its first sample to its last, rendered voice by voice:
// each voice runs all its samples at once, so its filter and envelope states stay in registers.
// Every voice computes what the sample-by-sample loop computes, in the same order; the mix adds
// the voices of one sample in index order, and the meters receive what the loop would leave in
// them. mixL and mixR point at the chunk's first sample; the engine's smoothed controls are at
// that sample. Returns false, with nothing changed, when the drive is not off for the whole chunk.
bool renderFastChunk(SampleContext& ctx, const VoiceChunk (&chunk)[kVoiceCount], const float (&velGain)[kVoiceCount],
                     float* mixL, float* mixR, int n)
{
    Engine& e = ctx.engine;
    const Patch& patch = ctx.patch;
    const VoiceRenderSetup& setup = ctx.setup;

    const float saved[] = {e.bendSmoothed,  e.modWheelSmoothed, e.cutoffSmoothed,     e.resonanceSmoothed,
                           e.driveSmoothed, e.cutoff2Smoothed,  e.resonance2Smoothed, e.detuneSmoothed};
    FastChunkControls controls;
    bool fast = true;
    for (int k = 0; k < n && fast; ++k) {
        if (k > 0)
            smoothControls(e, patch, setup);
        fast = e.driveSmoothed <= kOffThreshold;
        controls.cutoff[k] = e.cutoffSmoothed;
        controls.resonance[k] = e.resonanceSmoothed;
        macroSourceValues(patch, e.modWheelSmoothed, controls.macros[k]);
    }
    if (!fast) {
        e.bendSmoothed = saved[0];
        e.modWheelSmoothed = saved[1];
        e.cutoffSmoothed = saved[2];
        e.resonanceSmoothed = saved[3];
        e.driveSmoothed = saved[4];
        e.cutoff2Smoothed = saved[5];
        e.resonance2Smoothed = saved[6];
        e.detuneSmoothed = saved[7];
        return false;
    }

    std::fill(mixL, mixL + n, 0.0f);
    std::fill(mixR, mixR + n, 0.0f);
    int active[kVoiceCount];
    int activeCount = 0;
    for (int vi = 0; vi < kVoiceCount; ++vi)
        if (e.voices[static_cast<std::size_t>(vi)].active)
            active[activeCount++] = vi;

    FastChunkLoudest loudest;
    for (int first = 0; first < activeCount; first += kFastLanes) {
        FastLaneGroup group(e, patch, setup.mod, chunk, velGain, active + first,
                            std::min(kFastLanes, activeCount - first));
        group.render(ctx, controls, mixL, mixR, n);
        for (int j = 0; j < group.lanes; ++j) {
            FastChunkLoudest& mine = group.loudest[j];
            if (group.chunkEnv1[j] >= 0.0f)
                raiseChunkMeters(ctx.meters, setup, *group.chunk[j], group.chunkEnv1[j]);
            if (mine.sample >= 0) {
                for (int m = 0; m < ModSource::Macro1; ++m)
                    mine.src[m] = group.sources[mine.sample][m][j];
                for (int m = 0; m < kMacroCount; ++m)
                    mine.src[ModSource::Macro1 + m] = controls.macros[mine.sample][m];
            }
            // The loop publishes the last (sample, voice) pair that reaches the chunk's largest envelope 1:
            // later samples win, and within a sample later voices.
            if (mine.env1 > loudest.env1 || (mine.env1 == loudest.env1 && mine.sample >= loudest.sample))
                loudest = mine;
        }
    }
    if (loudest.sample >= 0)
        ctx.publishIfLoudest(loudest.src, loudest.cutoff);
    ctx.meters.activeVoices() = std::max(ctx.meters.activeVoices(), activeCount);
    return true;
}

}  // namespace

void Engine::renderVoices(const Patch& patch, float* mixL, float* mixR, int count, double oversampledRate,
                          double baseRate, MeterBlock& meters) noexcept
{
    // The oscillator levels and pitches follow their settings once per call.
    if (oscSmoothingReady) {
        bool differs = false;
        for (int n = 0; n < kOscCount; ++n)
            differs = differs || oscLevelSmoothed[n] != patch.osc[n].level || oscPitchSmoothed[n] != patch.osc[n].pitch;
        if (differs && count > 0) {
            const float c =
                1.0f
                - std::exp(-static_cast<float>(count) / static_cast<float>(kOscSmoothingSeconds * oversampledRate));
            for (int n = 0; n < kOscCount; ++n) {
                smoothToward(oscLevelSmoothed[n], patch.osc[n].level, c);
                smoothToward(oscPitchSmoothed[n], patch.osc[n].pitch, c);
            }
        }
    } else {
        for (int n = 0; n < kOscCount; ++n) {
            oscLevelSmoothed[n] = std::isfinite(patch.osc[n].level) ? patch.osc[n].level : 0.0f;
            oscPitchSmoothed[n] = std::isfinite(patch.osc[n].pitch) ? patch.osc[n].pitch : 0.0f;
        }
        oscSmoothingReady = true;
    }

    const VoiceRenderSetup setup = makeVoiceRenderSetup(patch, oscPitchSmoothed, pitchWheel, oversampledRate, baseRate);
    renderCounter = renderCounter == std::numeric_limits<std::uint32_t>::max() ? 1u : renderCounter + 1u;

    float velGain[kVoiceCount];
    for (int vi = 0; vi < kVoiceCount; ++vi)
        velGain[vi] = velocityGain(voices[vi].velocity, patch.global.velSens);

    const bool chunksAllowed = setup.chunksPossible && renderOptions.chunks;
    const bool fastAllowed = setup.fastPossible && renderOptions.fastLowPass;

    SampleContext ctx{*this, patch, setup, meters};
    VoiceChunk chunk[kVoiceCount];
    float chunkEnv1[kVoiceCount];  // largest envelope 1 of each voice in the open chunk, -1 for none
    std::fill(chunkEnv1, chunkEnv1 + kVoiceCount, -1.0f);
    int chunkStart = 0;
    int chunkEnd = 0;  // no chunk open

    for (int s = 0; s < count; ++s) {
        const float bendBefore = bendSmoothed;
        const float detuneBefore = detuneSmoothed;
        smoothControls(*this, patch, setup);

        // A chunk starts only while nothing moves the pitch of what it renders ahead.
        if (chunksAllowed && s >= chunkEnd && bendSmoothed == bendBefore && detuneSmoothed == detuneBefore) {
            bool settled = true;
            if (setup.glideCoeff < 1.0)
                for (int vi = 0; vi < kVoiceCount && settled; ++vi)
                    settled = !voices[vi].active || voices[vi].pitch == static_cast<double>(voices[vi].note);
            if (settled) {
                const int n = std::min(kChunkSamples, count - s);
                chunkStart = s;
                chunkEnd = s + n;
                ++renderStats.chunks;
                if (renderOptions.entryLanes)
                    renderVoiceChunks(*this, patch, setup, n, chunk);
                else
                    for (int vi = 0; vi < kVoiceCount; ++vi)
                        if (voices[vi].active)
                            renderVoiceChunk(*this, vi, patch, setup, n, chunk[vi]);
                if (fastAllowed && renderOptions.voiceLanes
                    && renderFastChunk(ctx, chunk, velGain, mixL + s, mixR + s, n)) {
                    s = chunkEnd - 1;
                    continue;
                }
            }
        }
        const bool inChunk = s < chunkEnd;
        const int k = s - chunkStart;
        // The fast path leaves the drive out: only while its smoothed value is off as well.
        const bool fast = fastAllowed && inChunk && driveSmoothed <= kOffThreshold;

        float macros[kMacroCount];
        macroSourceValues(patch, modWheelSmoothed, macros);

        int activeCount = 0;
        float sampleL = 0.0f;
        float sampleR = 0.0f;
        for (int vi = 0; vi < kVoiceCount; ++vi) {
            Voice& v = voices[vi];
            if (!v.active)
                continue;
            ++activeCount;
            if (!fast)
                glide(v, setup.glideCoeff);

            float src[kModSourceCount];
            modSourcesTick(setup.mod, patch, v.env, v.slotPhase, v.slotHeld, v.slotStepValue, v.slotStep,
                           v.osc[0].randomState, macros, src);
            const float env1c = src[ModSource::Env1];

            if (inChunk)
                chunkEnv1[vi] = std::max(chunkEnv1[vi], env1c);

            float outL = 0.0f;
            float outR = 0.0f;
            if (fast) {
                fastLowPassSample(ctx, v, chunk[vi], k, src, outL, outR);
            } else {
                const FilterInputs fi = filterInputs(ctx, v, src);
                ctx.publishIfLoudest(src, fi.cutoff1);
                float sumL = 0.0f;
                float sumR = 0.0f;
                if (inChunk) {
                    sumL = chunk[vi].left[k];
                    sumR = chunk[vi].right[k];
                } else {
                    oscillatorSample(ctx, vi, src, sumL, sumR);
                }
                outL = filterStage(v, 0, sumL, fi);
                outR = filterStage(v, 1, sumR, fi);
            }

            finishVoiceSample(v, outL, outR, env1c * velGain[vi], setup.fadeMul);
            sampleL += outL;
            sampleR += outR;
        }

        if (inChunk && s + 1 == chunkEnd)
            for (int vi = 0; vi < kVoiceCount; ++vi)
                if (chunkEnv1[vi] >= 0.0f) {
                    raiseChunkMeters(meters, setup, chunk[vi], chunkEnv1[vi]);
                    chunkEnv1[vi] = -1.0f;
                }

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
