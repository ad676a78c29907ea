/*
 * Checks the sine-sum routines that turn per-harmonic amplitudes into one cycle. The fast
 * sumHarmonics and sumHarmonicsBaseline must match sumHarmonicsReference bit for bit on edge-case
 * spectra. The fast sum must also track a directly evaluated sine sum, let a NaN amplitude reach
 * the output, and overwrite its output rather than add to it.
 */
#include "engine/wavetables/HarmonicSum.h"

#include "engine/wavetables/Bank.h"
#include "engine/wavetables/Generators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {

using namespace vantik::wt;

constexpr int kN = kCycleSamples;

// Builds an amplitude table whose entry 0, the mean, stays zero and whose harmonics 1 to
// kHarmonicSlots - 1 come from amp.
std::vector<double> amplitudes(const std::function<double(int)>& amp)
{
    std::vector<double> a(kHarmonicSlots, 0.0);
    for (int h = 1; h < kHarmonicSlots; ++h)
        a[std::size_t(h)] = amp(h);
    return a;
}

// Amplitudes as a generator writes them for one frame, so that real shapes are tested alongside
// synthetic ones.
std::vector<double> fromGenerator(Generator g, int frame)
{
    std::vector<double> a(kHarmonicSlots, 0.0);
    g(frame, a.data(), kHarmonicSlots);
    return a;
}

// The wide and narrow fast paths must give the plain loop's bits exactly:
// the bank's contents must not depend on the processor that builds them.
TEST(HarmonicSum, FastPathsMatchThePlainLoopBitForBit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> amps;
    };
    const Case cases[] = {
        {"dense 1/h", amplitudes([](int h) { return 1.0 / h; })},
        {"alternating signs", amplitudes([](int h) { return (h % 2 ? 1.0 : -1.0) / (h * h); })},
        {"every 7th", amplitudes([](int h) { return h % 7 == 1 ? 0.5 : 0.0; })},
        {"5 live (partial vector)", amplitudes([](int h) { return h <= 5 ? 1.0 / h : 0.0; })},
        {"17 live (one past a block)", amplitudes([](int h) { return h <= 17 ? 1.0 : 0.0; })},
        {"only the top harmonic", amplitudes([](int h) { return h == 1023 ? 1.0 : 0.0; })},
        {"nothing", amplitudes([](int) { return 0.0; })},
        {"tiny and huge", amplitudes([](int h) { return h % 2 ? 1e-300 : 1e300; })},
        {"one NaN", amplitudes([&](int h) { return h == 40 ? nan : 1.0 / h; })},
        {"hashed shape", fromGenerator(wavetableGenerator(22), 3)},
        {"formant shape", fromGenerator(wavetableGenerator(1), 9)},
    };
    for (const Case& c : cases) {
        // Every output starts at -1, so any sample a routine fails to write shows up in the
        // comparison.
        std::vector<double> expected(kN, -1.0), fast(kN, -1.0), baseline(kN, -1.0);
        sumHarmonicsReference(c.amps.data(), kHarmonicSlots, expected.data(), kN);
        sumHarmonics(c.amps.data(), kHarmonicSlots, fast.data(), kN);
        sumHarmonicsBaseline(c.amps.data(), kHarmonicSlots, baseline.data(), kN);
        // memcmp compares bit patterns, so signed zeros and NaN results must match as well.
        EXPECT_EQ(std::memcmp(expected.data(), fast.data(), kN * sizeof(double)), 0) << c.name;
        EXPECT_EQ(std::memcmp(expected.data(), baseline.data(), kN * sizeof(double)), 0) << c.name;
    }
}

TEST(HarmonicSum, RotationFollowsTheSineSumClosely)
{
    // Every third harmonic is zero, so terms with zero amplitude are part of the check.
    const auto amps = amplitudes([](int h) { return h % 3 == 0 ? 0.0 : 1.0 / h; });
    std::vector<double> cycle(kN);
    sumHarmonics(amps.data(), kHarmonicSlots, cycle.data(), kN);
    const double pi = std::acos(-1.0);
    double worst = 0.0;
    // Only every 7th sample is checked, to keep the direct O(kN * harmonics) sum quick.
    for (int k = 0; k < kN; k += 7) {
        double direct = 0.0;
        for (int h = 1; h < kHarmonicSlots; ++h)
            direct += amps[std::size_t(h)] * std::sin(2.0 * pi * double(h) * k / kN);
        worst = std::max(worst, std::fabs(direct - cycle[std::size_t(k)]));
    }
    EXPECT_LT(worst, 1e-10);
}

TEST(HarmonicSum, NanAmplitudeIsSummedNotSkipped)
{
    auto amps = amplitudes([](int h) { return h == 2 ? 1.0 : 0.0; });
    // Harmonic 5 would be left out by a sum that skips entries by their value, so a NaN here shows
    // whether every slot is added.
    amps[5] = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> cycle(kN);
    sumHarmonics(amps.data(), kHarmonicSlots, cycle.data(), kN);
    // NaN times any sine value, zero included, is NaN, so any sample shows the result.
    EXPECT_TRUE(std::isnan(cycle[100]));
}

TEST(HarmonicSum, OverwritesTheCycle)
{
    const auto amps = amplitudes([](int) { return 0.0; });
    // The cycle is prefilled with 3.0, so an all-zero spectrum must leave exact zeros rather than
    // the old contents.
    std::vector<double> cycle(kN, 3.0);
    sumHarmonics(amps.data(), kHarmonicSlots, cycle.data(), kN);
    for (double v : cycle)
        ASSERT_EQ(v, 0.0);
}

}  // namespace
