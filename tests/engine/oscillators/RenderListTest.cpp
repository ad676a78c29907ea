/*
 * Checks how the oscillator render list is built and played. fillRenderList turns a patch plus
 * per-oscillator levels, flags and pitch ratios into entries, one per unison copy. Each entry
 * holds a pointer to a phase inside the voice, a per-sample increment, left and right gains, two
 * mip-level frames and a crossfade. The scalar entry render reads an entry's frames at its phase
 * and adds the gained sample to the stereo sums and to that oscillator's own sums, then advances
 * the phase. renderEntriesScalar runs a whole list over a span and keeps per-oscillator peaks,
 * which must match the per-sample render bit for bit.
 */
#include "engine/oscillators/RenderList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/oscillators/UnisonSpread.h"
#include "engine/voices/Voice.h"
#include "engine/wavetables/Bank.h"
#include "patch/Patch.h"

namespace vantik {
namespace {

// Builds the shared bank's tables if needed and hands back that same instance, so tests that
// compare table pointers look at the tables the list was filled from.
const wt::Bank& builtBank()
{
    wt::Bank::instance().ensureBuilt();
    return wt::Bank::instance();
}

// One voice and the inputs for a list of the oscillators marked in `flags`.
struct ListRig {
    Patch patch;
    Voice voice;
    // Levels default to 0.5, which sets the gain magnitudes the unison test expects. Flags default
    // to false, so nothing is listed until a test marks an oscillator.
    float level[kOscCount] = {};
    bool flags[kOscCount] = {};
    double ratio[kOscCount] = {};
    // Sized to the full list capacity, which the full-stack test expects every oscillator with
    // eight copies to fill.
    RenderEntry list[kRenderListCapacity];

    ListRig()
    {
        builtBank();
        for (int n = 0; n < kOscCount; ++n) {
            level[n] = 0.5f;
            ratio[n] = 1.0;
        }
    }

