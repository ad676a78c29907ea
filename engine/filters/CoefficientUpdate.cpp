#include "engine/filters/CoefficientUpdate.h"

#include <cmath>

namespace vantik {

double prewarpGain(double cutoff, double sampleRate) noexcept
{
    constexpr double kPi = 3.141592653589793;
    const double upper = kMaxPrewarpCutoffRatio * sampleRate;
    double fc = cutoff > kMinPrewarpCutoffHz ? cutoff : kMinPrewarpCutoffHz;
    if (fc > upper)
        fc = upper;
    return std::tan(kPi * fc / sampleRate);
}

bool coefficientsDue(double& lastCutoff, double& lastResonance, double& lastSampleRate, int& skipCount, double cutoff,
                     double resonance, double sampleRate) noexcept
{
    if (cutoff == lastCutoff && resonance == lastResonance && sampleRate == lastSampleRate)
        return false;
    if (lastCutoff >= 0.0 && skipCount < kCoefficientSkipCalls) {
        ++skipCount;
        return false;
    }
    skipCount = 0;
    lastCutoff = cutoff;
    lastResonance = resonance;
    lastSampleRate = sampleRate;
    return true;
}

}  // namespace vantik
