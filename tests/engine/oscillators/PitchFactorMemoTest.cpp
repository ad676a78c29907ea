// The chunk's memo of pitch factors must answer every ask with the bits of the exp2 it stands for,
// whatever it kept before at that sample or at any other.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/oscillators/PitchFactorMemo.h"

namespace vantik {
namespace {

TEST(PitchFactorMemo, GivesTheBitsOfTheFactorForEveryAsk)
{
    const float half = 0.5f;
    const float nextToHalf = std::nextafter(half, 1.0f);
    struct Ask {
        int k;
        float pitchMod;
    };
    const Ask asks[] = {
        {0, 0.0f},   // what a fresh memo holds
        {0, -0.0f},  // the same value, other bits
        {3, half},
        {3, nextToHalf},
        {3, half},  // neighbours at one sample
        {4, nextToHalf},
        {3, nextToHalf},  // kept at another sample
        {31, -7.25f},
        {31, 7.25f},
        {31, 1e-30f},
        {31, 120.0f},
        {0, std::numeric_limits<float>::denorm_min()},
        {0, std::numeric_limits<float>::infinity()},
    };
    PitchFactorMemo memo;
    for (const Ask& a : asks) {
        const double expected = std::exp2(static_cast<double>(a.pitchMod) / 12.0);
        const double got = memo(a.k, a.pitchMod);
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << "sample " << a.k << ", " << a.pitchMod;
    }
}

}  // namespace
}  // namespace vantik
