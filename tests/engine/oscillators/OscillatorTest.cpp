// Table oscillators: slot and frame choice, the crossfade, phase increments, sync, phase
// distortion and guarded reads of values that are not numbers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/engine/oscillators/OscSettingsFor.h"
#include "engine/oscillators/Oscillator.h"
#include "engine/wavetables/Bank.h"

namespace vantik {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// kRate is the sample rate of the tick tests, and kBand is their band limit.
constexpr double kRate = 48000.0;
constexpr double kBand = 19200.0;

// ensureBuilt is called on every use, so no test reads a table from a bank that was never built.
const wt::Bank& bank()
{
    wt::Bank::instance().ensureBuilt();
    return wt::Bank::instance();
}

OscSettings osc(int type, int shape, float position = 0.0f) { return test::enabledOsc(type, shape, position); }

TEST(OscTableSlot, ChoiceByTypeAndShape)
{
    struct Case {
        int type, shape, slot;
    };
    // Wavetable shapes are clamped to slots 0 to 25, so 30 reads 25 and -3 reads 0. Analog shapes
    // 0 to 6 take slot 26 + shape, other analog shapes fall back to 26, and type 7 reads as
    // analog, giving 26 + 2 = 28.
    const Case cases[] = {
        {OscType::Wavetable, 0, 0},   {OscType::Wavetable, 7, 7},
        {OscType::Wavetable, 25, 25}, {OscType::Wavetable, 30, 25},
        {OscType::Wavetable, -3, 0},  {OscType::Analog, 0, 26},
        {OscType::Analog, 1, 27},     {OscType::Analog, 3, 29},
        {OscType::Analog, 4, 30},     {OscType::Analog, 6, 32},
        {OscType::Analog, 7, 26},     {OscType::Analog, 9, 26},
        {OscType::Analog, -1, 26},    {7, 2, 28},  // unknown types read as analog
    };
    for (const Case& c : cases)
        EXPECT_EQ(oscTableSlot(c.type, c.shape), c.slot) << c.type << "/" << c.shape;
}

TEST(ReadTable, ReadsTheChosenSlotAndFrames)
{
    const double phase = 0.3127;
    struct Case {
        int type, shape;
        float position;
        int slot, frame0, frame1;
        float fade;
    };
    // The frames are chosen at position times (frames - 1). With 16 frames, 0.5 gives 7.5, that is
    // frames 7 and 8 with a fade of 0.5, and 0.25 gives 3.75, that is 3 and 4 with 0.75. With 8
    // frames, 0.5 gives 3.5. Positions of 1 and above, negative ones and NaN are clamped to a
    // frame at an end.
    const Case cases[] = {
        {OscType::Wavetable, 30, 0.0f, 25, 0, 1, 0.0f},  // shape beyond the bank: last wavetable
        {OscType::Wavetable, 4, 0.5f, 4, 7, 8, 0.5f},    // 16 frames: 7.5
        {OscType::Wavetable, 4, 1.0f, 4, 15, 15, 0.0f},  // position 1 reads the last frame alone
        {OscType::Wavetable, 4, 1.7f, 4, 15, 15, 0.0f},
        {OscType::Wavetable, 4, -0.2f, 4, 0, 1, 0.0f},
        {OscType::Wavetable, 4, kNaN, 4, 0, 1, 0.0f},  // not a number: frame 0, never a wild frame
        {OscType::Wavetable, 11, 0.25f, 11, 3, 4, 0.75f},
        {OscType::Analog, 0, 0.5f, 26, 0, 1, 0.5f},  // 2 frames mix equally
        {OscType::Analog, 7, 0.5f, 26, 0, 1, 0.5f},  // unknown analog shape: saw
        {OscType::Analog, 4, 0.5f, 30, 3, 4, 0.5f},  // 8 frames: 3.5
        {OscType::Analog, 3, 1.0f, 29, 1, 1, 0.0f},
    };
    const wt::Bank& b = bank();
    for (const Case& c : cases) {
        const OscSettings s = osc(c.type, c.shape, c.position);
        // The frame choice is checked on its own first. readTable is then checked against a mix
        // rebuilt by hand from those frames.
        const FrameChoice f = chooseFrames(b.table(c.slot).frames, c.position);
        EXPECT_EQ(f.frame0, c.frame0) << c.shape << " @ " << c.position;
        EXPECT_EQ(f.frame1, c.frame1) << c.shape << " @ " << c.position;
        EXPECT_FLOAT_EQ(f.crossfade, c.fade) << c.shape << " @ " << c.position;
        for (bool cubic : {false, true}) {
            const float a = wt::Bank::readLevel(b.table(c.slot).level(c.frame0, 2), phase, cubic);
            const float bb = wt::Bank::readLevel(b.table(c.slot).level(c.frame1, 2), phase, cubic);
            // With a fade of 0, the expected value is frame0 alone rather than the mix formula,
            // because the exact EXPECT_EQ below holds readTable to that single read.
            const float expected = c.fade == 0.0f ? a : a + (bb - a) * c.fade;
            // 100 Hz under a 30 kHz limit: ratio 300, mip level 2.
            EXPECT_EQ(readTable(s, phase, 100.0, 30000.0, cubic), expected) << c.shape << " @ " << c.position;
        }
    }
}

TEST(ReadTable, MipLevelFollowsFrequencyAndBandLimit)
{
    const OscSettings s = osc(OscType::Analog, 0, 0.0f);
    const wt::BankTable& saw = bank().table(26);
    struct Case {
        double frequency, bandLimit;
        int level;
    };
    // The mip level follows bandLimit / frequency. 19200/18 is about 1066, giving level 0, and
    // 19200/100 = 192 gives level 3. Frequencies below 1 Hz and NaN read level 0, and a frequency
    // above the limit reads the top level, 10.
    const Case cases[] = {
        {0.5, 19200.0, 0},                             // below 1 Hz counts as 1 Hz
        {18.0, 19200.0, 0},                            // ratio 1066
        {100.0, 19200.0, 3},                           // ratio 192
        {5000.0, 19200.0, 9}, {30000.0, 19200.0, 10},  // even the fundamental above the limit: level 10
        {kNaN, 19200.0, 0},
    };
    // Each case reads the saw slot, frame 0, at phase 0.1 and compares the bits with a direct read
    // of the expected level.
    for (const Case& c : cases)
        EXPECT_EQ(readTable(s, 0.1, c.frequency, c.bandLimit, false),
                  wt::Bank::readLevel(saw.level(0, c.level), 0.1, false))
            << c.frequency;
}

TEST(ReadTable, PhaseDistortionBendsThePhase)
{
    const wt::BankTable& t = bank().table(27);
    struct Case {
        float pd;
        double phase;
        double bent;
    };
    // The bent phase is phase + 0.45 pd sin(2 pi phase), wrapped into a cycle. At pd 0.5 and phase
    // 0.75, that is 0.75 + 0.225 * sin(3 pi / 2) = 0.525.
    const Case cases[] = {
        {0.0f, 0.25, 0.25},
        {0.001f, 0.25, 0.25},  // at the threshold: no effect
        {1.0f, 0.25, 0.70},    // 0.25 + 0.45 sin(pi / 2)
        {0.5f, 0.75, 0.525},   // 0.75 - 0.225
        {1.0f, 0.5, 0.5},      // sin(pi) is (almost) 0
        {1.0f, 0.9, std::fmod(0.9 + 0.45 * std::sin(2 * 3.141592653589793 * 0.9) + 1.0, 1.0)},
    };
    for (const Case& c : cases) {
        OscSettings s = osc(OscType::Analog, 1, 0.0f);
        s.pd = c.pd;
        // The tolerance covers sin(pi) not being exactly 0, and the rounding of the bend against
        // the hand-computed phase.
        EXPECT_NEAR(readTable(s, c.phase, 100.0, 30000.0, false), wt::Bank::readLevel(t.level(0, 2), c.bent, false),
                    2e-6)
            << c.pd << " " << c.phase;
    }
}

TEST(ReadTable, ValuesThatAreNotNumbersReadValidSamples)
{
    struct Case {
        double phase;
        float pd;
        double frequency;
        double bandLimit;
    };
    // Each case makes one input non-finite or huge: the phase, the distortion, the frequency or
    // the band limit. Each shape is read with cubic interpolation, and the sample must stay finite
    // and within [-1, 1].
    const Case cases[] = {
        {std::nan(""), 0.0f, 100.0, kBand}, {std::numeric_limits<double>::infinity(), 0.0f, 100.0, kBand},
        {1e300, 0.0f, 100.0, kBand},        {0.3, kInf, 100.0, kBand},  // infinite distortion: phase not a number
        {0.3, kNaN, 100.0, kBand},          {0.3, 1e30f, 100.0, kBand},
        {0.3, 0.0f, kInf, kBand},           {0.3, 0.0f, 100.0, std::nan("")},
    };
    for (const Case& c : cases)
        for (int shape : {0, 4}) {
            OscSettings s = osc(OscType::Wavetable, shape, 0.6f);
            s.pd = c.pd;
            const float y = readTable(s, c.phase, c.frequency, c.bandLimit, true);
            EXPECT_TRUE(std::isfinite(y) && std::fabs(y) <= 1.0f) << c.phase << " " << c.pd;
        }
}

TEST(OscTick, PhaseIncrementIsClamped)
{
    struct Case {
        double frequency, sampleRate, increment;
    };
    // The increment is clamped to [0, 0.47], and 22560 / 48000 is exactly 0.47. Negative, NaN and
    // -0 frequencies give 0, a rate of 0 gives an infinite step that is clamped to 0.47, and 0/0
    // gives NaN, which becomes 0.
    const Case cases[] = {
        {1000.0, kRate, 1000.0 / kRate},
        {22560.0, kRate, 0.47},
        {30000.0, kRate, 0.47},
        {1e12, kRate, 0.47},
        {-100.0, kRate, 0.0},
        {std::nan(""), kRate, 0.0},
        {1000.0, 0.0, 0.47},  // a rate of 0 gives an infinite increment, clamped
        {0.0, 0.0, 0.0},      // 0 / 0 is not a number: no motion
        {-0.0, kRate, 0.0},
        {kRate * 0.47, kRate, 0.47},
        {std::numeric_limits<double>::infinity(), kRate, 0.47},
    };
    bank();  // oscTick reads the tables
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(phaseIncrement(c.frequency, c.sampleRate), c.increment) << c.frequency;
        // Two at a time and one left over, with +0 for every increment of 0.
        const double frequencies[3] = {c.frequency, c.frequency, c.frequency};
        double increments[3];
        phaseIncrements(frequencies, c.sampleRate, 3, increments);
        // Each increment from the batch call must have the same bytes as the single call, so the
        // batch may not keep a -0 that the single call turns to +0.
        const double one = phaseIncrement(c.frequency, c.sampleRate);
        for (const double x : increments)
            EXPECT_EQ(std::memcmp(&x, &one, sizeof x), 0) << c.frequency;
        OscState st;
        st.phase = 0.5;
        float out = 0.0f;
        // Starting from 0.5, the phase moves by the clamped increment and wraps. For example, the
        // 0.47 cases end at 0.97 and the zero-increment cases stay at 0.5.
        oscTick(osc(OscType::Analog, 0), st, c.frequency, c.sampleRate, kBand, false, out);
        EXPECT_DOUBLE_EQ(st.phase, std::fmod(0.5 + c.increment, 1.0)) << c.frequency;
        EXPECT_TRUE(std::isfinite(out));
    }
}

