/*
 * Compares the AVX2 render kernels with the scalar render of the same RenderEntry lists: whole
 * chunks, single samples, and the eight- and four-lane group kernels called directly. Each test
 * copies a list so that the scalar and wide renders advance their own phases through the entries'
 * phase pointers. It then compares output samples, per-oscillator peaks or sums, and the final
 * phases. Linear reads must agree bit for bit lane by lane. Cubic reads may differ by
 * kCubicEpsilons ulp per unit of gain, and chunk outputs may differ by the rounding that a
 * different summation order brings. Further tests cover how oscillator peaks are defined, real
 * voice lists built over the wavetable bank, empty or negative counts, and the process-wide enable
 * switch.
 */
#include "engine/kernels/WideKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "RenderListRig.h"
#include "engine/kernels/CpuFeatures.h"
#include "engine/voices/Voice.h"
#include "engine/kernels/WideLaneKernels.h"
#include "engine/wavetables/Bank.h"
#include "patch/Patch.h"

namespace vantik {
namespace {

using rig::makeList;
using rig::OscAssignment;
using rig::Phases;
using rig::sameBits;
using rig::TestList;

// Infinite and NaN values feed the non-finite phase and increment cases below.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Largest difference between a cubic lane and the scalar cubic read, as a multiple of FLT_EPSILON
// times the lane's gain (the frames hold samples up to 1 in magnitude).
constexpr float kCubicEpsilons = 8.0f;

// Guards the tests that call the group kernels directly. GTEST_SKIP returns from the test body, so
// the kernels are never called on a processor without AVX2.
#define SKIP_WITHOUT_AVX2()                                                                                            \
    if (!hasAvx2())                                                                                                    \
    GTEST_SKIP() << "the processor has no AVX2"

// One entry's contribution to one sample, exactly as renderEntryScalar adds it: an accumulator of
// -0 takes any addend unchanged.
struct Contribution {
    // The left and right addends of one entry for one sample.
    float left, right;
};

// Each call also moves the entry's phase on by one sample, which is why callers use copies such as
// probe or scalar that nothing else renders.
Contribution scalarContribution(const RenderEntry& e, bool cubic)
{
    // -0 + x is x for every x, +0 included, so the result is exactly the entry's addend with no
    // rounding from a starting value.
    float left = -0.0f, right = -0.0f;
    // Per-oscillator scratch sums that the signature requires. They are thrown away.
    float oscL[kRenderOscillators] = {}, oscR[kRenderOscillators] = {};
    renderEntryScalar(e, cubic, left, right, oscL, oscR);
    return {left, right};
}

// The scalar render of a list over n samples, with per-sample magnitudes for the error bounds.
struct ScalarChunk {
    // The scalar render's own copy of the list, so its final phases can be compared with the wide
    // copy's.
    TestList list;
    std::vector<float> outL, outR;
    std::vector<float> magnitudeL, magnitudeR;  // sum of |contribution| per sample
    // Per-oscillator peaks after the scalar render, starting from seedPeaks.
    float peakL[kRenderOscillators], peakR[kRenderOscillators];
};

// Peaks start at values the render must only raise: 0 for most, 0.25 for a few, -1 where a
// render must not write at all (oscillators without entries keep theirs).
void seedPeaks(float* peakL, float* peakR)
{
    // For example, oscillator 3 starts at 0.25, oscillator 5 at 0 and oscillator 25 at -1.
    // Oscillator 24 starts at 0.25, because the o % 7 test is made first.
    for (int o = 0; o < kRenderOscillators; ++o)
        peakL[o] = peakR[o] = o % 7 == 3 ? 0.25f : (o >= 24 ? -1.0f : 0.0f);
}

// First walks a probe copy sample by sample to sum each sample's contribution magnitudes in list
// order. Then it renders r.list, which still starts from the original phases because only the
// probe moved.
ScalarChunk renderScalar(const TestList& list, int n, bool cubic)
{
    // Four zero-filled vectors of n samples. The peak arrays are filled right after by seedPeaks.
    ScalarChunk r{list, std::vector<float>(n), std::vector<float>(n), std::vector<float>(n), std::vector<float>(n), {},
                  {}};
    seedPeaks(r.peakL, r.peakR);
    TestList probe = list;
    for (int s = 0; s < n; ++s)
        for (const RenderEntry& e : probe.entries) {
            const Contribution c = scalarContribution(e, cubic);
            r.magnitudeL[s] += std::fabs(c.left);
            r.magnitudeR[s] += std::fabs(c.right);
        }
    renderEntriesScalar(r.list.data(), r.list.count(), n, cubic, r.outL.data(), r.outR.data(), r.peakL, r.peakR);
    return r;
}

// Each entry's larger gain magnitude bounds its cubic read error once scaled, so the sum bounds
// the error over the whole list.
float sumOfGains(const TestList& list)
{
    float sum = 0.0f;
    for (const RenderEntry& e : list.entries)
        sum += std::max(std::fabs(e.gainL), std::fabs(e.gainR));
    return sum;
}

// Allowed distance of the wide chunk output from the scalar one: the two summation orders each
// stay within count * FLT_EPSILON / 2 of the exact sum of the contributions; cubic lanes add
// their own read differences.
float outputTolerance(const TestList& list, float magnitude, bool cubic)
{
    // For example, 8 entries over a magnitude of 2 allow 16 * FLT_EPSILON, about 1.9e-6.
    float tolerance = list.count() * FLT_EPSILON * magnitude;
    if (cubic)
        tolerance += kCubicEpsilons * FLT_EPSILON * sumOfGains(list) * 1.01f;
    // FLT_MIN keeps the bound above zero when every contribution to a sample is zero.
    return tolerance + FLT_MIN;
}

// Bitwise comparison: NaN phases from wild lists count as equal, while 0 and -0 count as
// different.
void expectSamePhases(const TestList& a, const TestList& b)
{
    for (int k = 0; k < a.count(); ++k)
        EXPECT_TRUE(sameBits(a.phases[k], b.phases[k]))
            << "entry " << k << ": " << a.phases[k] << " vs " << b.phases[k];
}

// Lists of every group size and mixture the dispatch distinguishes.
const char* const kLayouts[] = {
    "a",
    "aa",
    "aaa",
    "aaaa",
    "aaaaa",
    "aaaaaa",
    "aaaaaaa",
    "aaaaaaaa",
    "aaaaaaaaa",
    "aaaaaaaaaaaaaaaa",
    "aaaabbbbbbbbz",
    "aaccccaadbbbbbbbbbn",
    "zzzzzzzzzzzz",
    "anaaaa",
    "abababab",
};

// Every layout is run in six modes (linear or cubic, stacked or one oscillator per entry, audio or
// wild phases) over spans of 1, 5, 32 and 45 samples, each against its own scalar reference.
TEST(WideKernels, ChunksOfEveryListMatchTheScalarRender)
{
    struct Mode {
        bool cubic;
        OscAssignment osc;
        Phases phases;
    };
    const Mode modes[] = {
        {false, OscAssignment::PerRun, Phases::Audio},  {false, OscAssignment::PerRun, Phases::Wild},
        {false, OscAssignment::PerEntry, Phases::Wild}, {true, OscAssignment::PerRun, Phases::Audio},
        {true, OscAssignment::PerRun, Phases::Wild},    {true, OscAssignment::PerEntry, Phases::Wild},
    };
    const int spans[] = {1, 5, 32, 45};
    for (const char* layout : kLayouts)
        for (const Mode& mode : modes)
            for (int n : spans) {
                SCOPED_TRACE(::testing::Message() << layout << (mode.cubic ? " cubic" : " linear")
                                                  << (mode.osc == OscAssignment::PerRun ? " stacks" : " one per osc")
                                                  << (mode.phases == Phases::Wild ? " wild phases" : "") << " n " << n);
                // The seed depends on n, so each span gets different gains, increments and phases.
                const TestList list = makeList(layout, 11 + n, mode.osc, mode.phases);
                const ScalarChunk ref = renderScalar(list, n, mode.cubic);

                TestList wide = list;
                std::vector<float> outL(n), outR(n);
                float peakL[kRenderOscillators], peakR[kRenderOscillators];
                seedPeaks(peakL, peakR);
                // The wide render runs on its own copy, starting from the same seeded peaks as the
                // reference.
                renderEntriesWide(wide.data(), wide.count(), n, mode.cubic, outL.data(), outR.data(), peakL, peakR);

                // After n samples, the two copies' phases must agree bit for bit.
                expectSamePhases(wide, ref.list);
                for (int s = 0; s < n; ++s) {
                    EXPECT_NEAR(outL[s], ref.outL[s], outputTolerance(list, ref.magnitudeL[s], mode.cubic))
                        << "sample " << s;
                    EXPECT_NEAR(outR[s], ref.outR[s], outputTolerance(list, ref.magnitudeR[s], mode.cubic))
                        << "sample " << s;
                }
                // Each oscillator's sums are added in the scalar order, so linear peaks are exact.
                for (int o = 0; o < kRenderOscillators; ++o) {
                    // Cubic peaks get the cubic bound for a magnitude of 1. Linear peaks must
                    // match exactly, including the -1 of oscillators that no entry touches.
                    if (mode.cubic) {
                        EXPECT_NEAR(peakL[o], ref.peakL[o], outputTolerance(list, 1.0f, true)) << "oscillator " << o;
                        EXPECT_NEAR(peakR[o], ref.peakR[o], outputTolerance(list, 1.0f, true)) << "oscillator " << o;
                    } else {
                        EXPECT_TRUE(sameBits(peakL[o], ref.peakL[o])) << "oscillator " << o;
                        EXPECT_TRUE(sameBits(peakR[o], ref.peakR[o])) << "oscillator " << o;
                    }
                }
            }
}

// Runs twenty successive single-sample renders with the wide and scalar per-sample paths, so
// phases carry from one call to the next. In linear mode, the outputs and every per-oscillator sum
// must agree bitwise, which means the wide path adds in the scalar order.
TEST(WideKernels, SingleSamplesMatchTheScalarLoopIncludingOscillatorSums)
{
    for (const char* layout : kLayouts)
        for (bool cubic : {false, true})
            for (Phases phases : {Phases::Audio, Phases::Wild}) {
                SCOPED_TRACE(::testing::Message() << layout << (cubic ? " cubic" : " linear")
                                                  << (phases == Phases::Wild ? " wild phases" : ""));
                TestList scalar = makeList(layout, 5, OscAssignment::PerRun, phases);
                TestList wide = scalar;
                // One bound serves the outputs and every oscillator sum: 8 ulp times the list's
                // total gain, with a 1% margin.
                const float cubicTolerance = kCubicEpsilons * FLT_EPSILON * sumOfGains(scalar) * 1.01f;
                for (int s = 0; s < 20; ++s) {
                    // Non-zero starting values: the render adds to them.
                    float refL = 0.125f, refR = -0.5f, outL = 0.125f, outR = -0.5f;
                    float refSumL[kRenderOscillators], refSumR[kRenderOscillators];
                    float sumL[kRenderOscillators], sumR[kRenderOscillators];
                    // Starting sums cycle through 0, 0.0625 and 0.125 with o % 3, so a render that
                    // overwrote them instead of adding would fail.
                    for (int o = 0; o < kRenderOscillators; ++o)
                        refSumL[o] = refSumR[o] = sumL[o] = sumR[o] = 0.0625f * (o % 3);
                    renderEntriesScalarSample(scalar.data(), scalar.count(), cubic, refL, refR, refSumL, refSumR);
                    renderEntriesWideSample(wide.data(), wide.count(), cubic, outL, outR, sumL, sumR);

                    expectSamePhases(wide, scalar);
                    if (cubic) {
                        EXPECT_NEAR(outL, refL, cubicTolerance);
                        EXPECT_NEAR(outR, refR, cubicTolerance);
                        for (int o = 0; o < kRenderOscillators; ++o) {
                            EXPECT_NEAR(sumL[o], refSumL[o], cubicTolerance) << "oscillator " << o;
                            EXPECT_NEAR(sumR[o], refSumR[o], cubicTolerance) << "oscillator " << o;
                        }
                    } else {
                        EXPECT_TRUE(sameBits(outL, refL)) << "sample " << s << ": " << outL << " vs " << refL;
                        EXPECT_TRUE(sameBits(outR, refR)) << "sample " << s << ": " << outR << " vs " << refR;
                        for (int o = 0; o < kRenderOscillators; ++o) {
                            EXPECT_TRUE(sameBits(sumL[o], refSumL[o])) << "sample " << s << " oscillator " << o;
                            EXPECT_TRUE(sameBits(sumR[o], refSumR[o])) << "sample " << s << " oscillator " << o;
                        }
                    }
                }
            }
}

// Eight entries of one group with the given phases and increments.
TestList groupWith(const std::vector<double>& phases, const std::vector<double>& increments, bool fade)
{
    // "aaaaaaaa" gives eight entries that crossfade frames 0 and 1 at 0.5, while "zzzzzzzz" reads
    // frame 1 alone at crossfade 0. Each entry is its own oscillator, and both vectors need at
    // least eight values.
    TestList list = makeList(fade ? "aaaaaaaa" : "zzzzzzzz", 3, OscAssignment::PerEntry);
    for (int k = 0; k < 8; ++k) {
        list.phases[k] = phases[k];
        list.entries[k].increment = increments[k];
    }
    return list;
}

struct PhaseCase {
    const char* name;
    std::vector<double> phases, increments;
};

// The largest double below 1.0, the last phase still inside one cycle.
const double kJustBelowOne = std::nextafter(1.0, 0.0);
// Each row gives eight lane phases and increments. The rows run from ordinary phases through
// wraps, table ends, phases far outside one cycle and steps of whole cycles, to NaN and infinite
// values.
const PhaseCase kPhaseCases[] = {
    // From the second sample on, the kernels step phases like these without floors.
    {"within one cycle",
     {0.1, 0.9999, 0.5, 0.25, 0.0, 0.75, 0.3, 0.999},
     {0.0002, 0.3, 0.999, 0.01, 1e-9, kJustBelowOne, 0.0023, 0.0001}},
    {"brought into one cycle by the first step",
     {1.5, 2.25, 7.0, 0.5, 3.999, 1.0, 0.0, 12.75},
     {0.01, 0.5, 0.25, 0.0011, 0.002, 0.3, 0.004, 0.9}},
    {"table end and wrap",
     {0.9999, 0.99995, kJustBelowOne, -1e-20, 2047.5 / 2048, 0.0, -0.0, 0.5},
     {0.0002, 0.0002, 1e-9, 0.0, 0.0001, 0.0, 0.0, 0.01}},
    {"outside one cycle",
     {3.7, 1.0, 2.0, -0.25, -3.999, 7.5, 12345.678, -1e-300},
     {0.01, 0.013, 0.0, 0.02, 0.001, 0.2, 0.03, 0.004}},
    {"whole cycles per sample",
     {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8},
     {1.25, 2.5, 1000.3, 0.999999, 1.0, 3.0, 1e6 + 0.1, 0.75}},
    {"non-finite",
     {kNaN, kInf, -kInf, 0.3, 0.6, 1e300, -1e300, 0.25},
     {0.01, 0.01, 0.01, kNaN, kInf, 0.01, 0.01, -0.02}},
};

// Over 32 samples, each lane of the eight- and four-lane linear kernels must equal
// scalarContribution of the same entry, bit for bit, for every phase case, both with and without a
// crossfade.
TEST(WideKernels, LinearLanesMatchTheScalarEntryRenderBitForBit)
{
    SKIP_WITHOUT_AVX2();
    constexpr int n = 32;
    struct Kernel {
        const char* name;
        int lanes;
        // Takes the group's first entry, the sample count, and left and right outputs laid out
        // lane-major per sample.
        void (*render)(const RenderEntry*, int, float*, float*);
    };
    const Kernel kernels[] = {{"8 lanes", 8, renderGroup8Linear}, {"4 lanes", 4, renderGroup4Linear}};
    for (const Kernel& kernel : kernels)
        for (const PhaseCase& c : kPhaseCases)
            for (bool fade : {false, true}) {
                SCOPED_TRACE(::testing::Message() << kernel.name << ", " << c.name << (fade ? ", crossfade" : ""));
                TestList wide = groupWith(c.phases, c.increments, fade);
                TestList scalar = wide;
                std::vector<float> laneL(n * kernel.lanes), laneR(n * kernel.lanes);
                // Lane k of sample s lands at s * lanes + k.
                kernel.render(wide.data(), n, laneL.data(), laneR.data());
                for (int s = 0; s < n; ++s)
                    for (int k = 0; k < kernel.lanes; ++k) {
                        const Contribution ref = scalarContribution(scalar.entries[k], false);
                        // ASSERT ends the case at the first differing lane, before the scalar copy
                        // moves on.
                        ASSERT_TRUE(sameBits(laneL[s * kernel.lanes + k], ref.left)) << "sample " << s << " lane " << k;
                        ASSERT_TRUE(sameBits(laneR[s * kernel.lanes + k], ref.right))
                            << "sample " << s << " lane " << k;
                    }
                for (int k = 0; k < kernel.lanes; ++k)
                    EXPECT_TRUE(sameBits(wide.phases[k], scalar.phases[k])) << "lane " << k;
                // Entries past the four-lane kernel's width must keep the phases groupWith gave
                // them.
                for (int k = kernel.lanes; k < 8; ++k)
                    EXPECT_TRUE(sameBits(wide.phases[k], c.phases[k])) << "lane " << k << " is not the kernel's";
            }
}

// The four-lane cubic kernel must stay within kCubicEpsilons ulp per unit of gain of the scalar
// cubic read, over six phase cases, with and without a crossfade, for 16 seeds each.
TEST(WideKernels, CubicLanesStayWithinAFewUlpOfTheScalarRead)
{
    SKIP_WITHOUT_AVX2();
    constexpr int n = 32;
    float worst = 0.0f;
    for (const PhaseCase& c : kPhaseCases)
        for (bool fade : {false, true})
            for (int seed = 0; seed < 16; ++seed) {
                SCOPED_TRACE(::testing::Message() << c.name << (fade ? ", crossfade" : "") << ", seed " << seed);
                TestList wide = groupWith(c.phases, c.increments, fade);
                for (int k = 0; k < 4; ++k)  // spread the reads over the table
                    wide.phases[k] += seed * 0.0371;
                TestList scalar = wide;
                float laneL[n * 4], laneR[n * 4];
                renderGroup4Cubic(wide.data(), n, laneL, laneR);
                for (int s = 0; s < n; ++s)
                    for (int k = 0; k < 4; ++k) {
                        const RenderEntry& e = scalar.entries[k];
                        const Contribution ref = scalarContribution(e, true);
                        // A NaN scalar read must give NaN in the lane as well. A distance cannot
                        // be measured, so the sample is skipped.
                        if (std::isnan(ref.left)) {
                            EXPECT_TRUE(std::isnan(laneL[s * 4 + k]));
                            continue;
                        }
                        // For example, a difference of 2e-7 with a gain of 0.5 is 2e-7 / (1.19e-7
                        // * 0.5), about 3.4 ulp.
                        const float dl = std::fabs(laneL[s * 4 + k] - ref.left) / (FLT_EPSILON * std::fabs(e.gainL));
                        const float dr = std::fabs(laneR[s * 4 + k] - ref.right) / (FLT_EPSILON * std::fabs(e.gainR));
                        worst = std::max({worst, dl, dr});
                        ASSERT_LE(dl, kCubicEpsilons) << "sample " << s << " lane " << k;
                        ASSERT_LE(dr, kCubicEpsilons) << "sample " << s << " lane " << k;
                    }
                for (int k = 0; k < 4; ++k)
                    EXPECT_TRUE(sameBits(wide.phases[k], scalar.phases[k])) << "lane " << k;
            }
    // Reports the largest ratio seen as a test property, so the margin left under kCubicEpsilons
    // can be tracked.
    RecordProperty("worst_cubic_epsilons", std::to_string(worst));
}

// An oscillator's peak is the largest absolute value of its copies' sum, not of any one copy. With
// signs {1, 1, -1, -1}, the left side sums to exactly 0 while the right side sums to four times
// one copy.
TEST(WideKernels, OscillatorPeakIsOfTheCopiesSumNotOfTheLargestCopy)
{
    // Copies of one oscillator on equal phases with opposite left gains cancel to exactly 0 on
    // the left (the signs keep every partial sum exact) while every copy alone is loud; on the
    // right they add up.
    struct Case {
        const char* layout;
        std::vector<float> signs;
    };
    const Case cases[] = {
        {"aaaa", {1, 1, -1, -1}},
        {"aaaaaaaa", {1, -1, 1, -1, 1, -1, 1, -1}},
        {"aaaaaa", {1, 1, -1, -1, 1, -1}},                    // four lanes, then two alone
        {"aaaaaaaaaa", {1, 1, -1, -1, 1, -1, 1, 1, -1, -1}},  // eight lanes, then two alone
    };
    constexpr int n = 32;
    for (const Case& c : cases)
        for (bool cubic : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.layout << (cubic ? " cubic" : " linear"));
            // Every copy gets the same phase, increment and oscillator 6, so all copies read the
            // same sample, and only the gain signs differ on the left.
            TestList list = makeList(c.layout, 9);
            for (int k = 0; k < list.count(); ++k) {
                list.phases[k] = 0.3;
                list.entries[k].increment = 0.011;
                list.entries[k].gainL = 0.2f * c.signs[k];
                list.entries[k].gainR = 0.2f;
                list.entries[k].oscillator = 6;
            }
            float single = 0.0f;
            TestList probe = list;
            // single is the loudest one copy gets over the 32 samples. The probe copy advances
            // separately from the list.
            for (int s = 0; s < n; ++s)
                single = std::max(single, std::fabs(scalarContribution(probe.entries[0], cubic).left));

            std::vector<float> outL(n), outR(n);
            float peakL[kRenderOscillators] = {}, peakR[kRenderOscillators] = {};
            renderEntriesWide(list.data(), list.count(), n, cubic, outL.data(), outR.data(), peakL, peakR);
            // One copy alone must be clearly loud, or cancellation on the left would prove
            // nothing.
            EXPECT_GT(single, 0.1f);
            // Cubic copies rendered alone read with the scalar grouping of the polynomial, so
            // there the left side cancels only to within the lanes' rounding difference.
            EXPECT_LE(peakL[6], cubic ? 2 * kCubicEpsilons * FLT_EPSILON * 0.2f : 0.0f);
            // The right gains are all 0.2, equal to each left gain's magnitude, so the right peak
            // is the copy count times single. For example, 8 copies at 0.19 give 1.52.
            EXPECT_NEAR(peakR[6], single * list.count(), 1e-5f);
        }
}

// For groups of 1 to 9 entries, each on its own oscillator, oscillator k's peak must be exactly
// (for linear) the largest absolute contribution of entry k.
TEST(WideKernels, OneEntryPerOscillatorPeaksAtItsLargestContribution)
{
    constexpr int n = 32;
    for (int g = 1; g <= 9; ++g)
        for (bool cubic : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "group of " << g << (cubic ? " cubic" : " linear"));
            // One oscillator per entry, counted from 0, so entry k feeds oscillator k.
            TestList list = makeList(std::string(g, 'a'), 21, OscAssignment::PerEntry);
            std::vector<float> expectL(g, 0.0f), expectR(g, 0.0f);
            TestList probe = list;
            for (int s = 0; s < n; ++s)
                for (int k = 0; k < g; ++k) {
                    const Contribution c = scalarContribution(probe.entries[k], cubic);
                    expectL[k] = std::max(expectL[k], std::fabs(c.left));
                    expectR[k] = std::max(expectR[k], std::fabs(c.right));
                }
            std::vector<float> outL(n), outR(n);
            float peakL[kRenderOscillators] = {}, peakR[kRenderOscillators] = {};
            renderEntriesWide(list.data(), g, n, cubic, outL.data(), outR.data(), peakL, peakR);
            // Cubic gets an absolute 8 ulp, since every gain is below 1 in magnitude.
            const float tolerance = cubic ? kCubicEpsilons * FLT_EPSILON : 0.0f;
            for (int k = 0; k < g; ++k) {
                EXPECT_NEAR(peakL[k], expectL[k], tolerance) << "oscillator " << k;
                EXPECT_NEAR(peakR[k], expectR[k], tolerance) << "oscillator " << k;
            }
        }
}

