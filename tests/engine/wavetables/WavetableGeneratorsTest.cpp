/*
 * Checks every wavetable and analog generator on its own, before any mip building. Each frame's
 * output must be finite and repeatable, harmonic generators must leave entry 0 at zero, and no
 * generator may write past the length it is given. Further tests pin down specific spectra: the
 * highest harmonics of band-limited shapes, the step shape's thinning, the frames where harmonics
 * appear, classic square, saw and triangle series, the time-domain shapes, and the Bessel helper
 * against the standard library.
 */
#include "engine/wavetables/Generators.h"

#include "engine/wavetables/GeneratorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace vantik::wt;

// One generator with its expected frame count and output kind: samples of a cycle (timeDomain) or
// harmonic amplitudes.
struct GeneratorSlot {
    int slot;
    int frames;
    bool timeDomain;
    Generator generator;
};

std::vector<GeneratorSlot> allGenerators()
{
    std::vector<GeneratorSlot> all;
    for (int s = 0; s < kNumWavetables; ++s)
        all.push_back({s, 16, false, wavetableGenerator(s)});
    // Frame counts of the analog shapes, in order; shapes 4 and 5 are the time-domain ones, which
    // are slots 30 and 31 in the bank.
    const int analogFrames[kNumAnalogShapes] = {2, 16, 2, 2, 8, 2, 16};
    for (int s = 0; s < kNumAnalogShapes; ++s)
        all.push_back({kFirstAnalogSlot + s, analogFrames[s], s == 4 || s == 5, analogGenerator(s)});
    return all;
}

// Amplitude table of one slot and frame, choosing the wavetable or analog generator from the slot
// number.
std::vector<double> amplitudesOf(int slot, int frame, int n = kHarmonicSlots)
{
    const Generator g = slot < kFirstAnalogSlot ? wavetableGenerator(slot) : analogGenerator(slot - kFirstAnalogSlot);
    std::vector<double> a(std::size_t(n), 0.0);
    g(frame, a.data(), n);
    return a;
}

// Returns the highest harmonic with a nonzero amplitude, or 0 when harmonic 1 and all above it are
// zero.
int highestHarmonic(const std::vector<double>& a)
{
    for (int h = int(a.size()) - 1; h >= 1; --h)
        if (a[std::size_t(h)] != 0.0)
            return h;
    return 0;
}

// A value no generator is expected to write, marking the cells beyond the given length.
constexpr double kSentinel = -12345.0;

// Every generator, every frame: finite output, the same on every call, entry 0
// (the mean) never written, nothing written at or beyond the length it is given.
TEST(WavetableGenerators, StayInsideTheirBufferAndRepeatThemselves)
{
    for (const GeneratorSlot& g : allGenerators()) {
        // Time-domain generators fill a whole cycle; the others write one amplitude per harmonic
        // slot.
        const int n = g.timeDomain ? kCycleSamples : kHarmonicSlots;
        for (int f = 0; f < g.frames; ++f) {
            std::vector<double> first(std::size_t(n), 0.0), second(std::size_t(n), 0.0);
            g.generator(f, first.data(), n);
            g.generator(f, second.data(), n);
            ASSERT_EQ(first, second) << "slot " << g.slot << " frame " << f;
            for (double v : first)
                ASSERT_TRUE(std::isfinite(v)) << "slot " << g.slot << " frame " << f;
            if (!g.timeDomain) {
                ASSERT_EQ(first[0], 0.0) << "slot " << g.slot << " frame " << f;
            }

            // Lengths shorter than what the generators normally fill; the 16-entry buffer carries
            // the sentinel from shortLength onward.
            for (int shortLength : {0, 1, 2, 5}) {
                // Length 0 is tried only with the time-domain generators.
                if (!g.timeDomain && shortLength == 0)
                    continue;
                std::vector<double> buffer(16, 0.0);
                for (int i = shortLength; i < 16; ++i)
                    buffer[std::size_t(i)] = kSentinel;
                g.generator(f, buffer.data(), shortLength);
                for (int i = shortLength; i < 16; ++i)
                    ASSERT_EQ(buffer[std::size_t(i)], kSentinel)
                        << "slot " << g.slot << " frame " << f << " length " << shortLength;
                // For harmonic generators only length 1 reaches this check: its one cell is entry
                // 0, the mean, which must stay 0.
                if (!g.timeDomain && shortLength <= 1) {
                    ASSERT_EQ(buffer[0], 0.0) << "slot " << g.slot << " writes with length " << shortLength;
                }
            }
        }
    }
}

TEST(WavetableGenerators, HarmonicLimitedShapesStopAtTheirLastHarmonic)
{
    struct Case {
        int slot;
        int firstFrame, lastFrame;
        int highest;
    };
    const Case cases[] = {
        {7, 0, 15, 7}, {15, 0, 15, 47}, {18, 0, 15, 39}, {19, 0, 15, 3}, {14, 0, 15, 24}, {29, 0, 0, 1}, {29, 1, 1, 3},
    };
    for (const Case& c : cases)
        for (int f = c.firstFrame; f <= c.lastFrame; ++f)
            EXPECT_EQ(highestHarmonic(amplitudesOf(c.slot, f)), c.highest) << "slot " << c.slot << " frame " << f;

    for (int f = 0; f < 16; ++f) {
        const auto bell = amplitudesOf(14, f);
        int partials = 0;
        for (double a : bell)
            partials += a != 0.0;
        EXPECT_EQ(partials, f == 0 ? 9 : 10) << "frame " << f;  // harmonic 2 fades in after frame 0
    }
}

