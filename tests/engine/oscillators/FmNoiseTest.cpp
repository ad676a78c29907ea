// The FM and noise roads of the oscillator tick.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/kernels/CpuFeatures.h"
#include "engine/oscillators/FmOscillator.h"
#include "engine/oscillators/FmSineTable.h"
#include "engine/oscillators/Noise.h"
#include "engine/oscillators/Oscillator.h"
#include "tests/engine/kernels/WideKernelSwitch.h"

namespace vantik {
namespace {

// Tests the FM and noise paths of oscTick and their multi-oscillator runners. The FM tests compare
// oscTick against closed-form sines, check the shared sine table and its interleaved steps, and
// check that ratio, index and NaN inputs stay bounded. The noise tests replay the generator
// independently, measure how colours tilt the spectrum, and check output limits and position
// clamping. Each lanes test runs fmTickRun or noiseTickRun per oscillator and the matching lanes
// runner on copies of the same states. It does this in the plain form and, where AVX2 is present,
// the wide form, and requires equal output and state bits after runs of several lengths.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kRate = 48000.0;
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Builds FM settings. grit 1 selects the coarser sine and the modulator feedback that the tests
// below check.
OscSettings fm(float ratio, float index, int grit = 0)
{
    OscSettings s;
    s.type = OscType::Fm;
    s.ratio = ratio;
    s.index = index;
    s.grit = grit;
    return s;
}

// The state is taken by value, so the caller's state is untouched and two calls with equal inputs
// can be compared as whole vectors.
std::vector<float> ticks(const OscSettings& s, OscState st, double frequency, int n)
{
    std::vector<float> out(n);
    for (float& y : out)
        oscTick(s, st, frequency, kRate, 19200.0, false, y);
    return out;
}

TEST(FmSineTable, HoldsOneCycleAndRepeatsItsFirstEntry)
{
    const float* t = fmSineTable();
    // Repeated calls return the same pointer, so every caller reads one table.
    EXPECT_EQ(t, fmSineTable());  // one table
    struct Case {
        int k;
        float value;
    };
    // Entry 4096 is a quarter cycle (1.0) and entry 16384 a full cycle (0.0 again), so one cycle
    // spans 16384 steps. The next test reads t[k + 1] up to the last k, which relies on this
    // repeated entry.
    const Case cases[] = {{0, 0.0f},      {4096, 1.0f},  {8192, static_cast<float>(std::sin(kTwoPi * 0.5))},
                          {12288, -1.0f}, {16384, 0.0f}, {1, static_cast<float>(std::sin(kTwoPi / 16384))}};
    for (const Case& c : cases)
        EXPECT_EQ(t[c.k], c.value) << c.k;
}

// The wide reads' steps hold every entry and its difference to the next as a read computes them.
TEST(FmSineTable, StepsHoldEachEntryAndTheDifferenceToTheNext)
{
    const float* t = fmSineTable();
    const double* steps = fmSineSteps();
    // Steps come in interleaved pairs: slot 2k holds entry k, and slot 2k + 1 holds the difference
    // to entry k + 1. Both entries are widened to double before subtracting, which the exact
    // equality requires.
    for (int k = 0; k < kFmSineTableSize; ++k) {
        ASSERT_EQ(steps[2 * k], static_cast<double>(t[k])) << k;
        ASSERT_EQ(steps[2 * k + 1], static_cast<double>(t[k + 1]) - static_cast<double>(t[k])) << k;
    }
}

TEST(FmOscillator, IndexZeroIsAPlainSineAtTheCarrierPhase)
{
    for (int grit : {0, 1}) {
        OscState st;
        // The start phases are nonzero, and fmPhase 0.7 must not show in the output when the index
        // is 0.
        st.phase = 0.123;
        st.fmPhase = 0.7;
        double phase = st.phase;
        const double f = 331.0 / kRate;
        const double tolerance = grit ? 1e-4 : 1e-6;  // a 256-point sine interpolates coarser
        for (int i = 0; i < 2000; ++i) {
            float out = 0.0f;
            oscTick(fm(2.0f, 0.0f, grit), st, 331.0, kRate, 19200.0, false, out);
            // The reference phase steps after the comparison, because each tick reads the carrier
            // at its phase before the step.
            ASSERT_NEAR(out, std::sin(kTwoPi * phase), tolerance) << i;
            phase = std::fmod(phase + f, 1.0);
        }
    }
}

TEST(FmOscillator, ModulatorBendsTheCarrierPhase)
{
    // Index 1, ratio 1: out = sin(2 pi (phase + sin(2 pi fmPhase) / (2 pi))).
    OscState st;
    const double f = 200.0 / kRate;
    double phase = 0.0, fmPhase = 0.0;
    for (int i = 0; i < 1000; ++i) {
        float out = 0.0f;
        oscTick(fm(1.0f, 1.0f), st, 200.0, kRate, 19200.0, false, out);
        fmPhase = std::fmod(fmPhase + f, 1.0);
        // Here fmPhase steps before the comparison and phase after it. The modulator advances
        // first, and the carrier is read at its old phase, bent by the modulator's sine in
        // radians.
        ASSERT_NEAR(out, std::sin(kTwoPi * phase + std::sin(kTwoPi * fmPhase)), 2e-6) << i;
        phase = std::fmod(phase + f, 1.0);
    }
}

TEST(FmOscillator, RatioIsClamped)
{
    struct Case {
        float ratio, same;
    };
    // Ratios clamp to [0.125, 32]. Ratios below the range, negative ratios and NaN act as 0.125,
    // while ratios above it and infinity act as 32. Whole 400-sample outputs must be equal.
    const Case cases[] = {{0.1f, 0.125f}, {-3.0f, 0.125f}, {kNaN, 0.125f}, {40.0f, 32.0f}, {kInf, 32.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(ticks(fm(c.ratio, 2.5f), OscState{}, 150.0, 400), ticks(fm(c.same, 2.5f), OscState{}, 150.0, 400))
            << c.ratio;
}

TEST(FmOscillator, NegativeIndexActsAsZero)
{
    // An index of -2 gives exactly the output of index 0.
    EXPECT_EQ(ticks(fm(3.0f, -2.0f), OscState{}, 150.0, 400), ticks(fm(3.0f, 0.0f), OscState{}, 150.0, 400));
}

TEST(FmOscillator, GritFeedsTheModulatorBack)
{
    OscState plain, grit;
    float a = 0.0f, b = 0.0f;
    double differs = 0.0;
    for (int i = 0; i < 500; ++i) {
        oscTick(fm(1.0f, 3.0f, 0), plain, 300.0, kRate, 19200.0, false, a);
        oscTick(fm(1.0f, 3.0f, 1), grit, 300.0, kRate, 19200.0, false, b);
        // This tracks the largest gap between the two outputs over 500 ticks. It must exceed 0.05
        // while the grit output stays within [-1, 1].
        differs = std::max(differs, std::fabs(double(a) - b));
        ASSERT_LE(std::fabs(b), 1.0f);
    }
    EXPECT_GT(differs, 0.05);
    // Only the grit oscillator writes its feedback state.
    EXPECT_NE(grit.gritFeedback, 0.0f);
    EXPECT_EQ(plain.gritFeedback, 0.0f);
}

TEST(FmOscillator, IndexThatIsNotANumberStillReadsInsideTheTable)
{
    // inf x a modulator value of 0 is not a number; it must not become a table index.
    for (float index : {kInf, kNaN, 1e38f})
        for (int grit : {0, 1}) {
            OscState st;
            for (int i = 0; i < 300; ++i) {
                float out = 0.0f;
                oscTick(fm(1.0f, index, grit), st, 440.0, kRate, 19200.0, false, out);
                ASSERT_TRUE(std::isfinite(out) && std::fabs(out) <= 1.0f) << index << " grit " << grit;
                ASSERT_TRUE(st.phase >= 0.0 && st.phase < 1.0);
            }
        }
}

// The generator written out independently: xorshift64 (12, 25, 27), output x 0x2545F4914F6CDD1D.
float referenceWhite(std::uint64_t& x)
{
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    const std::uint64_t top = (x * 0x2545F4914F6CDD1Dull) >> 40;
    // The top 24 bits are divided by 2^23 and 1 is subtracted, so the result lies in [-1, 1).
    return static_cast<float>(static_cast<double>(top) / 8388608.0 - 1.0);
}

OscSettings noise(int colour, float position)
{
    OscSettings s;
    s.type = OscType::Noise;
    // The noise colour travels in the shape field.
    s.shape = colour;
    s.position = position;
    return s;
}

TEST(FmOscillator, LanesGiveEachOscillatorTheBitsOfItsOwnRun)
{
    struct Case {
        const char* what;
        float ratio, index;
        int grit;
        double phase, fmPhase, f;  // lane j > 0 adds j x 0.13 to each phase and j x 0.001 to f
    };
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    // The cases aim at edges of the phase handling: negative zero, phases outside [0, 1), NaN
    // phases and steps, steps above a cycle, and indices far past the table.
    const Case cases[] = {
        {"plain", 2.0f, 1.1f, 0, 0.1, 0.2, 0.004},
        {"index 0", 1.0f, 0.0f, 0, 0.0, 0.0, 0.01},
        {"deep, bent below zero", 3.5f, 12.0f, 0, 0.9, 0.95, 0.02},
        {"phases that wrap often", 32.0f, 6.0f, 0, 0.999, 0.999, 0.3},
        {"negative zero phases", 1.0f, 2.0f, 0, -0.0, -0.0, 0.001},
        {"phases out of range", 0.5f, 3.0f, 0, -2.5, 7.25, 0.05},
        {"phase not a number", 2.0f, 1.0f, 0, kNan, 0.3, 0.01},
        {"grit", 2.0f, 4.0f, 1, 0.3, 0.6, 0.01},
        {"phases at 1, no step", 1.0f, 2.0f, 0, 1.0, 1.0, 0.0},
        {"negative zero phases and step", 1.0f, 2.0f, 0, -0.0, -0.0, -0.0},
        {"carrier phase below zero", 1.0f, 2.0f, 0, -0.25, 0.5, 0.01},
        {"carrier phase past a cycle", 1.0f, 2.0f, 0, 2.5, 0.5, 0.01},
        {"modulator phase below zero", 1.0f, 2.0f, 0, 0.5, -0.75, 0.01},
        {"modulator phase past a cycle", 1.0f, 2.0f, 0, 0.5, 2.25, 0.01},
        {"modulator steps past a cycle", 4.0f, 1.5f, 0, 0.2, 0.7, 0.3},
        {"carrier steps near the limit", 0.125f, 5.0f, 0, 0.6, 0.1, 0.47},
        {"negative step", 1.0f, 2.0f, 0, 0.005, 0.3, -0.01},
        {"steps of more than a cycle", 1.0f, 2.0f, 0, 0.3, 0.4, 1.7},
        {"step not a number", 1.0f, 2.0f, 0, 0.3, 0.4, kNan},
        {"deep index at the fast bound", 1.0f, 1048576.0f, 0, 0.1, 0.2, 0.003},
        {"index past the truncation range", 2.0f, 3e12f, 0, 0.1, 0.2, 0.003},
        {"bent a hair below zero reads the table's end", 1.0f, 1e-15f, 0, 0.0, 0.75, 0.0},
        {"index infinite", 1.0f, kInf, 0, 0.0, 0.0, 0.01},
    };
    // Both forms: two lanes to a register (up to four lanes), and the AVX2 form (up to eight).
    const test::WideKernelSwitch restore;
    // Each form is selected in turn through setWideKernelsEnabled.
    for (const bool wide : {false, true})
        for (const Case& c : cases)
            for (int lanes = 1; lanes <= (wide ? kFmWideLanes : kFmLanes); ++lanes) {
                // Without AVX2, break leaves only the lanes loop, so each case of the wide form is
                // skipped on its own.
                if (wide && !hasAvx2())
                    break;
                setWideKernelsEnabled(wide);
                SCOPED_TRACE(testing::Message() << c.what << ", " << lanes << " lanes" << (wide ? ", AVX2" : ""));
                OscSettings s;
                s.type = OscType::Fm;
                s.ratio = c.ratio;
                s.index = c.index;
                s.grit = c.grit;
                OscState alone[kFmWideLanes], together[kFmWideLanes];
                double f[kFmWideLanes];
                // Rows of 45 samples hold the longest run below.
                float expected[kFmWideLanes][45], got[kFmWideLanes][45];
                OscState* states[kFmWideLanes];
                float* out[kFmWideLanes];
                for (int j = 0; j < lanes; ++j) {
                    // Lane 0 keeps the values as they are, a negative zero included.
                    alone[j].phase = together[j].phase = j == 0 ? c.phase : c.phase + 0.13 * j;
                    alone[j].fmPhase = together[j].fmPhase = j == 0 ? c.fmPhase : c.fmPhase + 0.13 * j;
                    // Each lane steps at its own rate, so the lanes drift apart over a run.
                    f[j] = j == 0 ? c.f : c.f + 0.001 * j;
                    states[j] = &together[j];
                    out[j] = got[j];
                }
                // The runs follow one another on the same states, so phases carried between calls
                // must match too.
                for (int n : {32, 7, 1, 45}) {  // runs in a row, the last longer than one stretch of the lanes
                    for (int j = 0; j < lanes; ++j)
                        fmTickRun(s, alone[j], f[j], n, expected[j]);
                    // The lanes runner advances together[] in one call, writing one output row per
                    // lane.
                    fmTickRunLanes(s, states, f, lanes, n, out);
                    for (int j = 0; j < lanes; ++j) {
                        for (int k = 0; k < n; ++k)
                            ASSERT_EQ(std::memcmp(&expected[j][k], &got[j][k], sizeof(float)), 0)
                                << "lane " << j << " sample " << k << ": " << expected[j][k] << " vs " << got[j][k];
                        // The carrier and modulator phases left behind must both match bit for
                        // bit, or the next run would diverge.
                        ASSERT_EQ(std::memcmp(&alone[j].phase, &together[j].phase, sizeof(double)), 0) << j;
                        ASSERT_EQ(std::memcmp(&alone[j].fmPhase, &together[j].fmPhase, sizeof(double)), 0) << j;
                    }
                }
            }
}

TEST(Noise, WhiteAtPositionOneIsTheGeneratorStream)
{
    OscState st;
    // A fixed nonzero seed is set, and ref replays it through referenceWhite.
    st.randomState = 0x9E3779B97F4A7C15ull;
    std::uint64_t ref = st.randomState;
    for (int i = 0; i < 10000; ++i) {
        float out = 0.0f;
        oscTick(noise(NoiseColour::White, 1.0f), st, 1000.0, kRate, 19200.0, false, out);
        // At position 1, white noise is the draw itself: one draw per tick, unscaled.
        ASSERT_EQ(out, referenceWhite(ref)) << i;
    }
    // The state has advanced exactly once per tick, 10000 steps in all.
    EXPECT_EQ(st.randomState, ref);
}

TEST(Noise, IgnoresFrequencyAndLeavesThePhase)
{
    OscState a, b;
    a.phase = b.phase = 0.25;
    // Pink noise at 100 Hz and at 9000 Hz gives the same samples, so frequency plays no part.
    EXPECT_EQ(ticks(noise(NoiseColour::Pink, 0.3f), a, 100.0, 300),
              ticks(noise(NoiseColour::Pink, 0.3f), b, 9000.0, 300));
    OscState st;
    st.phase = 0.25;
    float out;
    oscTick(noise(NoiseColour::Brown, 0.0f), st, 1000.0, kRate, 19200.0, false, out);
    EXPECT_EQ(st.phase, 0.25);
}

// Power of the first differences over the power of the signal: 2 for white noise, small for a
// spectrum tilted toward the bass.
double differencePowerRatio(const std::vector<float>& x)
{
    // x[0] enters only as the earlier sample of the first difference, not into the signal power.
    double p = 0.0, d = 0.0;
    for (std::size_t i = 1; i < x.size(); ++i) {
        p += double(x[i]) * x[i];
        d += double(x[i] - x[i - 1]) * (x[i] - x[i - 1]);
    }
    // For independent samples the expected squared difference is twice the mean square, which
    // gives 2 for white noise. Fewer than two samples give 0 / 0.
    return d / p;
}

TEST(Noise, ColoursTiltTowardTheBass)
{
    // White noise has a difference-to-signal power ratio of 2; pink and brown far less.
    struct Case {
        int colour;
        float position;
        double low, high;
    };
    const Case cases[] = {
        {NoiseColour::White, 1.0f, 1.9, 2.1},
        {NoiseColour::Pink, 0.0f, 0.1, 0.9},
        {NoiseColour::Brown, 0.0f, 0.0, 0.02},
        {9, 1.0f, 1.9, 2.1},  // unknown colours play white
    };
    for (const Case& c : cases) {
        OscState st;
        // Every colour uses the same seed, so only the colour changes between cases.
        st.randomState = 12345;
        const double r = differencePowerRatio(ticks(noise(c.colour, c.position), st, 0.0, 200000));
        EXPECT_GT(r, c.low) << c.colour;
        EXPECT_LT(r, c.high) << c.colour;
    }
}

TEST(Noise, OutputIsLimited)
{
    // Every colour, at in-range, NaN and far-out positions, must stay finite and within 1.3.
    for (int colour : {NoiseColour::White, NoiseColour::Pink, NoiseColour::Brown})
        for (float position : {0.0f, 0.5f, 1.0f, kNaN, 7.0f}) {
            OscState st;
            st.randomState = 777;
            float peak = 0.0f;
            for (float y : ticks(noise(colour, position), st, 0.0, 100000)) {
                ASSERT_TRUE(std::isfinite(y));
                peak = std::max(peak, std::fabs(y));
            }
            EXPECT_LE(peak, 1.3f) << colour << " " << position;
            if (colour == NoiseColour::Brown && position == 0.0f) {
                EXPECT_EQ(peak, 1.3f);  // 5.2 x the integrator reaches the limit
            }
        }
}

TEST(Noise, PositionOutOfRangeActsAsItsBound)
{
    struct Case {
        float position, same;
    };
    // Position -1 and NaN act as position 0, and position 5 acts as position 1.
    const Case cases[] = {{-1.0f, 0.0f}, {kNaN, 0.0f}, {5.0f, 1.0f}};
    for (int colour : {NoiseColour::White, NoiseColour::Pink, NoiseColour::Brown})
        for (const Case& c : cases)
            EXPECT_EQ(ticks(noise(colour, c.position), OscState{}, 0.0, 200),
                      ticks(noise(colour, c.same), OscState{}, 0.0, 200));
}

TEST(Noise, LanesGiveEachOscillatorTheBitsOfItsOwnRun)
{
    struct Case {
        const char* what;
        int colour;
        float position;
        float pinkStart;  // every pink pole's state at the start
    };
    // The last case starts the pink poles at infinity, so both runners must carry the same
    // non-finite state through.
    const Case cases[] = {
        {"white", NoiseColour::White, 0.37f, 0.0f},    {"white at 1", NoiseColour::White, 1.0f, 0.0f},
        {"pink", NoiseColour::Pink, 0.6f, 0.2f},       {"pink at 0", NoiseColour::Pink, 0.0f, 0.0f},
        {"brown", NoiseColour::Brown, 0.0f, -0.1f},    {"brown, position not a number", NoiseColour::Brown, kNaN, 0.0f},
        {"unknown colour plays white", 9, 0.5f, 0.0f}, {"filter state gone infinite", NoiseColour::Pink, 0.5f, kInf},
    };
    // Both forms: four lanes to a register, and the AVX2 form (up to eight, its white steps in
    // vector lanes too).
    const test::WideKernelSwitch restore;
    for (const bool wide : {false, true})
        for (const Case& c : cases)
            for (int lanes = 1; lanes <= (wide ? kNoiseWideLanes : kNoiseLanes); ++lanes) {
                if (wide && !hasAvx2())
                    break;
                setWideKernelsEnabled(wide);
                SCOPED_TRACE(testing::Message() << c.what << ", " << lanes << " lanes" << (wide ? ", AVX2" : ""));
                OscState alone[kNoiseWideLanes], together[kNoiseWideLanes];
                std::vector<float> expected[kNoiseWideLanes], got[kNoiseWideLanes];
                OscState* states[kNoiseWideLanes];
                float* out[kNoiseWideLanes];
                for (int j = 0; j < lanes; ++j) {
                    // Seeds differ by 2 per lane, so each lane has its own stream and every seed
                    // stays odd and nonzero.
                    alone[j].randomState = together[j].randomState =
                        0x9E3779B97F4A7C15ull + 2u * static_cast<unsigned>(j);
                    // Brown integrators start at 0, 0.05, 0.1 and so on, so the lanes begin at
                    // different levels.
                    alone[j].brown = together[j].brown = 0.05f * static_cast<float>(j);
                    for (float& p : alone[j].pink)
                        p = c.pinkStart;
                    for (float& p : together[j].pink)
                        p = c.pinkStart;
                    states[j] = &together[j];
                }
                for (int n : {3000, 7, 1, 45}) {  // a long run that drives brown to its limit, then short ones
                    for (int j = 0; j < lanes; ++j) {
                        expected[j].assign(static_cast<std::size_t>(n), 0.0f);
                        got[j].assign(static_cast<std::size_t>(n), 0.0f);
                        // Each lane's reference run uses its own state and its own output buffer.
                        noiseTickRun(alone[j], c.colour, c.position, n, expected[j].data());
                        out[j] = got[j].data();
                    }
                    // One lanes call runs on copies of the same states.
                    noiseTickRunLanes(states, lanes, c.colour, c.position, n, out);
                    for (int j = 0; j < lanes; ++j) {
                        ASSERT_EQ(std::memcmp(expected[j].data(), got[j].data(), sizeof(float) * expected[j].size()), 0)
                            << "lane " << j << ", run of " << n;
                        // The generator, the brown integrator and every pink pole must end on the
                        // same bits, since the next run starts from them.
                        ASSERT_EQ(alone[j].randomState, together[j].randomState) << j;
                        ASSERT_EQ(std::memcmp(&alone[j].brown, &together[j].brown, sizeof(float)), 0) << j;
                        ASSERT_EQ(std::memcmp(alone[j].pink, together[j].pink, sizeof alone[j].pink), 0) << j;
                    }
                }
            }
}

}  // namespace
}  // namespace vantik
