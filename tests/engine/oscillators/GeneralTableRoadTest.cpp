// The general road's table-reading copies take the table, the pan gains and the detune ratios once
// where they are the same for every copy; each sample must still be, bit for bit, the plain
// per-copy form: unisonCopyFrequency, unisonCopyPan of the modulated pan and readTable per copy.
// With the voice's memo, which keeps the copies' increments and mip levels while their frequencies
// hold, as well.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/common/Clamp.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/UnisonSpread.h"
#include "engine/oscillators/VoiceOscillators.h"
#include "engine/oscillators/VoiceRenderSetup.h"
#include "engine/wavetables/Bank.h"

namespace vantik {
namespace {

// The general road as it reads a table, one copy at a time with nothing kept between copies.
void plainGeneralTable(const Patch& patch, int osc, OscState& state, float levelSmoothed, const float* sources,
                       const VoiceRenderSetup& setup, double base, float detune, float& l, float& r)
{
    const float level = oscLevelModulated(patch, osc, levelSmoothed, sources);
    OscSettings s = plainOscSettings(patch.osc[osc]);
    s.position = oscPositionModulated(patch, osc, sources);
    const float pan = oscPanModulated(patch, osc, sources);
    // The modulated frequency is base times 2 to the power pitchMod/12, worked out in double. For
    // example, a pitch mod of 12 turns 330 Hz into 660 Hz.
    const double frequency = base * std::exp2(static_cast<double>(oscPitchMod(patch, osc, sources)) / 12.0);
    // Only the copy count comes from the setup. Each copy's frequency and pan are worked out again
    // inside the loop, with nothing kept from the copy before.
    const int copies = setup.copies;
    float sumL = 0.0f;
    float sumR = 0.0f;
    for (int j = 0; j < copies; ++j) {
        const double f = unisonCopyFrequency(j, copies, frequency, detune, patch.unison);
        // With one copy, panGains of the modulated pan is used directly. With more copies,
        // unisonCopyPan gives each copy its own place around that pan.
        const PanGains g = copies == 1 ? panGains(pan) : unisonCopyPan(j, copies, pan, patch.unison);
        // Copy 0 advances state.phase and copy j advances state.unisonPhase[j], so unisonPhase[0]
        // is never moved here.
        double& phase = j == 0 ? state.phase : state.unisonPhase[j];
        // The sample is read at the phase as it stood, and the phase is advanced only afterwards.
        const float y = readTable(s, phase, f, setup.bandLimit, setup.hires);
        phase += f / setup.sampleRate;
        // The phase wraps only once it reaches 1, and the floor strips every whole cycle. At
        // 140000 Hz over 96000 Hz, a step of about 1.46 still lands in [0, 1). A negative start
        // such as -0.35 is below 1 and is left to climb on its own.
        if (phase >= 1.0)
            phase -= std::floor(phase);
        // A single copy returns at once, with neither a sum nor the square-root division. The
        // order level * (gain * y) fixes its rounding.
        if (copies == 1) {
            l = level * (static_cast<float>(g.left) * y);
            r = level * (static_cast<float>(g.right) * y);
            return;
        }
        sumL += static_cast<float>(g.left) * y;
        sumR += static_cast<float>(g.right) * y;
    }
    // Several copies are divided by the square root of their count, so four copies halve the sum.
    // The level multiplies first, then the division follows, and the fast road must keep that
    // order to match the bits.
    const float norm = std::sqrt(static_cast<float>(copies));
    l = level * sumL / norm;
    r = level * sumR / norm;
}

// The bytes are compared, so -0 against +0 counts as a difference and a NaN can equal itself,
// which == would not give.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(GeneralTableRoad, GivesThePlainPerCopyBits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        int type, shape;
        float unison, blend, spread;
        float pan;
        int routedRow;  // the cell that sends the oscillator to the general road
        float pd;
        int hires;
        bool detuneMoves;         // a new detune every few samples
        double base = 330.0;      // Hz
        double firstPhase = 0.0;  // of copy 0; copy j starts 0.11 j further
        int holdSamples = 1;      // the source keeps each value this many samples
    };
    // A routedRow of -1 routes nothing. Every case must still land on the general road, as the
    // assertion after the setup requires.
    const Case cases[] = {
        {"pitch routed, unison 4", OscType::Analog, 0, 4.0f, 1.0f, 0.6f, 0.2f, ModDest::OscPitch, 0.0f, 0, false},
        {"pan routed, unison 3", OscType::Wavetable, 7, 3.0f, 0.8f, 0.4f, -0.3f, ModDest::OscPan, 0.0f, 0, false},
        {"position routed, unison 8", OscType::Wavetable, 11, 8.0f, 1.0f, 1.0f, 0.5f, ModDest::OscPosition, 0.0f, 0,
         true},
        {"level routed, unison 2, cubic", OscType::Wavetable, 3, 2.0f, 0.5f, 0.2f, 0.0f, ModDest::OscLevel, 0.0f, 1,
         false},
        {"pan -0", OscType::Analog, 2, 5.0f, 1.0f, 0.7f, -0.0f, ModDest::OscPitch, 0.0f, 0, true},
        {"pan NaN", OscType::Analog, 1, 2.0f, 1.0f, 0.7f, nan, ModDest::OscPitch, 0.0f, 0, false},
        {"pan beyond the right", OscType::Wavetable, 5, 6.0f, 1.0f, 0.9f, 3.0f, ModDest::OscPitch, 0.0f, 0, false},
        {"distorted, unison 4", OscType::Wavetable, 9, 4.0f, 1.0f, 0.5f, 0.1f, -1, 0.6f, 0, true},
        {"pitch routed, unison 1", OscType::Analog, 0, 1.0f, 1.0f, 0.5f, 0.4f, ModDest::OscPitch, 0.0f, 0, false},
        {"pan routed, unison 1", OscType::Wavetable, 2, 1.0f, 1.0f, 0.5f, -0.0f, ModDest::OscPan, 0.0f, 0, false},
        {"copies on different mip levels, unison 7", OscType::Analog, 3, 7.0f, 1.0f, 0.6f, 0.0f, ModDest::OscPosition,
         0.0f, 0, false, 4700.0},
        {"copies on different mip levels, cubic", OscType::Wavetable, 6, 5.0f, 1.0f, 0.6f, 0.0f, ModDest::OscPosition,
         0.0f, 1, true, 2900.0},
        {"phases from -0 and outside a cycle", OscType::Wavetable, 4, 6.0f, 1.0f, 0.4f, 0.3f, ModDest::OscPosition,
         0.0f, 0, false, 330.0, -0.35},
        {"a copy starting at -0, cubic", OscType::Wavetable, 8, 4.0f, 1.0f, 0.4f, 0.3f, ModDest::OscPosition, 0.0f, 1,
         false, 330.0, -0.0},
        {"more than a cycle a sample", OscType::Analog, 1, 4.0f, 1.0f, 0.4f, 0.3f, ModDest::OscPitch, 0.0f, 0, false,
         140000.0},
        {"pitch routed, held for stretches, unison 6", OscType::Wavetable, 10, 6.0f, 1.0f, 0.5f, 0.0f,
         ModDest::OscPitch, 0.0f, 1, true, 2900.0, 0.0, 9},
        {"pitch routed, held for stretches, unison 3", OscType::Analog, 2, 3.0f, 1.0f, 0.5f, 0.1f, ModDest::OscPitch,
         0.0f, 0, false, 700.0, 0.0, 4},
    };
    // The bank is built before any setup or table read.
    wt::Bank::instance().ensureBuilt();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Patch p;
        OscSettings& o = p.osc[0];
        o.enabled = 1;
        o.type = c.type;
        o.shape = c.shape;
        o.position = 0.45f;
        o.level = 0.8f;
        o.pan = c.pan;
        o.pd = c.pd;
        p.unison = {c.unison, 12.0f, c.spread, c.blend};
        p.global.hires = c.hires;
        if (c.routedRow >= 0)
            p.route[c.routedRow][0] = {ModSource::Env1, 0.7f};
        const float pitch[kOscCount] = {};
        const VoiceRenderSetup setup = makeVoiceRenderSetup(p, pitch, 0, 96000.0, 48000.0);
        // Without the general road, both render calls would be checked against a form they do not
        // use.
        ASSERT_EQ(setup.road[0], OscRoad::General);