TEST(WavetableGenerators, StepShapeThinsItsHarmonicsFrameByFrame)
{
    // Step width for each frame, narrowing by one every two frames from 8 down to 1.
    const int steps[16] = {8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1};
    for (int f = 0; f < 16; ++f) {
        const auto a = amplitudesOf(11, f);
        for (int h = 1; h < kHarmonicSlots; ++h) {
            // With a step s above 1, harmonics 1, 1+s, 1+2s and so on sound; s = 3 gives 1, 4, 7.
            // With s = 1 only the fundamental remains.
            const bool sounds = h == 1 || (steps[f] > 1 && h % steps[f] == 1);
            ASSERT_EQ(a[std::size_t(h)] != 0.0, sounds) << "frame " << f << " harmonic " << h;
        }
    }
}

// Shapes that switch their harmonic pattern at a given frame.
TEST(WavetableGenerators, PatternsSwitchAtTheirFrame)
{
    struct Case {
        const char* name;
        // firstSoundingFrame is the first frame in which the harmonic is nonzero; a value of 16
        // means it never sounds within the 16 frames.
        int slot, harmonic, firstSoundingFrame;
    };
    const Case cases[] = {
        {"solis adds odd harmonics", 2, 3, 10},         {"solis: every third from 1 always", 2, 4, 0},
        {"solis never has even non-1-mod-3", 2, 6, 16}, {"neon ridge adds even harmonics", 13, 2, 7},
        {"bell's second harmonic", 14, 2, 1},           {"square saw fills in even harmonics", 32, 2, 1},
    };
    for (const Case& c : cases)
        for (int f = 0; f < 16; ++f)
            EXPECT_EQ(amplitudesOf(c.slot, f)[std::size_t(c.harmonic)] != 0.0, f >= c.firstSoundingFrame)
                << c.name << ", frame " << f;
}

TEST(WavetableGenerators, SquaresAndSawsHaveTheirClassicSpectra)
{
    const auto squareSaw0 = amplitudesOf(32, 0), squareSaw15 = amplitudesOf(32, 15), square15 = amplitudesOf(27, 15);
    const auto saw1 = amplitudesOf(26, 1), triangle0 = amplitudesOf(28, 0);
    for (int h = 1; h < kHarmonicSlots; ++h) {
        const double harmonic = h;
        const bool odd = h % 2 == 1;
        ASSERT_DOUBLE_EQ(squareSaw0[std::size_t(h)], odd ? 1.0 / h : 0.0) << h;
        ASSERT_DOUBLE_EQ(squareSaw15[std::size_t(h)], 1.0 / h) << h;
        ASSERT_DOUBLE_EQ(saw1[std::size_t(h)], 1.0 / h) << h;
        if (odd) {
            ASSERT_NEAR(square15[std::size_t(h)], 1.0 / h, 1e-12) << h;  // duty exactly 0.5
            const double sign = (h / 2) % 2 == 0 ? 1.0 : -1.0;           // +1, -1/9, +1/25, ...
            ASSERT_DOUBLE_EQ(triangle0[std::size_t(h)], sign / (harmonic * harmonic)) << h;
        } else {
            // The even harmonics of the duty-0.5 square are only required to be at rounding level,
            // not exactly zero.
            ASSERT_LT(std::fabs(square15[std::size_t(h)]), 1e-15) << h;
            ASSERT_EQ(triangle0[std::size_t(h)], 0.0) << h;
        }
    }
}

TEST(WavetableGenerators, TimeDomainShapes)
{
    std::vector<double> sine(kCycleSamples), rectified(kCycleSamples);
    analogGenerator(5)(0, sine.data(), kCycleSamples);
    analogGenerator(5)(1, rectified.data(), kCycleSamples);
    for (int k = 0; k < kCycleSamples; ++k) {
        ASSERT_NEAR(sine[std::size_t(k)], std::sin(2.0 * genmath::kPi * k / kCycleSamples), 1e-15);
        // The rectified frame must equal max(0, sine) exactly, sample by sample.
        ASSERT_EQ(rectified[std::size_t(k)], std::max(0.0, sine[std::size_t(k)]));
    }
    // Supersaw: the centre saw plus three pairs; the pairs' offsets widen from
    // 0.01 cycle (frame 0) to 0.08 (frame 7), which moves the first jump of the
    // (x - d) saw, at x = d, to later samples.
    auto firstJump = [](int frame) {
        std::vector<double> cycle(kCycleSamples);
        analogGenerator(4)(frame, cycle.data(), kCycleSamples);
        for (int k = 1; k < kCycleSamples; ++k)
            if (cycle[std::size_t(k)] < cycle[std::size_t(k - 1)] - 0.5)
                return k;
        return -1;
    };
    // With 2048 samples per cycle, ceil(0.01 * 2048) = ceil(20.48) = 21.
    EXPECT_EQ(firstJump(0), int(std::ceil(0.01 * kCycleSamples)));
    EXPECT_EQ(firstJump(7), int(std::ceil(0.08 * kCycleSamples)));
}

TEST(WavetableGenerators, BesselSeriesMatchesTheLibraryFunction)
{
    for (double beta : {0.4, 1.0, 3.65, 6.0, 6.9}) {
        for (int m = 0; m <= 46; ++m) {
            // besselJ is compared with the magnitude of J_m, so it must return nonnegative values;
            // the tolerance is 1e-12 absolute plus 1e-9 relative.
            const double expected = std::fabs(std::cyl_bessel_j(double(m), beta));
            ASSERT_NEAR(genmath::besselJ(m, beta), expected, 1e-12 + 1e-9 * expected) << "m " << m << " beta " << beta;
        }
    }
}

}  // namespace
