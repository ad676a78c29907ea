#pragma once

// What the sample-by-sample voice render and the fast chunk's voice lanes share: the limits of a
// voice's output and filter, the engine-wide control smoothing, the chunk meters and what one
// sample of the render shares between its voices.

#include <cmath>
#include <cstring>

#include "engine/host/Engine.h"
#include "engine/host/MeterBlock.h"
#include "engine/modulation/ModSources.h"
#include "engine/voices/VoiceChunk.h"
#include "engine/oscillators/VoiceRenderSetup.h"

namespace vantik {

constexpr float kStealFadeFloor = 0.0001f;  // at or below this weight the held output is dropped
constexpr float kVoiceEndLevel = 0.00001f;  // envelope 1 idle at or below this ends the voice
constexpr double kMinCutoffHz = 20.0;
constexpr double kMaxCutoffRatio = 0.45;  // of the oversampled rate
constexpr float kMaxResonance = 0.98f;

// One step of a one-pole toward target. A target that is not finite is not followed; a value
// that is not finite is replaced by the target.
inline void smoothToward(float& value, float target, float coeff)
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

inline void raiseOscMeter(MeterBlock& meters, int osc, float value)
{
    float& slot = meters[MeterIndex::OscPeak + osc];
    if (value > slot)
        slot = value;
}

// A chunk's oscillator peaks, weighed with envelope 1. The peaks are fixed for the chunk and a
// product with a non-negative factor rounds monotonically, so weighing them once with the
// chunk's largest envelope 1 raises the meters exactly as weighing them sample by sample.
inline void raiseChunkMeters(MeterBlock& meters, const VoiceRenderSetup& setup, const VoiceChunk& c, float env1c)
{
    for (int k = 0; k < setup.audibleCount; ++k) {
        const int o = setup.audibleOsc[k];
        if (c.peak[o] > 0.0f)
            raiseOscMeter(meters, o, env1c * c.peak[o]);
    }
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
        pending = nullptr;
        publish(src, cutoff);
        loudest = env1c;
    }

    // publishIfLoudest for sources that stay where they are until publishPending: only the last
    // winner's are copied.
    void noteIfLoudest(const float* src, double cutoff)
    {
        const float env1c = src[ModSource::Env1];
        if (env1c < loudest)
            return;
        pending = src;
        pendingCutoff = cutoff;
        loudest = env1c;
    }

    void publishPending()
    {
        if (pending != nullptr)
            publish(pending, pendingCutoff);
        pending = nullptr;
    }

    const float* pending = nullptr;  // noted, not yet published
    double pendingCutoff = 0.0;

    void publish(const float* src, double cutoff)
    {
        for (int m = 0; m < kModSourceCount; ++m)
            meters[MeterIndex::SourceValue + m] = src[m];
        meters[MeterIndex::Cutoff] = static_cast<float>(cutoff);
    }
};

// The engine-wide controls, one sample on. Returns false when the step changed no bit of them:
// then they are at a fixed point and stay there for the rest of the call.
inline bool smoothControls(Engine& e, const Patch& patch, const VoiceRenderSetup& setup)
{
    const float before[] = {e.bendSmoothed,  e.modWheelSmoothed, e.cutoffSmoothed,     e.resonanceSmoothed,
                            e.driveSmoothed, e.cutoff2Smoothed,  e.resonance2Smoothed, e.detuneSmoothed};
    smoothToward(e.bendSmoothed, setup.bendTarget, setup.bendCoeff);
    smoothToward(e.modWheelSmoothed, e.modWheel, setup.bendCoeff);
    smoothToward(e.cutoffSmoothed, patch.filter.cutoff, setup.controlCoeff);
    smoothToward(e.resonanceSmoothed, patch.filter.res, setup.controlCoeff);
    smoothToward(e.driveSmoothed, patch.filter.drive, setup.controlCoeff);
    smoothToward(e.cutoff2Smoothed, patch.filter.filter2Cutoff, setup.controlCoeff);
    smoothToward(e.resonance2Smoothed, patch.filter.filter2Res, setup.controlCoeff);
    smoothToward(e.detuneSmoothed, patch.unison.detune, setup.controlCoeff);
    const float after[] = {e.bendSmoothed,  e.modWheelSmoothed, e.cutoffSmoothed,     e.resonanceSmoothed,
                           e.driveSmoothed, e.cutoff2Smoothed,  e.resonance2Smoothed, e.detuneSmoothed};
    return std::memcmp(before, after, sizeof before) != 0;
}

}  // namespace vantik
