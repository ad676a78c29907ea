/*
 * Tests two patch migrations and the helpers they use. renumberWavetableShapes is checked on one
 * patch that holds every case, one per oscillator: wavetable shape 19 becomes an Analog Saw,
 * higher wavetable shapes move down by one, and everything else stays. foldLegacyEq is checked
 * case by case: each legacy band's gain is added into the graphic band nearest its frequency on a
 * log scale, the result is clamped to ±12 dB, and the three legacy gains are zeroed. The tie rule
 * of nearestBandOnLogScale and the twelve band centres are checked directly.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "PatchTextTestSupport.h"
#include "patch/GraphicEq.h"
#include "patch/Migrations.h"

namespace vantik {
namespace {

TEST(RenumberWavetableShapes, MovesWavetablesAfterTheRemovedOneAndLeavesOtherTypes)
{
    struct Case {
        int type, shape;
        int expectedType, expectedShape;
    };
    // Shape 19 becomes Analog Saw and shapes 20 to 26 shift down by one. Shape 18 and below,
    // negative shapes, and non-wavetable types stay as they are.
    const Case cases[] = {
        {OscType::Wavetable, 19, OscType::Analog, AnalogShape::Saw},
        {OscType::Wavetable, 20, OscType::Wavetable, 19},
        {OscType::Wavetable, 25, OscType::Wavetable, 24},
        {OscType::Wavetable, 26, OscType::Wavetable, 25},
        {OscType::Wavetable, 18, OscType::Wavetable, 18},
        {OscType::Wavetable, 0, OscType::Wavetable, 0},
        {OscType::Wavetable, -3, OscType::Wavetable, -3},
        {OscType::Analog, 5, OscType::Analog, 5},
        {OscType::Analog, 19, OscType::Analog, 19},
        {OscType::Noise, 25, OscType::Noise, 25},
        {OscType::Fm, 20, OscType::Fm, 20},
        {7, 19, 7, 19},  // a type outside the set is no wavetable
    };
    // Each case needs its own oscillator, so there can be no more cases than oscillators.
    static_assert(std::size(cases) <= kOscCount);

    // Every case in one patch, one oscillator each, so that each oscillator is seen to be migrated on its own.
    Patch patch = test::everyFieldChanged(5);
    // Oscillators without a case are set to Analog, so none of them is a wavetable the migration
    // would change.
    for (OscSettings& osc : patch.osc)
        osc.type = OscType::Analog;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        patch.osc[i].type = cases[i].type;
        patch.osc[i].shape = cases[i].shape;
    }
    Patch expected = patch;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        expected.osc[i].type = cases[i].expectedType;
        expected.osc[i].shape = cases[i].expectedShape;
    }
    renumberWavetableShapes(patch);
    // An empty difference string means the two patches match field for field.
    EXPECT_EQ(test::patchDifference(expected, patch), "");
}

TEST(FoldLegacyEq, AddsEachBandIntoTheNearestGraphicBand)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Band {
        float gainDb, hz;
    };
    struct Case {
        const char* what;
        Band low, mid, high;
        std::array<float, kGraphicEqBands> before;
        std::array<float, kGraphicEqBands> after;
    };
    //                                       31  63 125 250 500  1k  2k  4k  6k  8k 12k 16k
    const Case cases[] = {
        {"the Init frequencies", {1, 140}, {2, 1200}, {3, 6500}, {}, {0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 0}},
        {"low +6 dB at 140 Hz", {6, 140}, {0, 1200}, {0, 6500}, {}, {0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a gain limited to 12 dB", {0, 140}, {20, 1200}, {0, 6500}, {}, {0, 0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0}},
        {"a cut limited to -12 dB", {-30, 400}, {0, 1200}, {0, 6500}, {}, {0, 0, 0, 0, -12, 0, 0, 0, 0, 0, 0, 0}},
        {"two bands into one, the sum limited",
         {8, 250},
         {8, 250},
         {0, 6500},
         {},
         {0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"added to what the band holds",
         {5, 140},
         {-5, 1000},
         {0, 6500},
         {0, 0, 10, 0, 0, -10, 0, 0, 0, 0, 4, 0},
         {0, 0, 12, 0, 0, -12, 0, 0, 0, 0, 4, 0}},
        {"under 0.05 dB is not folded", {0.04f, 140}, {-0.049f, 1200}, {0, 6500}, {}, {}},
        {"0.05 dB is folded",
         {0.05f, 140},
         {-0.05f, 1200},
         {0, 6500},
         {},
         {0, 0, 0.05f, 0, 0, -0.05f, 0, 0, 0, 0, 0, 0}},
        {"400 Hz, 10 kHz and the mean of 6 and 8 kHz",
         {1, 400},
         {2, 10000},
         {3, 6928},
         {},
         {0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 2, 0}},
        {"the outermost bands", {1, 20}, {2, 30000}, {0, 6500}, {}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
        {"frequencies at or below 1 Hz count as 1 Hz",
         {1, 0},
         {2, -50},
         {3, kNaN},
         {},
         {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"gains that are not finite are not folded", {kNaN, 140}, {kInf, 1200}, {-kInf, 6500}, {}, {}},
    };
    // Worked example, first case: 140 Hz is nearest 125 Hz (index 2), 1200 Hz is nearest 1 kHz
    // (index 5), and 6500 Hz is nearest 6 kHz (index 8). In another case, 6928 Hz lies just below
    // the geometric mean of 6000 and 8000 (about 6928.2), so it goes to 6 kHz.
    for (const Case& c : cases) {
        // Each case starts from a fresh patch, so gains folded in one case never carry into the
        // next.
        Patch patch = test::everyFieldChanged(6);
        patch.eq.low = c.low.gainDb;
        // Frequencies of 0, -50 and NaN all count as 1 Hz and land in the 31 Hz band, so 1 + 2 + 3
        // = 6 there.
        patch.eq.lowF = c.low.hz;
        patch.eq.mid = c.mid.gainDb;
        patch.eq.midF = c.mid.hz;
        patch.eq.high = c.high.gainDb;
        patch.eq.highF = c.high.hz;
        // before seeds the existing graphic gains and folding adds onto them. For example, 10 + 5
        // at 125 Hz clamps to 12, while the untouched 4 at 12 kHz stays.
        std::copy(c.before.begin(), c.before.end(), patch.eq.g);
        // The expected patch differs from the input only in the three legacy gains and the twelve
        // graphic gains.
        Patch expected = patch;
        expected.eq.low = expected.eq.mid = expected.eq.high = 0.0f;  // the frequencies stay
        std::copy(c.after.begin(), c.after.end(), expected.eq.g);

        foldLegacyEq(patch);
        EXPECT_EQ(test::patchDifference(expected, patch), "") << c.what;
    }
}

TEST(FoldLegacyEq, EqualDistancesGoToTheLowerBand)
{
    struct Case {
        const char* what;
        float hz;
        std::array<float, 3> centres;
        bool tieBetweenTheFirstTwo;  // checked below, so that the case shows what it claims
        int band;
    };
    const Case cases[] = {
        {"an octave from two centres", 200.0f, {100.0f, 400.0f, 3000.0f}, true, 0},
        {"two equal centres", 900.0f, {31.0f, 1000.0f, 1000.0f}, false, 1},
        {"every distance infinite", std::numeric_limits<float>::infinity(), {100.0f, 200.0f, 400.0f}, false, 0},
        {"the nearer of two", 310.0f, {100.0f, 400.0f, 3000.0f}, false, 1},
    };
    for (const Case& c : cases) {
        if (c.tieBetweenTheFirstTwo) {
            // The tie is asserted in float before the expectation. If the two log distances
            // rounded unequally, the case would not test a tie at all.
            ASSERT_EQ(std::fabs(std::log(c.hz / c.centres[0])), std::fabs(std::log(c.hz / c.centres[1]))) << c.what;
        }
        // Equal distances pick the lower index. 200 Hz is one octave from both 100 and 400 and
        // gets 0; of two equal 1000 Hz centres the first wins; an infinite frequency is equally
        // far from every centre and gets 0.
        EXPECT_EQ(nearestBandOnLogScale(c.hz, c.centres), c.band) << c.what;
    }
}

TEST(GraphicEqFrequencies, AreTheTwelveBandCentres)
{
    const std::array<float, kGraphicEqBands> expected{31,   63,   125,  250,  500,   1000,
                                                      2000, 4000, 6000, 8000, 12000, 16000};
    // The whole array is compared, so both the order and the values of the centres matter.
    EXPECT_EQ(graphicEqFrequencies, expected);
}

}  // namespace
}  // namespace vantik
