#include "engine/wavetables/Bank.h"

#include "engine/oscillators/TableLanes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

using vantik::wt::Bank;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(MipLevel, PicksTheFirstLevelWhoseHarmonicsFitUnderTheLimit)
{
    struct Case {
        double freq, bandLimit;
        int level;
    };
    const Case cases[] = {
        {1.0, 1e9, 0},  // not above 1 Hz: full band
        {1.0, 1.0, 0},
        {0.25, 5.0, 0},
        {-100.0, 5.0, 0},
        {kNan, 100.0, 0},
        {100.0, 102400.0, 0},  // 1024 harmonics fit exactly
        {100.0, std::nextafter(102400.0, 0.0), 1},
        {100.0, 51200.0, 1},
        {100.0, 200.0, 9},
        {100.0, 150.0, 10},
        {100.0, 50.0, 10},  // even the fundamental is above the limit
        {100.0, kNan, 10},  // a NaN limit counts as 1 Hz
        {100.0, -3.0, 10},
        {100.0, kInf, 0},
        {kInf, 19200.0, 10},
        {kInf, kInf, 10},                 // the ratio is not a number
        {1.5, 1.5 * 1024.0 * 1024.0, 0},  // far beyond the first threshold
        {2.0, 2.0000000000000004, 10},    // a ratio just above 1
        {1e300, 1e-300 * 1e300, 10},
        {1.0000001, 0.5, 10},
        {19200.0, 19200.0 * 4.0, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bank::mipLevel(c.freq, c.bandLimit), c.level) << c.freq << " Hz, limit " << c.bandLimit;
    // The paired form gives each lane the same level, whatever the other lane holds.
    for (const Case& c : cases)
        for (const Case& other : cases) {
            int level[2];
            vantik::mipLevelsOfPair(_mm_setr_pd(c.freq, other.freq), c.bandLimit, level);
            EXPECT_EQ(level[0], c.level) << c.freq << " Hz beside " << other.freq << " Hz, limit " << c.bandLimit;
            EXPECT_EQ(level[1], Bank::mipLevel(other.freq, c.bandLimit)) << other.freq << " Hz, limit " << c.bandLimit;
        }
}

TEST(MipLevel, EachThresholdIsInclusive)
{
    constexpr double freq = 440.0;
    for (int j = 0; j <= 10; ++j) {
        const double atThreshold = freq * double(1024 >> j);
        EXPECT_EQ(Bank::mipLevel(freq, atThreshold), j);
        EXPECT_EQ(Bank::mipLevel(freq, std::nextafter(atThreshold, 0.0)), std::min(j + 1, 10));
        int level[2];
        vantik::mipLevelsOfPair(_mm_set1_pd(freq), atThreshold, level);
        EXPECT_EQ(level[1], j);
        vantik::mipLevelsOfPair(_mm_set1_pd(freq), std::nextafter(atThreshold, 0.0), level);
        EXPECT_EQ(level[0], std::min(j + 1, 10));
    }
}

// Any frequency strictly inside a level's span keeps that level, and the span reaches to within a
// hair of the level's true thresholds (so a slow sweep seldom leaves it).
TEST(MipLevel, ASpanKeepsItsLevelUpToItsEdges)
{
    for (const double limit : {0.5, 1.0, 19200.0, 22050.0 * 0.9, 86400.0, 1e7}) {
        for (int level = 0; level <= 10; ++level) {
            double lo = 0.0, hi = 0.0;
            vantik::mipLevelSpan(level, limit, lo, hi);
            const double edges[] = {std::nextafter(lo, kInf), std::nextafter(hi, 0.0), 0.5 * (lo + hi), lo * 1.0001};
            for (const double f : edges) {
                if (f > lo && f < hi && f < 1e300) {
                    EXPECT_EQ(Bank::mipLevel(f, limit), level) << f << " Hz, limit " << limit;
                }
            }
            const double scale = limit > 1.0 ? limit : 1.0;
            if (level > 0 && scale / std::ldexp(1.0, 11 - level) > 1.0) {  // a level some frequency above 1 Hz has
                EXPECT_NEAR(lo / (scale / std::ldexp(1.0, 11 - level)), 1.0, 1e-14) << level;
            }
            if (level < 10 && scale / std::ldexp(1.0, 10 - level) > 1.0) {
                EXPECT_NEAR(hi / (scale / std::ldexp(1.0, 10 - level)), 1.0, 1e-14) << level;
            }
        }
    }
}

// A level holding sample k = k, so reads show which samples they touched.
std::array<float, 2048> rampLevel()
{
    std::array<float, 2048> level{};
    for (int k = 0; k < 2048; ++k)
        level[std::size_t(k)] = float(k);
    return level;
}

TEST(ReadLevel, ReadsAndWrapsTheRightSamples)
{
    const auto ramp = rampLevel();
    struct Case {
        double phase;
        bool cubic;
        float expected;
    };
    const Case cases[] = {
        {0.25, false, 512.0f},
        {0.25, true, 512.0f},  // on a sample: exactly that sample
        {1.25, false, 512.0f},
        {-0.75, true, 512.0f},  // whole cycles do not matter
        {1e15 + 0.25, false, 512.0f},
        {10.5 / 2048, false, 10.5f},
        {10.5 / 2048, true, 10.5f},  // straight lines stay straight
        {0.0, true, 0.0f},
        {2047.5 / 2048, false, 1023.5f},  // the last sample blends with sample 0
        {-1e-20, false, 0.0f},
        {-1e-20, true, 0.0f},  // wraps to a full cycle: sample 0
        {kNan, false, 0.0f},
        {kNan, true, 0.0f},  // non-finite phases read sample 0
        {kInf, false, 0.0f},
        {-kInf, true, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bank::readLevel(ramp.data(), c.phase, c.cubic), c.expected)
            << "phase " << c.phase << " cubic " << c.cubic;
}

// On a smooth cycle the cubic read is near exact and the linear one within its
// known error bound; both hold across the wrap from the last sample to the first.
TEST(ReadLevel, InterpolatesASineWithinTheExpectedError)
{
    const double pi = std::acos(-1.0);
    std::array<float, 2048> sine{};
    for (int k = 0; k < 2048; ++k)
        sine[std::size_t(k)] = float(std::sin(2.0 * pi * k / 2048));
    struct Case {
        bool cubic;
        double tolerance;
    };
    const double step = 2.0 * pi / 2048;
    const Case cases[] = {{true, 3e-7}, {false, step * step / 8 + 2e-7}};
    for (const Case& c : cases) {
        double worst = 0.0;
        for (int i = 0; i < 5000; ++i) {
            const double phase = -2.0 + i * (4.0 / 4999) + (i % 2 ? 1e-9 : 0.0);
            const double expected = std::sin(2.0 * pi * phase);
            worst = std::max(worst, std::fabs(Bank::readLevel(sine.data(), phase, c.cubic) - expected));
        }
        for (double phase : {0.0, 0.9999, 0.99999999, 1e-8, 2047.3 / 2048, 0.7 / 2048})
            worst =
                std::max(worst, std::fabs(Bank::readLevel(sine.data(), phase, c.cubic) - std::sin(2.0 * pi * phase)));
        EXPECT_LT(worst, c.tolerance) << "cubic " << c.cubic;
    }
}

}  // namespace