        // All three states start alike: fast renders without a memo, kept renders with one, and
        // plain is the per-copy reference.
        OscState fast, kept, plain;
        fast.phase = kept.phase = plain.phase = c.firstPhase;
        for (int j = 0; j < kUnisonCopies; ++j)
            fast.unisonPhase[j] = kept.unisonPhase[j] = plain.unisonPhase[j] = c.firstPhase + 0.11 * j;
        // One memo lives across all 400 samples, so it is consulted both while frequencies hold
        // and after they change.
        CopyReadMemo memo;
        float sources[kModSourceCount] = {};
        float detune = 12.0f;
        for (int s = 0; s < 400; ++s) {
            // held is s rounded down to a multiple of holdSamples. With 4, samples 4 to 7 all use
            // 4, so Env1, and with it the copies' frequencies, stays fixed for those samples.
            const int held = s - s % c.holdSamples;
            sources[ModSource::Env1] = 0.5f + 0.5f * std::sin(0.05f * static_cast<float>(held));
            if (c.detuneMoves && s % 7 == 0)
                detune = s % 14 == 0 ? 12.0f + 0.01f * static_cast<float>(s) : -0.0f;
            float l = 0.0f, r = 0.0f, kl = 0.0f, kr = 0.0f, pl = 0.0f, pr = 0.0f;
            ASSERT_TRUE(renderGeneralOscillator(p, 0, fast, 0.8f, sources, setup, c.base, detune, l, r));
            ASSERT_TRUE(renderGeneralOscillator(p, 0, kept, 0.8f, sources, setup, c.base, detune, kl, kr, &memo));
            plainGeneralTable(p, 0, plain, 0.8f, sources, setup, c.base, detune, pl, pr);
            // The first sample whose bits differ stops the case and prints the sample index with
            // both pairs of outputs.
            ASSERT_TRUE(sameBits(l, pl) && sameBits(r, pr)) << s << ": " << l << " " << pl << ", " << r << " " << pr;
            ASSERT_TRUE(sameBits(kl, pl) && sameBits(kr, pr))
                << s << " with the memo: " << kl << " " << pl << ", " << kr << " " << pr;
        }
        // After 400 samples, each copy's phase must match the plain form. EXPECT_EQ uses ==, so
        // here -0 and +0 pass as equal.
        EXPECT_EQ(fast.phase, plain.phase);
        EXPECT_EQ(kept.phase, plain.phase);
        for (int j = 0; j < kUnisonCopies; ++j) {
            EXPECT_EQ(fast.unisonPhase[j], plain.unisonPhase[j]) << j;
            EXPECT_EQ(kept.unisonPhase[j], plain.unisonPhase[j]) << j;
        }
    }
}

}  // namespace
}  // namespace vantik
