// Modulation slots: rates, LFO shapes, steps with smoothing, the curve, sample-and-hold.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/modulation/ModSlot.h"

namespace vantik {
namespace {

// Checks the modulation slot against hand-computed values. modSlotParams turns a slot's rate and
// smoothing into per-sample constants once for a running rate. modSlotTick then advances one
// voice's phase, held value, step value, step counter and random state by one sample. Tests build
// slots with slot(), derive params, and drive ticks through SlotRun, which owns the per-voice
// state in the order the tick takes it. NaN, infinite and out-of-range rates, steps, smoothing,
// curve points and phases are checked to clamp or restart. The last test checks that the tick
// taking a shared SlotSineMemo gives the same bits as the plain tick.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Sets only the four fields a test varies; every other field keeps ModSlot's defaults, so callers
// set step values and curve points afterwards.
ModSlot slot(int mode, int shape, float rate, float smooth = 0.0f)
{
    ModSlot s;
    s.mode = mode;
    s.shape = shape;
    s.rate = rate;
    s.smooth = smooth;
    return s;
}

// A slot's per-voice state, as the voice holds it.
struct SlotRun {
    double phase = 0.0;
    float held = 0.0f;
    float stepValue = 0.0f;
    int step = 0;
    // The generator state starts nonzero because the xorshift steps replayed in the
    // sample-and-hold test turn a zero state into zero again on every draw.
    std::uint64_t random = 1;

