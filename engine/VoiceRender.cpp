// Engine::renderVoices: the 32 voices, sample by sample at the oversampled rate, into two mix
// buffers. Per sample: engine-wide smoothing, then for every active voice glide, modulation
// sources, oscillators, filters, amplifier and steal fade. When nothing moves the pitch and every
// audible oscillator is plain, the oscillators are rendered ahead in chunks of up to 32 samples.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/Clamp.h"
#include "engine/Engine.h"
#include "engine/FilterStage.h"
#include "engine/ModMatrix.h"
#include "engine/ModSources.h"
#include "engine/Oscillator.h"
#include "engine/RenderList.h"
#include "engine/UnisonSpread.h"
#include "engine/VelocityCurve.h"
#include "engine/VoiceOscillators.h"
#include "engine/VoiceRenderSetup.h"

namespace vantik {

namespace {

// Sizes VoiceChunk's buffers. The last chunk of a call is shorter when fewer samples remain.
constexpr int kChunkSamples = 32;
constexpr float kStealFadeFloor = 0.0001f;    // below this weight the held output is dropped
constexpr float kVoiceEndLevel = 0.00001f;     // envelope 1 idle at or below this ends the voice
constexpr double kMinCutoffHz = 20.0;
// At a 192000 Hz oversampled rate the cutoff tops out at 86400 Hz.
constexpr double kMaxCutoffRatio = 0.45;       // of the oversampled rate
constexpr float kMaxResonance = 0.98f;
// At this note key tracking leaves the cutoff unchanged.
constexpr double kKeyTrackCentreNote = 60.0;

// Oscillators rendered ahead for one voice over one chunk.
struct VoiceChunk
{
    float left[kChunkSamples];
    float right[kChunkSamples];
    float peak[kOscCount];   // largest |left| or |right| contribution per oscillator
    double keyFactor;        // filter key tracking at the chunk's first sample
};

// One step of a one-pole toward target. A target that is not finite is not followed; a value
// that is not finite is replaced by the target.
void smoothToward(float& value, float target, float coeff)
{
    // For example value 0, target 1 and coeff 0.1 step to 0.1, then to 0.19.
    if (!std::isfinite(target))
        return;
    if (!std::isfinite(value)) {
        value = target;
        return;
    }
    value += (target - value) * coeff;
}

float voiceFrequency(float bend, double pitch, float tuneCents)
{
    // MIDI note 69 is 440 Hz, so pitch 81 with no bend gives 880 Hz. A tuneCents of 100 raises any
    // result by a semitone.
    const double semitones = static_cast<double>(bend) + pitch - 69.0;
    return static_cast<float>(440.0 * std::exp2(semitones / 12.0 + static_cast<double>(tuneCents) / 1200.0));
}

double clampCutoff(double cutoff, double sampleRate)
{
    const double upper = kMaxCutoffRatio * sampleRate;
    // A NaN cutoff fails the comparison and becomes 20 Hz.
    const double c = cutoff > kMinCutoffHz ? cutoff : kMinCutoffHz;
    return c < upper ? c : upper;
}

void raiseOscMeter(MeterBlock& meters, int osc, float value)
{
    // The meter only rises here, keeping the largest value reported for that oscillator.
    float& slot = meters[MeterIndex::OscPeak + osc];
    if (value > slot)
        slot = value;
}

// The list renders, one place for the wide kernels to take over.
void renderListChunk(const RenderEntry* list, int count, int n, bool hires, float* left, float* right,
                     float* peakL, float* peakR)
{
    renderEntriesScalar(list, count, n, hires, left, right, peakL, peakR);
}

void renderListSample(const RenderEntry* list, int count, bool hires, float& left, float& right,
                      float* sumL, float* sumR)
{
    renderEntriesScalarSample(list, count, hires, left, right, sumL, sumR);
}

// Amplifier, steal fade, end of the voice; returns the voice's output in outL / outR.
void finishVoiceSample(Voice& v, float& outL, float& outR, float gain, float fadeMul)
{
    // The gain is envelope 1 times the voice's velocity gain. It is applied before the held output
    // of a stolen voice is mixed in, so the new note's envelope does not shape the fade.
    outL *= gain;
    outR *= gain;
    // Once the fade weight is at or below the floor, it is neither added nor decayed, and the held
    // output stops contributing.
    if (v.stealFade > kStealFadeFloor) {
        outL += v.stealFade * v.heldOut[0];
        outR += v.stealFade * v.heldOut[1];
        v.stealFade *= fadeMul;
    }
    v.lastOut[0] = outL;
    v.lastOut[1] = outR;
    // A voice ends only once envelope 1 has finished its release and gone idle.
    if (v.env[0].stage == EnvStage::Idle && v.env[0].level <= kVoiceEndLevel)
        v.active = false;
}

} // namespace

void Engine::renderVoices(const Patch& patch, float* mixL, float* mixR, int count, double oversampledRate,
                          double baseRate, MeterBlock& meters) noexcept
{
    const double rate = oversampledRate;

    // The oscillator level and pitch follow their settings once per call.
    if (oscSmoothingReady) {
        // The smoothed values are compared exactly, so smoothing is skipped only when they already
        // equal their settings.
        bool differs = false;
        for (int n = 0; n < kOscCount; ++n)
            differs = differs || oscLevelSmoothed[n] != patch.osc[n].level
                || oscPitchSmoothed[n] != patch.osc[n].pitch;
        if (differs && count > 0) {
            // One step covers the whole call: c = 1 - exp(-count / (T x rate)) moves as far as
            // count per-sample steps would. For example count / (T x rate) = 0.1 gives c of about
            // 0.095.
            const float c = 1.0f - std::exp(-static_cast<float>(count) / static_cast<float>(kOscSmoothingSeconds * rate));
            for (int n = 0; n < kOscCount; ++n) {
                smoothToward(oscLevelSmoothed[n], patch.osc[n].level, c);
                smoothToward(oscPitchSmoothed[n], patch.osc[n].pitch, c);
            }
        }
    } else {
        // The first call starts at the settings, taking a non-finite setting as 0.
        for (int n = 0; n < kOscCount; ++n) {
            oscLevelSmoothed[n] = std::isfinite(patch.osc[n].level) ? patch.osc[n].level : 0.0f;
            oscPitchSmoothed[n] = std::isfinite(patch.osc[n].pitch) ? patch.osc[n].pitch : 0.0f;
        }
        oscSmoothingReady = true;
    }

    const VoiceRenderSetup setup = makeVoiceRenderSetup(patch, oscPitchSmoothed, pitchWheel, rate, baseRate);
    // The counter changes on each call and wraps from its maximum to 1, never to 0, so keys stored
    // in an earlier call carry a different counter.
    renderCounter = renderCounter == std::numeric_limits<std::uint32_t>::max() ? 1u : renderCounter + 1u;

    // Worked out once per voice for the whole call.
    float velGain[kVoiceCount];
    for (int vi = 0; vi < kVoiceCount; ++vi)
        velGain[vi] = velocityGain(voices[vi].velocity, patch.global.velSens);

    const float tune = patch.global.tune;

    // Each shortcut needs both the patch to allow it and the render option to be on.
    const bool chunksAllowed = setup.chunksPossible && renderOptions.chunks;
    const bool fastAllowed = setup.fastPossible && renderOptions.fastLowPass;

    // Entries are filled only for active voices, at each chunk start.
    VoiceChunk chunk[kVoiceCount];
    int chunkStart = 0;
    int chunkEnd = 0;   // no chunk open
    // This starts below any envelope value, so the first active voice sets the meters. It stays
    // negative only if no voice was active in the call.
    float loudest = -1.0f;

    for (int s = 0; s < count; ++s) {
        // Kept to tell whether bend or detune moved on this sample.
        const float bendBefore = bendSmoothed;
        const float detuneBefore = detuneSmoothed;
        smoothToward(bendSmoothed, setup.bendTarget, setup.bendCoeff);
        smoothToward(modWheelSmoothed, modWheel, setup.bendCoeff);
        smoothToward(cutoffSmoothed, patch.filter.cutoff, setup.controlCoeff);
        smoothToward(resonanceSmoothed, patch.filter.res, setup.controlCoeff);
        smoothToward(driveSmoothed, patch.filter.drive, setup.controlCoeff);
        smoothToward(cutoff2Smoothed, patch.filter.filter2Cutoff, setup.controlCoeff);
        smoothToward(resonance2Smoothed, patch.filter.filter2Res, setup.controlCoeff);
        smoothToward(detuneSmoothed, patch.unison.detune, setup.controlCoeff);

        // Chunk start: nothing may move the pitch of what the chunk renders ahead.
        if (chunksAllowed && s >= chunkEnd && bendSmoothed == bendBefore && detuneSmoothed == detuneBefore) {
            bool pitchSettled = true;
            // With a glideCoeff of 1 or more every pitch jumps to its note, so there is nothing to
            // check.
            if (setup.glideCoeff < 1.0)
                for (int vi = 0; vi < kVoiceCount && pitchSettled; ++vi)
                    pitchSettled = !voices[vi].active || voices[vi].pitch == static_cast<double>(voices[vi].note);
            if (pitchSettled) {
                // For example count 100 and s 96 give a final chunk of 4 samples.
                const int n = std::min(kChunkSamples, count - s);
                chunkStart = s;
                chunkEnd = s + n;
                ++renderStats.chunks;
                for (int vi = 0; vi < kVoiceCount; ++vi) {
                    Voice& v = voices[vi];
                    if (!v.active)
                        continue;
                    // Snapped here because the per-sample loop leaves the pitch alone in the fast
                    // path.
                    if (setup.glideCoeff >= 1.0)
                        v.pitch = v.note;
                    VoiceChunk& c = chunk[vi];
                    // Cleared because the list render and the ticked oscillators both write into
                    // these buffers.
                    std::fill(c.left, c.left + n, 0.0f);
                    std::fill(c.right, c.right + n, 0.0f);
                    std::fill(c.peak, c.peak + kOscCount, 0.0f);
                    const float fv = voiceFrequency(bendSmoothed, v.pitch, tune);
                    if (setup.anyList) {
                        buildRenderList(vi, patch, fv, rate, setup.bandLimit, setup.listFlags, setup.unisonCount,
                                        setup.pitchRatio);
                        float peakL[kOscCount] = {};
                        float peakR[kOscCount] = {};
                        renderListChunk(renderLists[vi], renderListCount[vi], n, setup.hires, c.left, c.right, peakL,
                                        peakR);
                        for (int o = 0; o < kOscCount; ++o)
                            c.peak[o] = std::max(peakL[o], peakR[o]);
                    }
                    for (int k = 0; k < setup.tickedCount; ++k) {
                        const int o = setup.tickedOsc[k];
                        tickPlainOscillator(patch.osc[o], v.osc[o], oscLevelSmoothed[o], setup.panL[o], setup.panR[o],
                                            setup.pitchRatio[o] * static_cast<double>(fv), setup, n, c.left, c.right,
                                            c.peak[o]);
                    }
                    // With key 1, note 72 and no bend the exponent is 12 and the factor 2. A zero
                    // exponent skips exp2.
                    const double exponent = static_cast<double>(patch.filter.key)
                        * (static_cast<double>(v.note) + static_cast<double>(bendSmoothed) - kKeyTrackCentreNote);
                    c.keyFactor = exponent == 0.0 ? 1.0 : std::exp2(exponent / 12.0);
                }
            }
        }
        const bool inChunk = s < chunkEnd;
        const int k = s - chunkStart;
        // The fast path needs an open chunk and the drive off. k is this sample's place in that
        // chunk.
        const bool fastNow = fastAllowed && inChunk && driveSmoothed <= kOffThreshold;

        int activeCount = 0;
        float sampleL = 0.0f;
        float sampleR = 0.0f;
        for (int vi = 0; vi < kVoiceCount; ++vi) {
            Voice& v = voices[vi];
            if (!v.active)
                continue;
            ++activeCount;

            // In the fast path the pitches stay as they were when the chunk opened.
            if (!fastNow) {
                if (setup.glideCoeff >= 1.0) {
                    v.pitch = v.note;
                } else {
                    // A glide that no longer moves the pitch has arrived: snap it, so the voice
                    // counts as settled and chunks can resume.
                    const double before = v.pitch;
                    v.pitch += (static_cast<double>(v.note) - v.pitch) * setup.glideCoeff;
                    if (v.pitch == before)
                        v.pitch = v.note;
                }
            }

            float src[kModSourceCount];
            // Modulation sources advance every sample on both paths.
            modSourcesTick(setup.mod, patch, v.env, v.slotPhase, v.slotHeld, v.slotStepValue, v.slotStep,
                           v.osc[0].randomState, modWheelSmoothed, src);
            const float env1c = src[ModSource::Env1];

            float outL = 0.0f;
            float outR = 0.0f;
            if (fastNow) {
                const VoiceChunk& c = chunk[vi];
                // Here the cutoff is the smoothed setting times the chunk's key factor, which
                // stays fixed for the chunk.
                const double cutoff = clampCutoff(static_cast<double>(cutoffSmoothed) * c.keyFactor, rate);
                const float resonance = clampSetting(resonanceSmoothed, 0.0f, kMaxResonance);
                // The meters show the voice whose envelope 1 is highest; on a tie the later voice
                // wins.
                if (env1c >= loudest) {
                    for (int m = 0; m < kModSourceCount; ++m)
                        meters[MeterIndex::SourceValue + m] = src[m];
                    meters[MeterIndex::Cutoff] = static_cast<float>(cutoff);
                    loudest = env1c;
                }
                for (int o = 0; o < kOscCount; ++o)
                    if (c.peak[o] > 0.0f)
                        raiseOscMeter(meters, o, env1c * c.peak[o]);
                v.svf1[0].update(cutoff, resonance, rate);
                v.svf1[1].update(cutoff, resonance, rate);
                outL = v.svf1[0].processLowPassFast(c.left[k]);
                outR = v.svf1[1].processLowPassFast(c.right[k]);
            } else {
                FilterInputs fi;
                fi.drive = clampSetting(driveSmoothed, 0.0f, 1.0f);
                // Key tracking here follows the gliding pitch. Key 0.5, pitch 72 and no bend give
                // 6 semitones, about 1.41 times the cutoff, before the envelope 2 amount and the
                // cutoff modulation are added.
                const double semitones =
                    (static_cast<double>(bendSmoothed) + v.pitch - kKeyTrackCentreNote) * static_cast<double>(patch.filter.key)
                    + static_cast<double>(patch.filter.env) * static_cast<double>(src[ModSource::Env2])
                    + static_cast<double>(filterCutoffMod(patch, src));
                const double multiplier = filterCutoffMultiplier(patch, src);
                fi.cutoff1 = clampCutoff(static_cast<double>(cutoffSmoothed) * std::exp2(semitones / 12.0) * multiplier, rate);
                fi.resonance1 = filterResModulated(patch, resonanceSmoothed, src);
                fi.sampleRate = rate;
                fi.filter1 = setup.filter1;
                fi.filter2 = setup.filter2;
                fi.patch = &patch;
                fi.sources = src;
                fi.cutoff2Smoothed = cutoff2Smoothed;
                fi.resonance2Smoothed = resonance2Smoothed;

                if (env1c >= loudest) {
                    for (int m = 0; m < kModSourceCount; ++m)
                        meters[MeterIndex::SourceValue + m] = src[m];
                    meters[MeterIndex::Cutoff] = static_cast<float>(fi.cutoff1);
                    loudest = env1c;
                }

                float sumL = 0.0f;
                float sumR = 0.0f;
                if (inChunk) {
                    const VoiceChunk& c = chunk[vi];
                    sumL = c.left[k];
                    sumR = c.right[k];
                    for (int o = 0; o < kOscCount; ++o)
                        if (c.peak[o] > 0.0f)
                            raiseOscMeter(meters, o, env1c * c.peak[o]);
                } else {
                    if (setup.anyList) {
                        const float detune = renderListDetune(setup.copies, detuneSmoothed);
                        // The list is rebuilt when the stored key does not match the current
                        // counter, note, bend, pitch and detune.
                        if (!renderListKeyMatches(renderListKey[vi], renderCounter, v.note, bendSmoothed, v.pitch, detune))
                            buildRenderList(vi, patch, voiceFrequency(bendSmoothed, v.pitch, tune), rate, setup.bandLimit,
                                            setup.listFlags, setup.unisonCount, setup.pitchRatio);
                        if (renderListCount[vi] > 0) {
                            float oscL[kOscCount];
                            float oscR[kOscCount];
                            // Only the list oscillators' slots are cleared, since only they are
                            // read back below.
                            for (int j = 0; j < setup.listCount; ++j)
                                oscL[setup.listOsc[j]] = oscR[setup.listOsc[j]] = 0.0f;
                            renderListSample(renderLists[vi], renderListCount[vi], setup.hires, sumL, sumR, oscL, oscR);
                            for (int j = 0; j < setup.listCount; ++j) {
                                const int o = setup.listOsc[j];
                                const float peak = std::max(std::fabs(oscL[o]), std::fabs(oscR[o]));
                                if (peak > 0.0f)
                                    raiseOscMeter(meters, o, env1c * peak);
                            }
                        }
                    }
                    if (setup.tickedCount > 0) {
                        const float fv = voiceFrequency(bendSmoothed, v.pitch, tune);
                        // Ticked oscillators get the matrix detune modulation on top of the
                        // smoothed detune.
                        const float detune = unisonDetuneMod(patch, src) + detuneSmoothed;
                        for (int j = 0; j < setup.tickedCount; ++j) {
                            const int o = setup.tickedOsc[j];
                            float l = 0.0f;
                            float r = 0.0f;
                            // A false return skips the oscillator, leaving the sums and its meter
                            // untouched.
                            if (!renderGeneralOscillator(patch, o, v.osc[o], oscLevelSmoothed[o], src, setup,
                                                         setup.pitchRatio[o] * static_cast<double>(fv), detune, l, r))
                                continue;
                            sumL += l;
                            sumR += r;
                            const float peak = std::max(std::fabs(l), std::fabs(r));
                            if (peak > 0.0f)
                                raiseOscMeter(meters, o, env1c * peak);
                        }
                    }
                }
                // Each channel runs through its own filter state.
                outL = filterStage(v, 0, sumL, fi);
                outR = filterStage(v, 1, sumR, fi);
            }

            // Every active voice ends its sample here, on either path, and may be marked inactive
            // for the next sample.
            finishVoiceSample(v, outL, outR, env1c * velGain[vi], setup.fadeMul);
            sampleL += outL;
            sampleR += outR;
        }

        // Records the most voices active in any one sample of the call.
        meters.activeVoices() = std::max(meters.activeVoices(), activeCount);
        mixL[s] = sampleL;
        mixR[s] = sampleR;
    }

    // With no voice active in the call, the macro meters are still refreshed from the patch and
    // the mod wheel.
    if (loudest < 0.0f)
        for (int m = 0; m < kMacroCount; ++m)
            meters[MeterIndex::SourceValue + int{ModSource::Macro1} + m] = macroSourceValue(patch, m, modWheelSmoothed);
}

void Engine::buildRenderList(int voice, const Patch& patch, float voiceFrequency, double oversampledRate,
                             double bandLimit, const bool listFlags[kOscCount], int unisonCount,
                             const double pitchRatios[kOscCount]) noexcept
{
    RenderListInputs in;
    in.patch = &patch;
    in.oscLevel = oscLevelSmoothed;
    in.listFlags = listFlags;
    in.pitchRatio = pitchRatios;
    in.voiceFrequency = voiceFrequency;
    in.detune = detuneSmoothed;
    in.sampleRate = oversampledRate;
    in.bandLimit = bandLimit;
    in.unisonCount = unisonCount;
    Voice& v = voices[voice];
    // The list is filled from the smoothed oscillator levels and the smoothed detune as they stand
    // at this sample.
    renderListCount[voice] = fillRenderList(renderLists[voice], v, in);

    // The key holds exactly what the check in the render compares against, including the
    // detune as 0 when only one copy was built.
    const int copies = renderListCopies(unisonCount, patch.unison.blend);
    renderListKey[voice] = {renderCounter, v.note, bendSmoothed, v.pitch, renderListDetune(copies, detuneSmoothed)};
    ++renderStats.listBuilds;
}

} // namespace vantik
