/*
 * Smooths each band's gain toward the patch once per segment and recomputes a band's peaking
 * coefficients only when its smoothed gain has moved past the redesign threshold since the last
 * design. The same coefficients go to the left and right sections. Bands near flat are still
 * smoothed but are left out of the active list.
 */
#include "engine/output/GraphicEqualiser.h"

#include <algorithm>

#include "patch/GraphicEq.h"

namespace vantik {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kMinCentreHz = 20.0;
constexpr double kMaxCentreRatio = 0.45;  // of the sample rate
constexpr double kBandwidthDivisor = 2.828;

// A gain that is not a number is flat.
float bandGainDb(float g) noexcept
{
    // NaN is the only value unequal to itself; every other gain is held within plus or minus 12
    // dB.
    if (!(g == g))
        return 0.0f;
    return std::clamp(g, -kEqMaxGainDb, kEqMaxGainDb);
}

}  // namespace

void designPeakingSection(EqSection& section, float gainDb, float centreHz, double sampleRate) noexcept
{
    // For a 12 dB boost, A = 10^0.3, about 1.995.
    const double A = std::pow(10.0, gainDb / 40.0);
    // At 44.1 kHz the upper bound is 0.45 x 44100 = 19845 Hz.
    const double f = std::min(std::max(static_cast<double>(centreHz), kMinCentreHz), kMaxCentreRatio * sampleRate);
    const double w = 2.0 * kPi * f / sampleRate;
    const double alpha = std::sin(w) / kBandwidthDivisor;
    const double cosw = std::cos(w);
    const double b0 = 1.0 + alpha * A, b1 = -2.0 * cosw, b2 = 1.0 - alpha * A;
    const double a0 = 1.0 + alpha / A, a1 = -2.0 * cosw, a2 = 1.0 - alpha / A;
    section.b0 = static_cast<float>(b0 / a0);
    section.b1 = static_cast<float>(b1 / a0);
    section.b2 = static_cast<float>(b2 / a0);
    section.a1 = static_cast<float>(a1 / a0);
    section.a2 = static_cast<float>(a2 / a0);
}

int updateGraphicEq(FxState& fx, const Patch& patch, int n, double sampleRate,
                    int activeBands[kGraphicEqBands]) noexcept
{
    // At 48 kHz with n = 480, a = exp(-0.5), about 0.607, so a band closes about 39 % of its gap
    // in one segment.
    const double a = std::exp(-n / (kEqSmoothingSeconds * sampleRate));
    int active = 0;
    for (int i = 0; i < kGraphicEqBands; ++i) {
        const float g = bandGainDb(patch.eq.g[i]);
        float& smoothed = fx.eqSmoothedDb[i];
        smoothed = fx.eqStarted ? static_cast<float>(smoothed + (g - smoothed) * (1.0 - a)) : g;
        if (std::fabs(smoothed) <= kEqFlatDb)
            continue;
        // Bands are visited in rising order, so the list is ascending; the caller's array must
        // hold kGraphicEqBands entries.
        activeBands[active++] = i;
        // After a clear the stored design gain is the 999 sentinel, so the first active update
        // always redesigns.
        if (std::fabs(smoothed - fx.eqDesignDb[i]) > kEqRedesignDb) {
            designPeakingSection(fx.eqLeft[i], smoothed, graphicEqFrequencies[i], sampleRate);
            designPeakingSection(fx.eqRight[i], smoothed, graphicEqFrequencies[i], sampleRate);
            fx.eqDesignDb[i] = smoothed;
        }
    }
    fx.eqStarted = true;
    return active;
}

}  // namespace vantik