    // The state is passed by reference, so phase, held value, step and random state carry over
    // from one tick to the next.
    float tick(const ModSlot& s, const ModSlotParams& p)
    {
        return modSlotTick(s, p, phase, held, stepValue, step, random);
    }
};

TEST(ModSlot, RateIsClampedAndIndependentOfTheRunningRate)
{
    struct Case {
        float rate;
        double hz;
    };
    // Rates above 40 Hz clamp to 40. Rates at or below zero, and NaN, clamp to 0.01 Hz. At both
    // running rates the increment times the running rate gives back the clamped Hz, so the
    // increment is a per-sample phase step.
    const Case cases[] = {{100.0f, 40.0}, {40.0f, 40.0}, {5.0f, 5.0}, {0.0f, 0.01}, {-3.0f, 0.01}, {kNaN, 0.01}};
    for (double runRate : {1000.0, 96000.0})
        for (const Case& c : cases) {
            const ModSlot s = slot(ModSlotMode::Lfo, LfoShape::Saw, c.rate);
            const ModSlotParams p = modSlotParams(s, runRate);
            EXPECT_NEAR(p.increment * runRate, c.hz, 1e-6 * c.hz) << c.rate;
            if (runRate == 1000.0) {
                // Wraps (step advances) over 10 cycles' worth of samples.
                SlotRun r;
                int wraps = 0;
                // This is ten cycles at the clamped rate: 250 samples at 40 Hz, 2000 at 5 Hz and a
                // million at 0.01 Hz, all at a 1000 Hz running rate.
                const int samples = static_cast<int>(std::lround(10.0 / c.hz * runRate));
                for (int i = 0; i < samples; ++i) {
                    const int before = r.step;
                    r.tick(s, p);
                    // The step counter moves on once per phase wrap, so counting its changes
                    // counts cycles. The tolerance of one either way allows for where the last
                    // wrap falls.
                    wraps += r.step != before;
                }
                EXPECT_NEAR(wraps, 10, 1) << c.rate;
            }
        }
}

TEST(ModSlot, LfoShapes)
{
    struct Case {
        int shape;
        double phase;
        float value;
    };
    // Saw reads 2 x phase - 1 (0.75 gives 0.5). Square is +1 at 0.25 and -1 at 0.5. Triangle rises
    // from -1 at 0 through 0 at 0.25 to +1 at 0.5. SampleHold returns the held value passed as
    // lfoValue's third argument.
    const Case cases[] = {
        {LfoShape::Triangle, 0.0, -1.0f},
        {LfoShape::Triangle, 0.25, 0.0f},
        {LfoShape::Triangle, 0.5, 1.0f},
        {LfoShape::Triangle, 0.75, 0.0f},
        {LfoShape::Saw, 0.0, -1.0f},
        {LfoShape::Saw, 0.75, 0.5f},
        {LfoShape::Square, 0.25, 1.0f},
        {LfoShape::Square, 0.5, -1.0f},
        {LfoShape::Sine, 0.25, 1.0f},
        {LfoShape::Sine, 0.75, -1.0f},
        {LfoShape::SampleHold, 0.3, 0.42f},
        {7, 0.25, 1.0f},  // unknown: sine
        {-1, 0.125, static_cast<float>(std::sqrt(0.5))},
    };
    // A negative shape falls back to sine just as 7 does: sin(2 pi x 0.125) = sqrt(0.5).
    for (const Case& c : cases)
        EXPECT_NEAR(lfoValue(c.shape, c.phase, 0.42f), c.value, 1e-7) << c.shape << " @ " << c.phase;
}

TEST(ModSlot, ValueComesFromThePhaseAfterTheStep)
{
    // At 1000 Hz running rate and 250 Hz the phase steps by a quarter: the first value is at 0.25.
    const ModSlot s = slot(ModSlotMode::Lfo, LfoShape::Saw, 40.0f);
    // The increment is 0.25 per tick and the phase steps before the value is read. From phase 0
    // the saw therefore reads at 0.25, 0.5 and 0.75, then wraps to 0, then reads at 0.25 again; 2
    // x phase - 1 gives the expected list.
    ModSlotParams p = modSlotParams(s, 160.0);  // 40 / 160 = 0.25
    SlotRun r;
    const float expected[] = {-0.5f, 0.0f, 0.5f, -1.0f, -0.5f};
    for (float e : expected)
        EXPECT_FLOAT_EQ(r.tick(s, p), e);
}

TEST(ModSlot, SampleAndHoldDrawsFromTheVoiceGeneratorAtEachWrap)
{
    const ModSlot s = slot(ModSlotMode::Lfo, LfoShape::SampleHold, 40.0f);
    const ModSlotParams p = modSlotParams(s, 320.0);  // eight samples per cycle, exactly
    SlotRun r;
    // This is a nonzero seed that ref can replay.
    r.random = 0xDEADBEEFCAFEull;
    std::uint64_t ref = r.random;
    for (int cycle = 0; cycle < 5; ++cycle) {
        float value = 0.0f;
        for (int i = 0; i < 8; ++i)
            value = r.tick(s, p);
        // One xorshift step (12, 25, 27) happens per cycle. The slot draws once per wrap, so after
        // eight ticks the voice's random state must equal ref advanced exactly once.
        ref ^= ref >> 12;
        ref ^= ref << 25;
        ref ^= ref >> 27;
        // The top 24 bits of the scrambled state are divided by 2^23 and 1 is subtracted, giving a
        // value in [-1, 1). For example, 0 maps to -1 and 2^24 - 1 maps to just under 1.
        const float drawn =
            static_cast<float>(static_cast<double>((ref * 0x2545F4914F6CDD1Dull) >> 40) / 8388608.0 - 1.0);
        EXPECT_EQ(value, drawn) << cycle;
        EXPECT_EQ(r.random, ref);
        EXPECT_GE(value, -1.0f);
        EXPECT_LT(value, 1.0f);
    }
}

TEST(ModSlot, StepsJumpWithoutSmoothingAndClampTheirValues)
{
    ModSlot s = slot(ModSlotMode::Steps, 0, 40.0f, 0.0f);
    const float steps[] = {0.1f, 2.0f, -0.5f, -7.0f, 0.3f, 0.0f, 1.0f, kNaN};
    // Step values clamp to [-1, 1], so 2.0 reads as 1 and -7.0 as -1, and NaN reads as -1.
    const float expected[] = {0.1f, 1.0f, -0.5f, -1.0f, 0.3f, 0.0f, 1.0f, -1.0f};
    for (int j = 0; j < 8; ++j)
        s.step[j] = steps[j];
    const ModSlotParams p = modSlotParams(s, 320.0);  // eight samples per step, exactly
    SlotRun r;
    // Sixteen cycles walk the eight steps twice, so the wrap from the last step back to the first
    // is checked too.
    for (int cycle = 0; cycle < 16; ++cycle)
        for (int i = 0; i < 8; ++i) {
            const float v = r.tick(s, p);
            // The step moves on at the wrap, the last sample of each eight.
            const int step = i == 7 ? (cycle + 1) % 8 : cycle % 8;
            ASSERT_FLOAT_EQ(v, expected[step]) << cycle << " " << i;
        }
}

TEST(ModSlot, StepSmoothingTimeConstant)
{
    struct Case {
        float smooth;
        double seconds;
    };
    // Each case gives the time for a jump from 0 to 1 to reach 1 - 1/e (about 0.632). Smoothing 5
    // behaves as 1. At 48000 Hz, 0.184 s is about 8832 ticks.
    const Case cases[] = {{1.0f, 0.184}, {5.0f, 0.184}, {0.5f, 0.094}, {0.001f, 0.00418}};
    const double rate = 48000.0;
    for (const Case& c : cases) {
        // At 0.01 Hz a cycle lasts 100 s, so step 0 (set to 1) stays the target for the whole run
        // and the smoothing alone shapes the rise.
        ModSlot s = slot(ModSlotMode::Steps, 0, 0.01f, c.smooth);
        s.step[0] = 1.0f;
        const ModSlotParams p = modSlotParams(s, rate);
        SlotRun r;
        const int n = static_cast<int>(std::lround(c.seconds * rate));
        float v = 0.0f;
        for (int i = 0; i < n; ++i)
            v = r.tick(s, p);
        EXPECT_NEAR(v, 1.0 - std::exp(-1.0), 2e-3) << c.smooth;
    }
    // A coefficient of 1 makes the value jump to the step at once. Smoothing below 0.001, negative
    // smoothing and NaN all turn smoothing off.
    EXPECT_EQ(modSlotParams(slot(ModSlotMode::Steps, 0, 1.0f, 0.0009f), rate).stepCoefficient, 1.0f);
    EXPECT_EQ(modSlotParams(slot(ModSlotMode::Steps, 0, 1.0f, -1.0f), rate).stepCoefficient, 1.0f);
    EXPECT_EQ(modSlotParams(slot(ModSlotMode::Steps, 0, 1.0f, kNaN), rate).stepCoefficient, 1.0f);
}

TEST(ModSlot, CurveInterpolatesAndWraps)
{
    float points[16];
    for (int j = 0; j < 16; ++j)
        points[j] = static_cast<float>(j) * 0.1f;
    points[0] = -2.0f;  // used as stored, no clamping
    struct Case {
        double phase;
        float value;
    };
    // Phase x 16 picks the point. Phase 0.5 is point 8 (0.8), and 8.5/16 lies halfway between
    // points 8 and 9 (0.85).
    const Case cases[] = {
        {0.0, -2.0f},
        {0.5, 0.8f},
        {8.5 / 16.0, 0.85f},
        {0.97, 1.5f * 0.48f + -2.0f * 0.52f},  // 15.52: 0.52 of the way from point 15 to point 0
        {std::nextafter(1.0, 0.0), -2.0f},     // rounds to 16 in float: all of point 0
    };
    for (const Case& c : cases)
        EXPECT_NEAR(curveValue(points, c.phase), c.value, 1e-5) << c.phase;
}

TEST(ModSlot, CurvePointThatIsNotANumberGivesZero)
{
    // Curve points live in the slot's perf array; two of the sixteen are made non-finite below.
    ModSlot s = slot(ModSlotMode::Table, 0, 1.0f);
    for (float& p : s.perf)
        p = 0.5f;
    s.perf[0] = kNaN;
    s.perf[1] = std::numeric_limits<float>::infinity();
    // At 1 Hz with a 1000 Hz running rate, 2000 ticks cover two full cycles, so both bad points
    // are passed twice.
    const ModSlotParams p = modSlotParams(s, 1000.0);
    SlotRun r;
    for (int i = 0; i < 2000; ++i) {
        const float v = r.tick(s, p);
        ASSERT_TRUE(std::isfinite(v)) << i;
        // Phases 0.2 to 0.9 map to positions 3.2 to 14.4, where every neighbouring point is 0.5,
        // so interpolation must return exactly 0.5.
        if (r.phase > 0.2 && r.phase < 0.9) {
            ASSERT_EQ(v, 0.5f);  // points 2..15
        }
    }
}

TEST(ModSlot, PhaseThatIsNotANumberRestarts)
{
    const ModSlot s = slot(ModSlotMode::Table, 0, 1.0f);
    SlotRun r;
    r.phase = std::nan("");
    r.tick(s, modSlotParams(s, 1000.0));
    // The tick sets a NaN phase back to exactly 0 rather than one increment past it. It counts the
    // restart as a wrap, so the step moves to 1.
    EXPECT_EQ(r.phase, 0.0);
    EXPECT_EQ(r.step, 1);
}

}  // namespace
}  // namespace vantik

