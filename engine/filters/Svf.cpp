/*
 * Computes the state-variable filter's coefficients and runs one sample. process rebuilds the
 * double working states from the float copies kept between samples, updates the coefficients, and
 * derives band-pass and low-pass. Only when the output is finite does it round the new states back
 * to floats.
 */
#include "engine/filters/Svf.h"

#include <cmath>

#include "engine/common/Clamp.h"
#include "engine/filters/CoefficientUpdate.h"

namespace vantik {

namespace {

// Q = 0.707 × 30^r: r = 0 gives Q 0.707 (k ≈ 1.414) and r = 1 gives Q ≈ 21.2 (k ≈ 0.047).
constexpr double kSvfBaseQ = 0.707;  // Q at resonance 0
constexpr double kSvfQRange = 30.0;  // Q grows by this factor up to resonance 1

}  // namespace

void Svf::updateChanged(double cutoff, double resonance, double sampleRate) noexcept
{
    if (cutoff != cutoff)
        cutoff = kMinPrewarpCutoffHz;
    if (resonance != resonance)
        resonance = 0.0;
    if (coefficientsDue(lastCutoff, lastResonance, lastSampleRate, skipCount, cutoff, resonance, sampleRate))
        computeCoefficients(cutoff, resonance, sampleRate);
}

void Svf::computeCoefficients(double cutoff, double resonance, double sampleRate) noexcept
{
    const double g = prewarpGain(cutoff, sampleRate);
    const double r = clampSetting(resonance, 0.0, 1.0);
    k = 1.0 / (kSvfBaseQ * std::pow(kSvfQRange, r));
    // Example: g = 1 and k ≈ 1.414 give a1 ≈ 1 / 3.414 ≈ 0.293, with a2 = a1 and a3 = a1.
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
    a1f = static_cast<float>(a1);
    a2f = static_cast<float>(a2);
    a3f = static_cast<float>(a3);
}

float Svf::process(float input, double cutoff, double resonance, double sampleRate, FilterResponse response) noexcept
{
    // Starting from the float copies means every sample sees states rounded to float, the same as
    // the pair and fast paths.
    state1 = stored1;
    state2 = stored2;
    update(cutoff, resonance, sampleRate);

    const double v = input;
    const double d = v - state2;
    const double bp = a1 * state1 + a2 * d;
    const double lp = state2 + a2 * state1 + a3 * d;
    state1 = 2.0 * bp - state1;
    state2 = 2.0 * lp - state2;

    const double out = response == FilterResponse::LowPass    ? lp
                       : response == FilterResponse::BandPass ? bp
                                                              : v - k * bp - lp;
    if (!std::isfinite(out)) {
        reset();
        return 0.0f;
    }
    stored1 = static_cast<float>(state1);
    stored2 = static_cast<float>(state2);
    return static_cast<float>(out);
}

void Svf::reset() noexcept
{
    state1 = state2 = 0.0;
    stored1 = stored2 = 0.0f;
    lastCutoff = lastResonance = lastSampleRate = -1.0;
    skipCount = 0;
}

}  // namespace vantik
