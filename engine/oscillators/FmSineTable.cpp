/*
 * Builds, on the first call of either accessor, the float sine table and its interleaved double
 * value/difference form. Both accessors run the same guard, so whichever comes first fills both
 * arrays.
 */
#include "engine/oscillators/FmSineTable.h"

#include <cmath>

#include "engine/common/OnceGuard.h"

namespace vantik {

namespace {

// Constant-initialised: no work at load time, filled by the first caller.
OnceGuard gSineGuard;
float gSine[kFmSineTableSize + 1];
// alignas(16) lets sineReadUnitPair fetch an entry and its difference with one aligned 16-byte
// load.
alignas(16) double gSineSteps[2 * kFmSineTableSize];

void buildSine() noexcept
{
    constexpr double kTwoPi = 6.283185307179586;
    for (int k = 0; k < kFmSineTableSize; ++k)
        gSine[k] = static_cast<float>(std::sin(kTwoPi * k / kFmSineTableSize));
    gSine[kFmSineTableSize] = gSine[0];
    for (int k = 0; k < kFmSineTableSize; ++k) {
        gSineSteps[2 * k] = gSine[k];
        gSineSteps[2 * k + 1] = static_cast<double>(gSine[k + 1]) - static_cast<double>(gSine[k]);
    }
}

}  // namespace

const float* fmSineTable()
{
    gSineGuard.run(buildSine);
    return gSine;
}

const double* fmSineSteps()
{
    gSineGuard.run(buildSine);
    return gSineSteps;
}

}  // namespace vantik
