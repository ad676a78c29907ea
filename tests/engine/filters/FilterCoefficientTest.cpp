// Coefficients of both filter kinds and the rule that limits how often they are recomputed.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/filters/CoefficientUpdate.h"
#include "engine/filters/FilterResponse.h"
#include "engine/filters/Ladder.h"
#include "engine/filters/Svf.h"

namespace vantik {
namespace {

// Used to rebuild the expected warped frequency g = tan(π × cutoff / rate).
constexpr double kPi = 3.141592653589793;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Types 0 to 2 give the SVF in low, band and high pass, and 3 to 5 give the ladder in the same
// order. Any other type, negative included, falls back to the low-pass SVF.
TEST(FilterChoice, TypesMapToResponseAndKind)
{
    struct Case {
        int type;
        FilterResponse response;
        bool ladder;
    };
    const Case cases[] = {
        {0, FilterResponse::LowPass, false}, {1, FilterResponse::BandPass, false}, {2, FilterResponse::HighPass, false},
        {3, FilterResponse::LowPass, true},  {4, FilterResponse::BandPass, true},  {5, FilterResponse::HighPass, true},
        {6, FilterResponse::LowPass, false}, {-1, FilterResponse::LowPass, false}, {99, FilterResponse::LowPass, false},
    };
    for (const Case& c : cases) {
        const FilterChoice f = filterChoice(c.type);
        EXPECT_EQ(f.response, c.response) << "type " << c.type;
        EXPECT_EQ(f.ladder, c.ladder) << "type " << c.type;
    }
}

// Cutoff is clamped to [5 Hz, 0.45 × rate] and resonance to [0, 1], and q = 0.707 × 30^resonance.
// For example 0.5 gives 0.707 × √30, and 30000 Hz at 48 kHz is held to 21600.
TEST(FilterCoefficients, SvfClampsCutoffAndResonance)
{
    struct Case {
        double cutoff, resonance, sampleRate, usedCutoff, q;
    };
    const Case cases[] = {
        {3.0, 0.0, 48000.0, 5.0, 0.707},          // below the lowest cutoff
        {30000.0, 0.0, 48000.0, 21600.0, 0.707},  // above 0.45 x rate
        {1000.0, 1.0, 48000.0, 1000.0, 0.707 * 30.0},
        {1000.0, 1.5, 48000.0, 1000.0, 0.707 * 30.0},  // resonance above 1 computes as 1
        {1000.0, -0.5, 48000.0, 1000.0, 0.707},
        {1000.0, 0.5, 96000.0, 1000.0, 0.707 * std::sqrt(30.0)},
        {kNaN, kNaN, 48000.0, 5.0, 0.707},  // not a number: lowest cutoff, no resonance
        {8.0, 0.0, 10.0, 4.5, 0.707},       // the upper bound wins below 5 Hz
    };
    for (const Case& c : cases) {
        Svf svf;
        svf.update(c.cutoff, c.resonance, c.sampleRate);
        // The expected coefficients are k = 1/q, a1 = 1 / (1 + g(g + k)), a2 = g × a1 and a3 = g ×
        // a2.
        const double g = std::tan(kPi * c.usedCutoff / c.sampleRate);
        EXPECT_NEAR(svf.k, 1.0 / c.q, 1e-12) << c.cutoff << " " << c.resonance;
        EXPECT_NEAR(svf.a1, 1.0 / (1.0 + g * (g + svf.k)), 1e-12) << c.cutoff;
        EXPECT_NEAR(svf.a2 / svf.a1, g, 1e-12) << c.cutoff;
        EXPECT_NEAR(svf.a3 / svf.a2, g, 1e-12) << c.cutoff;
        // The float copies must be exact casts of the double coefficients.
        EXPECT_EQ(svf.a1f, static_cast<float>(svf.a1));
        EXPECT_EQ(svf.a3f, static_cast<float>(svf.a3));
    }
}

TEST(FilterCoefficients, LadderFeedbackAndStageGain)
{
    struct Case {
        double cutoff, resonance, usedCutoff, feedback;
    };
    // Feedback is 3.92 × resonance clamped to [0, 1], so 0.5 gives 1.96, and 2.0 and −1.0 give
    // 3.92 and 0.
    const Case cases[] = {
        {3.0, 0.0, 5.0, 0.0},        {30000.0, 1.0, 21600.0, 3.92}, {1000.0, 0.5, 1000.0, 1.96},
        {1000.0, 2.0, 1000.0, 3.92}, {1000.0, -1.0, 1000.0, 0.0},
    };
    for (const Case& c : cases) {
        Ladder ladder;
        // A zero input sample is enough to make the ladder compute its coefficients.
        ladder.process(0.0f, c.cutoff, c.resonance, 48000.0, FilterResponse::LowPass);
        const double g = std::tan(kPi * c.usedCutoff / 48000.0);
        EXPECT_NEAR(ladder.G, g / (1.0 + g), 1e-12) << c.cutoff;
        EXPECT_NEAR(ladder.k, c.feedback, 1e-12) << c.resonance;
        // The fourth power is stored precomputed next to G.
        EXPECT_NEAR(ladder.G4, std::pow(ladder.G, 4), 1e-15);
        EXPECT_NEAR(ladder.oneMinusG, 1.0 - ladder.G, 1e-15);
    }
}

// The calls (1-based) on which a filter computed its coefficients for a sequence of cutoffs.
template <class Filter>
std::vector<int> computingCalls(const std::vector<double>& cutoffs)
{
    Filter filter;
    std::vector<int> calls;
    for (std::size_t i = 0; i < cutoffs.size(); ++i) {
        const double before = filter.lastCutoff;
        if constexpr (std::is_same_v<Filter, Svf>)
            filter.update(cutoffs[i], 0.3, 48000.0);
        else
            filter.process(0.1f, cutoffs[i], 0.3, 48000.0, FilterResponse::LowPass);
        // A computation shows up as a change of lastCutoff; every cutoff in these sequences
        // differs from the default, so the first call always counts.
        if (filter.lastCutoff != before)
            calls.push_back(static_cast<int>(i) + 1);
        // The skip counter never climbs past the limit.
        EXPECT_LE(filter.skipCount, kCoefficientSkipCalls);
    }
    return calls;
}

std::vector<double> sweep(int n)  // a cutoff that moves on every call
{
    std::vector<double> c;
    for (int i = 0; i < n; ++i)
        c.push_back(500.0 + i);
    return c;
}

std::vector<double> holdThenMove(int hold, int moves)
{
    std::vector<double> c(hold, 700.0);
    for (int i = 0; i < moves; ++i)
        c.push_back(900.0 + i);
    return c;
}

template <class Filter>
void checkSkipRule()
{
    struct Case {
        const char* what;
        std::vector<double> cutoffs;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"moving every call", sweep(40), {1, 18, 35}},
        {"never moving", std::vector<double>(50, 700.0), {1}},
        // After 20 unchanged calls a change still waits 16 calls, as the skip count was never reset.
        {"held, then moving", holdThenMove(20, 20), {1, 37}},
        {"moving, then held at a new value",
         [] {
             auto c = sweep(3);
             c.resize(30, 1234.0);
             return c;
         }(),
         {1, 18}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(computingCalls<Filter>(c.cutoffs), c.expected) << c.what;
}

TEST(CoefficientSkipRule, Svf) { checkSkipRule<Svf>(); }
TEST(CoefficientSkipRule, Ladder) { checkSkipRule<Ladder>(); }

TEST(CoefficientSkipRule, ResonanceAndRateCountAsChanges)
{
    Svf svf;
    svf.update(1000.0, 0.1, 48000.0);
    svf.update(1000.0, 0.2, 48000.0);
    // A changed resonance counts toward the limit but is not applied, so lastResonance stays 0.1.
    EXPECT_EQ(svf.skipCount, 1);
    svf.update(1000.0, 0.2, 96000.0);
    EXPECT_EQ(svf.skipCount, 2);
    EXPECT_EQ(svf.lastResonance, 0.1);
}

TEST(CoefficientSkipRule, ResetForcesAComputation)
{
    Svf svf;
    svf.update(1000.0, 0.1, 48000.0);
    svf.update(2000.0, 0.1, 48000.0);  // skipped
    EXPECT_EQ(svf.lastCutoff, 1000.0);
    // reset makes the next update compute at once and clears the skip count.
    svf.reset();
    svf.update(2000.0, 0.1, 48000.0);
    EXPECT_EQ(svf.lastCutoff, 2000.0);
    EXPECT_EQ(svf.skipCount, 0);
}

}  // namespace
}  // namespace vantik