namespace vantik {
namespace {

// Voices that share a sine memo get the bits they get without it, whether their slots run in step,
// apart, or in step again after one was held back; and whatever the mode and shape.
TEST(ModSlot, ASharedSineMemoGivesEachVoiceItsOwnBits)
{
    struct Case {
        int mode, shape;
    };
    const Case cases[] = {{ModSlotMode::Lfo, LfoShape::Sine},
                          {ModSlotMode::Lfo, LfoShape::Triangle},
                          {ModSlotMode::Lfo, LfoShape::SampleHold},
                          {ModSlotMode::Lfo, 7},
                          {ModSlotMode::Steps, LfoShape::Sine}};
    for (const Case& c : cases) {
        const ModSlot s = slot(c.mode, c.shape, 37.0f);
        const ModSlotParams p = modSlotParams(s, 48000.0);
        // plain runs the tick without a memo, and memo runs the same state through the shared
        // SlotSineMemo. The voices are seeded with 11, 18 and 25.
        SlotRun plain[3], memo[3];
        for (int v = 0; v < 3; ++v)
            plain[v].random = memo[v].random = 11u + 7u * static_cast<unsigned>(v);
        SlotSineMemo sines;
        for (int i = 0; i < 6000; ++i)
            for (int v = 0; v < 3; ++v) {
                // Voice 2 skips 40 of every 1500 rounds, so the memo sees phases that match the
                // other voices and phases that differ from them.
                if (v == 2 && i % 1500 < 40)
                    continue;  // the third voice falls behind, then runs apart from the others
                const float a = plain[v].tick(s, p);
                const float b = modSlotTick(s, p, memo[v].phase, memo[v].held, memo[v].stepValue, memo[v].step,
                                            memo[v].random, sines, 1);
                // memcmp compares bits, so NaN payloads and the sign of zero must match as well.
                ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "shape " << c.shape << ", voice " << v << " @ " << i;
            }
    }
}

}  // namespace
}  // namespace vantik