    // Returns the number of entries written, whose phase pointers point into voice.osc. At 48 kHz
    // a voice frequency of 220 Hz gives a base increment of 220 / 48000 per sample, and bandLimit
    // over the voice frequency picks the mip level.
    int build(int unisonCount, float detune, float fv = 220.0f)
    {
        RenderListInputs in;
        in.patch = &patch;
        in.oscLevel = level;
        in.listFlags = flags;
        in.pitchRatio = ratio;
        in.voiceFrequency = fv;
        in.detune = detune;
        in.sampleRate = 48000.0;
        in.bandLimit = 19200.0;
        in.unisonCount = unisonCount;
        return fillRenderList(list, voice.osc, in);
    }
};

// Cents of a frequency ratio: a ratio of 2 gives 1200 and a ratio of 1 gives 0.
double centsOf(double ratio) { return 1200.0 * std::log2(ratio); }

// Pan position back from an entry's gains: the angle is (pan + 1) x pi / 4.
double panOf(const RenderEntry& e) { return std::atan2(e.gainR, e.gainL) / (M_PI / 4.0) - 1.0; }

// Copies sit evenly from −detune × blend to +detune × blend cents, and their pans spread by
// ±spread × blend around the oscillator's pan. For example, 4 copies at detune 30 give −30, −10,
// 10 and 30 cents, and spread 0.5 gives pans ±0.5 and ±1/6.
TEST(RenderList, UnisonCopiesSitAtEvenOffsetsWithDetuneAndPanSpread)
{
    struct Case {
        int count;
        float blend, detune, spread, pan;
        std::vector<double> cents, pans;
    };
    const Case cases[] = {
        {1, 1.0f, 30.0f, 1.0f, 0.25f, {0.0}, {0.25}},
        {3, 0.5f, 20.0f, 1.0f, 0.0f, {-10.0, 0.0, 10.0}, {-0.5, 0.0, 0.5}},
        {4, 1.0f, 30.0f, 0.5f, 0.0f, {-30.0, -10.0, 10.0, 30.0}, {-0.5, -1.0 / 6, 1.0 / 6, 0.5}},
        {4, 1.0f, 30.0f, 0.5f, 0.2f, {-30.0, -10.0, 10.0, 30.0}, {-0.3, 0.2 - 1.0 / 6, 0.2 + 1.0 / 6, 0.7}},
        // The spread is clamped at the edges of the stereo field.
        {2, 1.0f, 10.0f, 1.0f, 0.8f, {-10.0, 10.0}, {-0.2, 1.0}},
        // A blend at or below the threshold collapses the stack into one undetuned, unscaled copy.
        {4, 0.0f, 30.0f, 0.5f, 0.0f, {0.0}, {0.0}},
        {4, 0.001f, 30.0f, 0.5f, 0.0f, {0.0}, {0.0}},
        {8, 1.0f, 14.0f, 0.0f, -0.5f, {-14.0, -10.0, -6.0, -2.0, 2.0, 6.0, 10.0, 14.0}, std::vector<double>(8, -0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "copies " << c.count << " blend " << c.blend << " pan " << c.pan);
        ListRig rig;
        rig.flags[0] = true;
        rig.patch.osc[0].pan = c.pan;
        rig.patch.unison.blend = c.blend;
        rig.patch.unison.spread = c.spread;
        const int count = rig.build(c.count, c.detune);
        ASSERT_EQ(count, static_cast<int>(c.cents.size()));
        // Each copy's gain magnitude is the level 0.5 times 1 / sqrt(copies), so four copies of
        // 0.25 have powers summing to 0.25, the power of one copy at 0.5. A collapsed stack has
        // count 1 and keeps 0.5.
        const double norm = 1.0 / std::sqrt(static_cast<double>(count));
        const double baseIncrement = 220.0 / 48000.0;
        for (int j = 0; j < count; ++j) {
            const RenderEntry& e = rig.list[j];
            EXPECT_NEAR(centsOf(e.increment / baseIncrement), c.cents[j], 1e-9);
            EXPECT_NEAR(panOf(e), c.pans[j], 1e-6);
            EXPECT_NEAR(std::hypot(e.gainL, e.gainR), 0.5 * norm, 1e-6);
            EXPECT_EQ(e.oscillator, 0);
            // Copy 0 advances the oscillator's main phase and copy j advances unisonPhase[j], so
            // unisonPhase[0] is not pointed at here.
            EXPECT_EQ(e.phase, j == 0 ? &rig.voice.osc[0].phase : &rig.voice.osc[0].unisonPhase[j]);
        }
    }
}

// Position × (frames − 1) picks two adjacent frames and the fraction between them. In slot 4,
// position 0.5 gives 7.5, so frames 7 and 8 with crossfade 0.5, and position 1 gives frame 15
// twice with crossfade 0.
TEST(RenderList, EntriesReadTheChosenTableFramesAndMipLevel)
{
    const wt::Bank& bank = builtBank();
    struct Case {
        int type, shape;
        float position;
        int slot, frame0, frame1;
        float crossfade;
    };
    const Case cases[] = {
        {OscType::Wavetable, 4, 1.0f, 4, 15, 15, 0.0f}, {OscType::Wavetable, 4, 0.5f, 4, 7, 8, 0.5f},
        {OscType::Wavetable, 40, 0.0f, 25, 0, 1, 0.0f}, {OscType::Analog, 0, 0.5f, 26, 0, 1, 0.5f},
        {OscType::Analog, 9, 1.0f, 26, 1, 1, 0.0f},     {OscType::Analog, 3, 0.25f, 29, 0, 1, 0.25f},
        {OscType::Analog, 4, 0.5f, 30, 3, 4, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " shape " << c.shape << " position " << c.position);
        ListRig rig;
        rig.flags[5] = true;
        rig.patch.osc[5].type = c.type;
        rig.patch.osc[5].shape = c.shape;
        rig.patch.osc[5].position = c.position;
        const float fv = 1000.0f;  // 19200 / 1000 = 19.2: mip level 6
        ASSERT_EQ(rig.build(1, 0.0f, fv), 1);
        const wt::BankTable& table = bank.table(c.slot);
        // The entry must hold the bank's own level-6 frame pointers, so addresses are compared,
        // not sample values.
        EXPECT_EQ(rig.list[0].frameA, table.level(c.frame0, 6));
        EXPECT_EQ(rig.list[0].frameB, table.level(c.frame1, 6));
        EXPECT_FLOAT_EQ(rig.list[0].crossfade, c.crossfade);
    }
}

TEST(RenderList, LevelsAboveOneCountAsOneAndSilentOscillatorsGetNoEntry)
{
    struct Case {
        float level;
        int entries;
        float gainL;
    };
    // Gain of each side at pan 0 and level 1: cos(pi/4), about 0.7071.
    const float centre = static_cast<float>(std::cos(M_PI / 4.0));
    // A level of 1.3 gives the same gain as 1. A level of 0.00005 still gets an entry, while
    // 0.00004, negatives and NaN get none, so the silence cut lies between those two levels.
    const Case cases[] = {
        {1.3f, 1, centre},   {1.0f, 1, centre}, {0.5f, 1, 0.5f * centre}, {0.00005f, 1, 0.00005f * centre},
        {0.00004f, 0, 0.0f}, {-0.2f, 0, 0.0f},  {std::nanf(""), 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ListRig rig;
        rig.flags[2] = true;
        rig.level[2] = c.level;
        ASSERT_EQ(rig.build(1, 0.0f), c.entries);
        if (c.entries == 1) {
            EXPECT_NEAR(rig.list[0].gainL, c.gainL, 1e-7);
        }
    }
}

TEST(RenderList, OnlyFlaggedOscillatorsInIndexOrderWithCopiesAdjacent)
{
    ListRig rig;
    rig.patch.unison.blend = 1.0f;
    const int flagged[] = {1, 7, 31};
    for (int n : flagged)
        rig.flags[n] = true;
    // Three copies each of oscillators 1, 7 and 31 give nine entries in ascending oscillator
    // order, with entry k belonging to flagged[k / 3].
    ASSERT_EQ(rig.build(3, 10.0f), 9);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(rig.list[k].oscillator, flagged[k / 3]);
}

TEST(RenderList, FullStackOfEveryOscillatorFillsTheList)
{
    ListRig rig;
    rig.patch.unison.blend = 1.0f;
    for (bool& f : rig.flags)
        f = true;
    EXPECT_EQ(rig.build(8, 10.0f), kRenderListCapacity);
}

// A single frame and entry at a given phase, for the scalar entry render.
struct EntryRig {
    std::vector<float> a = std::vector<float>(kRenderTableSize);
    std::vector<float> b = std::vector<float>(kRenderTableSize);
    double phase = 0.0;
    RenderEntry entry;

    EntryRig()
    {
        // Frame a is a sine with a tenth-level seventh harmonic. Frame b is a ramp from −0.5 to
        // just under 0.5, so any crossfade moves the value away from frame a's.
        for (int i = 0; i < kRenderTableSize; ++i) {
            a[i] = static_cast<float>(std::sin(2.0 * M_PI * i / kRenderTableSize)
                                      + 0.1 * std::sin(2.0 * M_PI * 7 * i / kRenderTableSize));
            b[i] = static_cast<float>(i) / kRenderTableSize - 0.5f;
        }
        entry.frameA = a.data();
        entry.frameB = b.data();
        // Unequal gains of opposite sign keep the left and right results apart. Oscillator 3 sends
        // the per-oscillator sums to slot 3 of oscL and oscR.
        entry.gainL = 0.75f;
        entry.gainR = -0.25f;
        entry.phase = &phase;
        entry.oscillator = 3;
    }
};

// The expected sample is the bank's own read of frame a, moved toward frame b by the crossfade,
// times each side's gain. The phase must end at phase + increment wrapped into [0, 1); for
// example, 0.5 + 1.25 = 1.75 becomes 0.75.
TEST(RenderList, ScalarEntryReadsLikeTheBankAndAdvancesItsPhase)
{
    struct Case {
        double phase, increment;
        float crossfade;
        bool hires;
        double nextPhase;
    };
    const Case cases[] = {
        {0.0, 0.01, 0.0f, false, 0.01},
        {0.25, 0.01, 0.3f, false, 0.26},
        {0.61803, 0.002, 0.0f, true, 0.62003},
        {0.61803, 0.002, 0.7f, true, 0.62003},
        // 0.9999 x 2048 = 2047.8: the linear read blends the last sample with the first, and the
        // phase wraps.
        {0.9999, 0.0002, 0.0f, false, 0.0001},
        {0.9999, 0.0002, 0.0f, true, 0.0001},
        // Increments beyond a cycle still leave the phase in [0, 1).
        {0.5, 1.25, 0.0f, false, 0.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "phase " << c.phase << " crossfade " << c.crossfade << " hires " << c.hires);
        EntryRig rig;
        rig.phase = c.phase;
        rig.entry.increment = c.increment;
        rig.entry.crossfade = c.crossfade;

        float a = wt::Bank::readLevel(rig.a.data(), c.phase, c.hires);
        if (c.crossfade > 0.0f)
            a = a + (wt::Bank::readLevel(rig.b.data(), c.phase, c.hires) - a) * c.crossfade;

        // Nonzero starting sums show that the render adds to left and right rather than
        // overwriting them.
        float left = 1.0f, right = 2.0f;
        float oscL[kRenderOscillators] = {}, oscR[kRenderOscillators] = {};
        renderEntryScalar(rig.entry, c.hires, left, right, oscL, oscR);
        const float tolerance = c.hires ? 2e-7f : 0.0f;  // cubic: the polynomial is grouped differently
        EXPECT_NEAR(left - 1.0f, 0.75f * a, tolerance + 1e-7f);
        EXPECT_NEAR(oscL[3], 0.75f * a, tolerance);
        EXPECT_NEAR(oscR[3], -0.25f * a, tolerance);
        EXPECT_NEAR(rig.phase, c.nextPhase, 1e-12);
        EXPECT_GE(rig.phase, 0.0);
        EXPECT_LT(rig.phase, 1.0);
    }
}

TEST(RenderList, ScalarEntryWrapReadBlendsLastAndFirstSample)
{
    EntryRig rig;
    rig.phase = 0.9999;
    rig.entry.increment = 0.0002;
    float left = 0.0f, right = 0.0f;
    float oscL[kRenderOscillators] = {}, oscR[kRenderOscillators] = {};
    renderEntryScalar(rig.entry, false, left, right, oscL, oscR);
    // f is the fractional table position, 0.9999 × 2048 − 2047 = 0.7952. The read weights the last
    // sample by 1 − f and wraps to sample 0 for the other.
    const float f = static_cast<float>(0.9999 * kRenderTableSize - 2047.0);
    EXPECT_FLOAT_EQ(left, 0.75f * (rig.a[2047] * (1.0f - f) + rig.a[0] * f));
}

TEST(RenderList, SpanPeaksAreOfEachOscillatorsSummedCopies)
{
    // Two copies of oscillator 0 in opposite phase cancel: its peak is the peak of the sum, not of
    // either copy. Oscillator 1 alone peaks at its own largest contribution.
    EntryRig rig;
    double phases[3] = {0.1, 0.1, 0.3};
    RenderEntry list[3] = {rig.entry, rig.entry, rig.entry};
    for (int k = 0; k < 3; ++k) {
        list[k].phase = &phases[k];
        list[k].increment = 0.013;
    }
    list[0].oscillator = list[1].oscillator = 0;
    // Negated gains with the same starting phase make copy 1 the exact negative of copy 0 at every
    // sample, so oscillator 0's summed contribution and its peak stay 0.
    list[1].gainL = -list[0].gainL;
    list[1].gainR = -list[0].gainR;
    list[2].oscillator = 1;

    constexpr int n = 32;
    float outL[n] = {}, outR[n] = {};
    float peakL[kRenderOscillators] = {}, peakR[kRenderOscillators] = {};
    // Renders all 32 samples at once. The per-sample loop below must reproduce its buffers bit for
    // bit, and oscillator 1's peak must be the largest absolute per-sample sum.
    renderEntriesScalar(list, 3, n, false, outL, outR, peakL, peakR);

    // The same list one sample at a time.
    double again[3] = {0.1, 0.1, 0.3};
    RenderEntry single[3] = {list[0], list[1], list[2]};
    float peak1 = 0.0f;
    for (int k = 0; k < 3; ++k)
        single[k].phase = &again[k];
    for (int s = 0; s < n; ++s) {
        float l = 0.0f, r = 0.0f;
        float sumL[kRenderOscillators] = {}, sumR[kRenderOscillators] = {};
        renderEntriesScalarSample(single, 3, false, l, r, sumL, sumR);
        EXPECT_EQ(outL[s], l);
        EXPECT_EQ(outR[s], r);
        peak1 = std::max(peak1, std::fabs(sumL[1]));
    }
    EXPECT_EQ(peakL[0], 0.0f);
    EXPECT_EQ(peakR[0], 0.0f);
    EXPECT_EQ(peakL[1], peak1);
    EXPECT_GT(peak1, 0.1f);
    // Both renders took phase 0 through the same 32 steps of 0.013, so the phases must agree
    // exactly.
    EXPECT_EQ(phases[0], again[0]);
}

TEST(RenderList, CacheKeyDetuneIsZeroWheneverOnlyOneCopyIsBuilt)
{
    struct Case {
        int unisonCount;
        float blend;
        int copies;
    };
    // A blend of 0.001 or less collapses four copies to one, while 0.0011 keeps all four.
    // renderListDetune then reports 0 for any single copy, so the key of a one-copy list does not
    // vary with detune.
    const Case cases[] = {{1, 1.0f, 1}, {4, 0.0f, 1}, {4, 0.0005f, 1}, {4, 0.001f, 1}, {4, 0.0011f, 4}, {8, 1.0f, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unisonCount << " voices, blend " << c.blend);
        EXPECT_EQ(renderListCopies(c.unisonCount, c.blend), c.copies);
        EXPECT_EQ(renderListDetune(renderListCopies(c.unisonCount, c.blend), 12.5f), c.copies > 1 ? 12.5f : 0.0f);
    }
}

}  // namespace
}  // namespace vantik