// A negative frequency gives an increment of 0, so the phase never moves and every tick repeats
// the first output exactly.
TEST(OscTick, NegativeFrequencyHoldsTheOutputStill)
{
    OscState st;
    st.phase = 0.3;
    float first = 0.0f, out = 0.0f;
    oscTick(osc(OscType::Wavetable, 2, 0.4f), st, -440.0, kRate, kBand, true, first);
    for (int i = 0; i < 10; ++i) {
        oscTick(osc(OscType::Wavetable, 2, 0.4f), st, -440.0, kRate, kBand, true, out);
        EXPECT_EQ(out, first);
    }
}

// Each tick must output the read at the phase before it moves, then advance by 443/48000 and wrap
// by the floor. Output and phase are both compared exactly on each of 500 ticks.
TEST(OscTick, TableOscillatorReadsThenAdvances)
{
    const OscSettings s = osc(OscType::Wavetable, 9, 0.37f);
    OscState st;
    double phase = 0.0;
    const double f = 443.0 / kRate;
    for (int i = 0; i < 500; ++i) {
        float out = 0.0f;
        oscTick(s, st, 443.0, kRate, kBand, false, out);
        ASSERT_EQ(out, readTable(s, phase, 443.0, kBand, false)) << i;
        phase += f;
        if (phase >= 1.0)
            phase -= std::floor(phase);
        ASSERT_EQ(st.phase, phase);
    }
}

