/*
 * Turns a cutoff into the filters' prewarped gain, clamping the cutoff into a range tied to the
 * sample rate first.
 */
#include "engine/filters/CoefficientUpdate.h"

#include <cmath>

namespace vantik {

double prewarpGain(double cutoff, double sampleRate) noexcept
{
    constexpr double kPi = 3.141592653589793;
    const double upper = kMaxPrewarpCutoffRatio * sampleRate;
    // A NaN cutoff fails this comparison and takes 5 Hz.
    double fc = cutoff > kMinPrewarpCutoffHz ? cutoff : kMinPrewarpCutoffHz;
    if (fc > upper)
        fc = upper;
    return std::tan(kPi * fc / sampleRate);
}

}  // namespace vantik
