#include "engine/oscillators/FmSineTable.h"

#include <cmath>

#include "engine/common/OnceGuard.h"

namespace vantik {

namespace {

// Constant-initialised: no work at load time, filled by the first caller.
OnceGuard gSineGuard;
float gSine[kFmSineTableSize + 1];

void buildSine() noexcept
{
    constexpr double kTwoPi = 6.283185307179586;
    for (int k = 0; k < kFmSineTableSize; ++k)
        gSine[k] = static_cast<float>(std::sin(kTwoPi * k / kFmSineTableSize));
    gSine[kFmSineTableSize] = gSine[0];
}

}  // namespace

const float* fmSineTable()
{
    gSineGuard.run(buildSine);
    return gSine;
}

}  // namespace vantik