// Builds real render lists with fillRenderList for four oscillators over the wavetable bank, once
// for each of two identical voices. It renders them chunk after chunk with the scalar and the wide
// path, for unison counts of 8, 5 and 1, in linear and cubic modes. The outputs, the peaks and the
// voices' final phases must agree.
TEST(WideKernels, VoiceListsOverTheBankRenderLikeTheScalarRender)
{
    wt::Bank::instance().ensureBuilt();
    Patch patch;
    // Unison blend and spread are set above zero, so the stacked copies differ in their gains.
    patch.unison.blend = 1.0f;
    patch.unison.spread = 0.7f;
    const struct {
        int type, shape;
        float position;
        double ratio;
    } oscs[] = {
        {OscType::Wavetable, 3, 0.4f, 1.0},  // around 300 Hz its detuned copies straddle a mip boundary
        {OscType::Analog, 0, 0.0f, 2.01},
        {OscType::Wavetable, 10, 1.0f, 0.5},  // last frame: no crossfade
        {OscType::Analog, 4, 0.6f, 1.5},
    };
    float level[kOscCount] = {};
    bool flags[kOscCount] = {};
    double ratio[kOscCount] = {};
    for (int i = 0; i < 4; ++i) {
        patch.osc[i].type = oscs[i].type;
        patch.osc[i].shape = oscs[i].shape;
        patch.osc[i].position = oscs[i].position;
        patch.osc[i].pan = 0.2f * i - 0.3f;
        // Only the four configured oscillators are given a level, a list flag and a pitch ratio.
        // The rest stay at zero and false.
        level[i] = 0.6f;
        flags[i] = true;
        ratio[i] = oscs[i].ratio;
    }
    Voice scalarVoice;
    rig::Lcg rng(4);
    // Random starting phases for each oscillator and each of its unison copies, which every
    // wideVoice copy inherits.
    for (OscState& o : scalarVoice.osc) {
        o.phase = rng.next();
        for (double& p : o.unisonPhase)
            p = rng.next();
    }
    // scalarVoice keeps advancing across the loop's combinations, and each combination's wideVoice
    // is copied from its current state, so the two still start equal.
    for (int unison : {8, 5, 1})
        for (bool cubic : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "unison " << unison << (cubic ? " cubic" : " linear"));
            Voice wideVoice = scalarVoice;
            RenderListInputs in;
            in.patch = &patch;
            in.oscLevel = level;
            in.listFlags = flags;
            in.pitchRatio = ratio;
            in.voiceFrequency = 300.0f;
            in.detune = 40.0f;
            in.sampleRate = 96000.0;
            in.bandLimit = 19200.0;
            in.unisonCount = unison;
            RenderEntry scalarList[kRenderListCapacity], wideList[kRenderListCapacity];
            const int count = fillRenderList(scalarList, scalarVoice.osc, in);
            // Both voices must yield the same number of entries, or the per-entry comparison would
            // not line up.
            ASSERT_EQ(fillRenderList(wideList, wideVoice.osc, in), count);
            // Successive chunks continue from the phases the previous chunk left. The 17- and
            // 1-sample chunks cover partial lengths.
            for (int n : {32, 32, 17, 1, 32}) {
                float refL[kWideChunk] = {}, refR[kWideChunk] = {}, outL[kWideChunk] = {}, outR[kWideChunk] = {};
                float refPeakL[kRenderOscillators] = {}, refPeakR[kRenderOscillators] = {};
                float peakL[kRenderOscillators] = {}, peakR[kRenderOscillators] = {};
                renderEntriesScalar(scalarList, count, n, cubic, refL, refR, refPeakL, refPeakR);
                renderEntriesWide(wideList, count, n, cubic, outL, outR, peakL, peakR);
                // For example, 40 entries allow 160 * FLT_EPSILON, about 1.9e-5.
                const float tolerance = count * 4 * FLT_EPSILON;  // |contributions| sum to at most ~2
                for (int s = 0; s < n; ++s) {
                    EXPECT_NEAR(outL[s], refL[s], tolerance) << "sample " << s;
                    EXPECT_NEAR(outR[s], refR[s], tolerance) << "sample " << s;
                }
                for (int o = 0; o < kRenderOscillators; ++o) {
                    // Linear peaks must match exactly. Cubic peaks get the output bound.
                    EXPECT_NEAR(peakL[o], refPeakL[o], cubic ? tolerance : 0.0f) << "oscillator " << o;
                    EXPECT_NEAR(peakR[o], refPeakR[o], cubic ? tolerance : 0.0f) << "oscillator " << o;
                }
            }
            // The voices' phases, which rendering through the lists advances, must end exactly
            // equal.
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(wideVoice.osc[i].phase, scalarVoice.osc[i].phase);
                for (int j = 0; j < kUnisonCopies; ++j)
                    EXPECT_EQ(wideVoice.osc[i].unisonPhase[j], scalarVoice.osc[i].unisonPhase[j]);
            }
        }
}

