/*
 * Computes the ladder's coefficients and runs one sample. process replaces NaN arguments, lets the
 * skip rule in coefficientsDue decide whether to recompute, solves the zero-delay feedback for the
 * ladder input u, then runs four trapezoidal one-pole stages that update s.
 */
#include "engine/filters/Ladder.h"

#include "engine/common/Clamp.h"

namespace vantik {

// Example: g = 1 gives G = 0.5, G4 = 0.0625 and oneMinusG = 0.5; resonance 0.5 gives k = 3.92 ×
// 0.5 = 1.96.
void Ladder::computeCoefficients(double cutoff, double resonance, double sampleRate) noexcept
{
    const double g = prewarpGain(cutoff, sampleRate);
    G = g / (1.0 + g);
    k = kLadderMaxFeedback * clampSetting(resonance, 0.0, 1.0);
    G2 = G * G;
    G3 = G2 * G;
    G4 = G3 * G;
    oneMinusG = 1.0 - G;
}

float Ladder::process(float input, double cutoff, double resonance, double sampleRate, FilterResponse response) noexcept
{
    if (cutoff != cutoff)
        cutoff = kMinPrewarpCutoffHz;
    if (resonance != resonance)
        resonance = 0.0;
    if (coefficientsDue(lastCutoff, lastResonance, lastSampleRate, skipCount, cutoff, resonance, sampleRate))
        computeCoefficients(cutoff, resonance, sampleRate);

    // The feedback loop solved for the ladder's input: S is what the four stage states alone
    // contribute to the last stage's output.
    const double S = (G3 * s[0] + G2 * s[1] + G * s[2] + s[3]) * oneMinusG;
    // From u = input − k·y4 and y4 = G4·u + S it follows that u·(1 + k·G4) = input − k·S.
    const double u = (static_cast<double>(input) - k * S) / (1.0 + k * G4);

    double w = u;
    double y2 = 0.0;
    for (int i = 0; i < 4; ++i) {
        const double v = (w - s[i]) * G;
        const double y = s[i] + v;
        // The trapezoidal integrator's next state, y + v, which equals 2y − s[i].
        s[i] = y + v;
        w = y;
        if (i == 1)
            y2 = y;
    }
    const double y4 = w;
    // The reset keeps the coefficients, but the −1 last arguments force a recomputation on the
    // next call.
    if (!std::isfinite(y4)) {
        reset();
        return 0.0f;
    }
    const double out = response == FilterResponse::LowPass    ? y4
                       : response == FilterResponse::BandPass ? 2.0 * (y2 - y4)
                                                              : u - y4;
    return static_cast<float>(out);
}

}  // namespace vantik
