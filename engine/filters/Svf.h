#pragma once

// State-variable filter (trapezoidal integrators), one per voice, filter and channel. Runs in
// double precision on float samples; the two integrator states are kept as floats between
// samples (stored1, stored2), and single-precision copies of the coefficients serve the voice
// render's fast low-pass path. A default-constructed Svf is in its reset state.

#include <cmath>

#include "engine/filters/FilterResponse.h"

namespace vantik {

struct Svf {
    double state1 = 0.0;  // integrator states, working copies for the current sample
    double state2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;
    double k = 1.0;    // damping, 1 / Q
    float a1f = 0.0f;  // a1..a3 rounded to float, for the fast path
    float a2f = 0.0f;
    float a3f = 0.0f;
    float stored1 = 0.0f;  // integrator states kept from one sample to the next
    float stored2 = 0.0f;
    double lastCutoff = -1.0;  // arguments of the last coefficient computation, -1 = none
    double lastResonance = -1.0;
    double lastSampleRate = -1.0;
    int skipCount = 0;  // calls skipped since the last computation, 0..16

    // Brings the coefficients up to date under the skip rule (CoefficientUpdate.h). A cutoff
    // that is not a number counts as the lowest cutoff, a resonance that is not one as 0.
    // Inline for the common case of unchanged arguments (a NaN never compares equal, so it
    // always takes the full road).
    void update(double cutoff, double resonance, double sampleRate) noexcept
    {
        if (cutoff == lastCutoff && resonance == lastResonance && sampleRate == lastSampleRate)
            return;
        updateChanged(cutoff, resonance, sampleRate);
    }
    // update's road for arguments that differ from the last ones.
    void updateChanged(double cutoff, double resonance, double sampleRate) noexcept;

    // One sample of the given response, double precision. A non-finite output puts the filter
    // in its reset state and yields 0.
    float process(float input, double cutoff, double resonance, double sampleRate, FilterResponse response) noexcept;

    // One low-pass sample in single precision from a1f..a3f and the stored states, for the
    // voice render's fast path; call update first. A non-finite output resets and yields 0.
    float processLowPassFast(float input) noexcept;

    // The reset state: signal states 0, no last arguments, no skips. Coefficients stay; the -1
    // arguments force a computation on the next call.
    void reset() noexcept;
};

// Inline: it runs for every voice and channel of every sample on the fast path.
// a.process(inA, ...) and b.process(inB, ...) with the same arguments, the two channels' sums side
// by side: the same bits in each.
void processSvfPair(Svf& a, Svf& b, float inA, float inB, double cutoff, double resonance, double sampleRate,
                    FilterResponse response, float& outA, float& outB) noexcept;

inline float Svf::processLowPassFast(float input) noexcept
{
    const float s1 = stored1;
    const float s2 = stored2;
    const float d = input - s2;
    const float bp = a1f * s1 + a2f * d;
    const float lp = s2 + a2f * s1 + a3f * d;
    if (!std::isfinite(lp)) {
        reset();
        return 0.0f;
    }
    stored1 = 2.0f * bp - s1;
    stored2 = 2.0f * lp - s2;
    return lp;
}

}  // namespace vantik