// Counts the restarts of the oscillator's cycle over one of its cycles.
int syncRestarts(float sync, int samplesPerCycle)
{
    OscSettings s = osc(OscType::Analog, 0);
    s.sync = sync;
    OscState st;
    int restarts = 0;
    double expectedPhase = 0.0;
    // f is the step per sample that fits one cycle into samplesPerCycle samples, so the tick
    // frequency is kRate * f.
    const double f = 1.0 / samplesPerCycle;
    for (int i = 0; i < samplesPerCycle; ++i) {
        float out = 0.0f;
        oscTick(s, st, kRate * f, kRate, kBand, false, out);
        expectedPhase += f;
        if (st.phase + 1e-9 < expectedPhase - std::floor(expectedPhase)) {
            ++restarts;
            expectedPhase = st.phase;
        }
    }
    return restarts;
}

TEST(OscTick, HardSyncRestartsTheCycle)
{
    struct Case {
        float sync;
        int restarts;
    };
    // Over one 800-sample cycle, sync 0 and sync 0.001 never restart, sync 1 restarts 8 times, 1/7
    // restarts twice and 3/7 four times.
    const Case cases[] = {{0.0f, 0}, {0.001f, 0}, {1.0f, 8}, {1.0f / 7.0f, 2}, {3.0f / 7.0f, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(syncRestarts(c.sync, 800), c.restarts) << c.sync;
}

TEST(OscTick, InfiniteSyncDoesNotLeaveThePhaseBroken)
{
    OscSettings s = osc(OscType::Analog, 1);
    s.sync = kInf;
    OscState st;
    for (int i = 0; i < 100; ++i) {
        float out = 0.0f;
        oscTick(s, st, i % 2 ? 0.0 : 500.0, kRate, kBand, false, out);  // f of 0 gives inf x 0
        ASSERT_TRUE(std::isfinite(out));
        // Even with infinite sync, both the main phase and the sync phase must stay within [0, 1)
        // on every tick.
        ASSERT_TRUE(st.phase >= 0.0 && st.phase < 1.0);
        ASSERT_TRUE(st.syncPhase >= 0.0 && st.syncPhase < 1.0);
    }
}

}  // namespace
}  // namespace vantik
