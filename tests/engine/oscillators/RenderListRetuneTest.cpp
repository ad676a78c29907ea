// A list retuned to a new pitch and detune against a list filled afresh for them, and the filled
// entries against the per-copy placement they come from (unisonCopy): equal to the bit.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/RenderList.h"
#include "engine/oscillators/UnisonSpread.h"
#include "engine/voices/Voice.h"
#include "engine/wavetables/Bank.h"
#include "patch/Patch.h"

namespace vantik {
namespace {

// Frame indices, phase and oscillator are compared with ==. The crossfade, the gains and the
// increment are compared by their bytes, so a -0 or NaN that differs fails.
bool sameEntry(const RenderEntry& a, const RenderEntry& b)
{
    return a.frameA == b.frameA && a.frameB == b.frameB && std::memcmp(&a.crossfade, &b.crossfade, 4) == 0
           && std::memcmp(&a.gainL, &b.gainL, 4) == 0 && std::memcmp(&a.gainR, &b.gainR, 4) == 0 && a.phase == b.phase
           && std::memcmp(&a.increment, &b.increment, 8) == 0 && a.oscillator == b.oscillator;
}

struct Case {
    const char* what;
    float unison, blend;
    int oscillators;
    float fromFrequency, fromDetune, toFrequency, toDetune;
};

// Rig is a patch of up to c.oscillators oscillators, made deliberately uneven, plus the
// per-oscillator arrays the render list reads, all shared by the filled and the retuned lists.
struct Rig {
    Patch patch;
    Voice voice;
    float level[kOscCount] = {};
    bool flags[kOscCount] = {};
    double ratio[kOscCount] = {};

    explicit Rig(const Case& c)
    {
        wt::Bank::instance().ensureBuilt();
        patch.unison = {c.unison, 0.0f, 0.6f, c.blend};
        for (int n = 0; n < c.oscillators; ++n) {
            OscSettings& o = patch.osc[n];
            o.type = n % 2 == 0 ? OscType::Wavetable : OscType::Analog;
            o.shape = (5 * n) % 9;
            o.position = 0.13f * static_cast<float>(n % 8);
            o.pan = -0.9f + 0.3f * static_cast<float>(n % 7);
            // Oscillators with n % 5 == 3 are left off the list, and those with n % 6 == 4 get a
            // level of 0.00001.
            flags[n] = n % 5 != 3;  // some oscillators are not on the list
            level[n] = n % 6 == 4 ? 0.00001f : 0.2f + 0.1f * static_cast<float>(n % 4);  // some are silent
            // The pitch ratio is 2 to the power ((n % 5) * 7 - 12) / 12: n = 0 gives 0.5, and n =
            // 4 gives 2 to the power 16/12.
            ratio[n] = std::exp2(static_cast<double>(n % 5 * 7 - 12) / 12.0);
        }
    }

    RenderListInputs inputs(float frequency, float detune, int unisonCount)
    {
        RenderListInputs in;
        in.patch = &patch;
        in.oscLevel = level;
        in.listFlags = flags;
        in.pitchRatio = ratio;
        in.voiceFrequency = frequency;
        in.detune = detune;
        // The same sample rate and band limit feed the fill, the retune and the fresh fill, so
        // only pitch and detune differ between them.
        in.sampleRate = 96000.0;
        in.bandLimit = 19200.0;
        in.unisonCount = unisonCount;
        return in;
    }
};

TEST(RenderListRetune, GivesTheListAFreshFillGives)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"unison 1, bend up", 1.0f, 1.0f, 12, 220.0f, 8.0f, 231.3f, 8.0f},
        {"unison 2, bend down across mip levels", 2.0f, 1.0f, 24, 880.0f, 12.0f, 110.0f, 12.0f},
        {"unison 8, detune moves", 8.0f, 0.7f, 32, 440.0f, 20.0f, 440.0f, 20.5f},
        {"unison 4, both move", 4.0f, 1.0f, 17, 61.7f, 3.0f, 3520.0f, -0.0f},
        {"unison collapsed by the blend", 6.0f, 0.0f, 9, 300.0f, 10.0f, 320.0f, 40.0f},
        {"to 0 Hz", 3.0f, 1.0f, 6, 300.0f, 10.0f, 0.0f, 10.0f},
        {"to NaN", 3.0f, 1.0f, 6, 300.0f, 10.0f, nan, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c);
        // The unison value is truncated to a whole count of copies.
        const int unisonCount = static_cast<int>(c.unison);
        RenderEntry retuned[kRenderListCapacity], fresh[kRenderListCapacity];
        const int count =
            fillRenderList(retuned, rig.voice.osc, rig.inputs(c.fromFrequency, c.fromDetune, unisonCount));
        ASSERT_GT(count, 0);
        const RenderListInputs to = rig.inputs(c.toFrequency, c.toDetune, unisonCount);
        // The list filled at the old pitch is retuned in place. A fresh fill at the new pitch must
        // then give the same count and every entry bit for bit.
        retuneRenderList(retuned, count, to);
        ASSERT_EQ(fillRenderList(fresh, rig.voice.osc, to), count);
        for (int k = 0; k < count; ++k)
            EXPECT_TRUE(sameEntry(retuned[k], fresh[k])) << k;

        // Each entry as unisonCopy places copy j of its oscillator.
        const int copies = renderListCopies(unisonCount, c.blend);
        for (int k = 0, j = 0; k < count; ++k) {
            const RenderEntry& e = fresh[k];
            // j counts an entry's copy index within a run of entries from one oscillator, and
            // starts again at 0 when the oscillator changes.
            j = k > 0 && fresh[k - 1].oscillator == e.oscillator ? j + 1 : 0;
            const OscSettings& osc = rig.patch.osc[e.oscillator];
            const double base = rig.ratio[e.oscillator] * static_cast<double>(c.toFrequency);
            const UnisonCopy copy = unisonCopy(j, copies, base, c.toDetune, osc.pan, rig.patch.unison);
            // The expected increment is the copy frequency over the sample rate with no clamp,
            // compared by bytes.
            const double increment = copy.frequency / to.sampleRate;
            EXPECT_EQ(std::memcmp(&e.increment, &increment, 8), 0) << k;
            const wt::BankTable& table = wt::Bank::instance().table(oscTableSlot(osc.type, osc.shape));
            // The mip level comes from the copy frequency, raised to at least 1 Hz, against the
            // band limit.
            const int mip = wt::Bank::mipLevel(std::max(copy.frequency, 1.0), to.bandLimit);
            EXPECT_EQ(e.frameA, table.level(chooseFrames(table.frames, osc.position).frame0, mip)) << k;
            const float level = std::min(rig.level[e.oscillator], 1.0f);
            // The expected gain is the copy's left gain times the level, capped at 1, times
            // 1/sqrt(copies), worked out in double and then cast to float.
            const float gainL = static_cast<float>(copy.gainL * level * (1.0 / std::sqrt(static_cast<double>(copies))));
            EXPECT_EQ(std::memcmp(&e.gainL, &gainL, 4), 0) << k;
        }
    }
}

}  // namespace
}  // namespace vantik