// A count or n of zero or below must leave the outputs, peaks and phases untouched. All buffers
// are prefilled with 0.5 so that any write shows.
TEST(WideKernels, NothingIsRenderedWithoutEntriesOrSamples)
{
    struct Case {
        int count, n;
    };
    const Case cases[] = {{0, 32}, {-3, 32}, {8, 0}, {8, -5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "count " << c.count << " n " << c.n);
        TestList list = makeList("aaaaaaaa", 2);
        const std::vector<double> before = list.phases;
        float outL[32], outR[32], peakL[kRenderOscillators], peakR[kRenderOscillators];
        std::fill(outL, outL + 32, 0.5f);
        std::fill(outR, outR + 32, 0.5f);
        std::fill(peakL, peakL + kRenderOscillators, 0.5f);
        std::fill(peakR, peakR + kRenderOscillators, 0.5f);
        renderEntriesWide(list.data(), c.count, c.n, false, outL, outR, peakL, peakR);
        // The single-sample path has no n, so it is checked only in the cases where the count
        // alone rules out rendering.
        if (c.count < 1) {
            float l = 0.5f, r = 0.5f;
            renderEntriesWideSample(list.data(), c.count, false, l, r, peakL, peakR);
            EXPECT_EQ(l, 0.5f);
            EXPECT_EQ(r, 0.5f);
        }
        EXPECT_EQ(list.phases, before);
        for (int s = 0; s < 32; ++s)
            ASSERT_TRUE(outL[s] == 0.5f && outR[s] == 0.5f) << "sample " << s;
        for (int o = 0; o < kRenderOscillators; ++o)
            ASSERT_TRUE(peakL[o] == 0.5f && peakR[o] == 0.5f) << "oscillator " << o;
    }
}

// Turning the switch off always reads back false. Turning it on reads back hasAvx2(), so wide
// kernels cannot be enabled on a processor without AVX2. The previous setting is restored at the
// end.
TEST(WideKernels, SwitchedOffMeansTheVoiceRenderTakesTheScalarRoad)
{
    const bool before = wideKernelsEnabled();
    setWideKernelsEnabled(false);
    EXPECT_FALSE(wideKernelsEnabled());
    setWideKernelsEnabled(true);
    EXPECT_EQ(wideKernelsEnabled(), hasAvx2());
    setWideKernelsEnabled(before);
}

}  // namespace
}  // namespace vantik
