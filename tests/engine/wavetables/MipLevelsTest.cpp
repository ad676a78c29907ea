/*
 * Checks buildMipLevels, which turns one sampled cycle into a frame of band-limited levels through
 * a CycleTransform. Each level must hold the cycle's harmonics up to that level's limit, without
 * the mean or the Nyquist bin, scaled by one gain that brings level 0's peak to 0.9. levelsOf
 * builds a frame from a closed-form wave. Each case states what level 0 keeps, which fixes the
 * gain, and what the chosen level must hold.
 */
#include "engine/wavetables/MipLevels.h"

#include "engine/wavetables/Bank.h"
#include "engine/wavetables/CycleTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace vantik::wt;

constexpr int kN = kCycleSamples;

using Wave = double (*)(double x);  // x: phase in radians

// The frame is filled with -7 first, so any sample that buildMipLevels leaves unwritten fails the
// comparisons.
std::vector<float> levelsOf(Wave cycleWave)
{
    const double pi = std::acos(-1.0);
    std::vector<double> cycle(kN);
    for (int k = 0; k < kN; ++k)
        cycle[std::size_t(k)] = cycleWave(2.0 * pi * k / kN);
    CycleTransform transform;
    std::vector<float> frame(kFrameSamples, -7.0f);
    buildMipLevels(cycle.data(), transform, frame.data());
    return frame;
}

// What each level keeps of a cycle: its harmonics up to the level's limit, no
// mean, no Nyquist bin, all scaled by the gain that brings level 0 to 0.9.
TEST(MipLevels, LevelsKeepTheHarmonicsUpToTheirLimit)
{
    struct Case {
        const char* name;
        Wave cycle;
        Wave level0;  // what level 0 keeps; sets the frame's gain
        int level;
        Wave expected;
    };
    // cos(1024 x) sampled at 2048 points alternates between +0.25 and -0.25. This is the Nyquist
    // bin, which level 0 drops even though it keeps the 1023 harmonics below it.
    const Case cases[] = {
        {"offset is removed", [](double x) { return 0.4 + std::sin(x); }, [](double x) { return std::sin(x); }, 0,
         [](double x) { return std::sin(x); }},
        {"offset is removed at the top level too", [](double x) { return -2.0 + std::sin(x); },
         [](double x) { return std::sin(x); }, 10, [](double x) { return std::sin(x); }},
        {"Nyquist is dropped at level 0", [](double x) { return std::sin(x) + 0.25 * std::cos(1024 * x); },
         [](double x) { return std::sin(x); }, 0, [](double x) { return std::sin(x); }},
        {"harmonic 512 stays at level 1", [](double x) { return std::sin(x) + 0.5 * std::cos(512 * x); },
         [](double x) { return std::sin(x) + 0.5 * std::cos(512 * x); }, 1,
         [](double x) { return std::sin(x) + 0.5 * std::cos(512 * x); }},
        {"harmonic 512 goes at level 2", [](double x) { return std::sin(x) + 0.5 * std::cos(512 * x); },
         [](double x) { return std::sin(x) + 0.5 * std::cos(512 * x); }, 2, [](double x) { return std::sin(x); }},
        {"level 10 keeps amplitude and phase of the fundamental",
         [](double x) { return 0.3 + 0.6 * std::cos(x - 0.4) + 0.5 * std::sin(3 * x); },
         [](double x) { return 0.6 * std::cos(x - 0.4) + 0.5 * std::sin(3 * x); }, 10,
         [](double x) { return 0.6 * std::cos(x - 0.4); }},
        {"level 9 keeps two harmonics",
         [](double x) { return std::sin(x) + 0.5 * std::sin(2 * x) + 0.3 * std::sin(3 * x); },
         [](double x) { return std::sin(x) + 0.5 * std::sin(2 * x) + 0.3 * std::sin(3 * x); }, 9,
         [](double x) { return std::sin(x) + 0.5 * std::sin(2 * x); }},
    };
    const double pi = std::acos(-1.0);
    for (const Case& c : cases) {
        const std::vector<float> frame = levelsOf(c.cycle);
        double peak = 0.0;
        for (int k = 0; k < kN; ++k)
            peak = std::max(peak, std::fabs(c.level0(2.0 * pi * k / kN)));
        // The gain comes from what level 0 keeps, not from the raw cycle, so a removed offset or
        // Nyquist component does not count toward the peak; for 0.4 + sin x the gain is 0.9.
        const double gain = 0.9 / peak;
        const float* level = frame.data() + std::size_t(c.level) * kN;
        for (int k = 0; k < kN; ++k)
            ASSERT_NEAR(level[k], gain * c.expected(2.0 * pi * k / kN), 1e-6) << c.name << ", sample " << k;
    }
}

TEST(MipLevels, SilentCycleGivesSilentLevels)
{
    // An all-zero cycle must give exact zeros at every level.
    const std::vector<float> frame = levelsOf([](double) { return 0.0; });
    for (float v : frame)
        ASSERT_EQ(v, 0.0f);
    // An offset-only cycle has nothing left once the mean is removed, and its levels must stay
    // finite and near zero rather than blow up through the gain.
    const std::vector<float> offsetOnly = levelsOf([](double) { return 5.0; });
    for (float v : offsetOnly)
        ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 1e-6f);
}

}  // namespace
