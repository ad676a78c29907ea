/*
 * Checks soundTailSeconds, the estimate of how long a patch keeps sounding after its keys are
 * released, against rendered audio. listenAfterRelease holds a loud chord for a second, lets it
 * go, and reports the last moment the output rose above the tail's silence level. Small helpers
 * derive test patches from a sine patch by setting one effect slot or the release. The tests
 * require the estimate to outlast the heard sound without overstating it badly. They also check
 * how effect slots and their mix routes count, that longer settings lengthen the estimate, that it
 * stays the same across rates and quality settings, and that it is infinite when a voice cannot
 * end.
 */
#include "engine/host/SoundTail.h"

#include "patch/FactoryPreset.h"
#include "tests/engine/host/EngineHostFixture.h"
#include "tests/engine/host/TailRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {
using namespace vantik;
using tailtest::listenAfterRelease;

// Listens a little past the estimate: the output must have fallen silent before it ends.
constexpr double kListenPastSeconds = 0.5;

// Works on a copy of the patch: the effect type, then its mix, then three parameters a, b and c
// whose meaning depends on the type.
Patch withSlot(Patch p, int slot, int type, float mix, float a, float b, float c)
{
    p.fx[slot] = {type, mix, a, b, c};
    return p;
}

// Sets r of env[0]. The cases below treat this value as the release time in seconds.
Patch withRelease(Patch p, float seconds)
{
    p.env[0].r = seconds;
    return p;
}

// The sine patch with a short release: the effects and the equaliser make the tail.
Patch dry() { return withRelease(hosttest::sinePatch(), 0.05f); }

TEST(SoundTail, EachPartOfThePatchIsCoveredAndNoneFarOverstated)
{
    struct Case {
        const char* what;
        Patch patch;
    };
    // The arpeggiator case starts from a 0.3 s release, so the last gate outlasts the release on
    // its own.
    Patch arp = withRelease(hosttest::sinePatch(), 0.3f);
    arp.arp = {ArpMode::Up, 0.5f, 1, 0.95f, 16};  // the last note holds for 1.9 s after the keys go up
    // A reverb in slot 2, with the first two equaliser gains raised to 12, so the case covers the
    // equaliser's part in the tail.
    Patch boosted = withSlot(dry(), 2, FxType::Reverb, 0.5f, 0.6f, 0.2f, 0.0f);
    boosted.eq.g[0] = boosted.eq.g[1] = 12.0f;
    const Case cases[] = {
        {"no effect, short release", dry()},
        {"no effect, long release", withRelease(hosttest::sinePatch(), 4.0f)},
        {"longest, fullest delay", withSlot(dry(), 0, FxType::Delay, 1.0f, 1.0f, 0.82f, 0.05f)},
        {"short delay, dark feedback", withSlot(dry(), 1, FxType::Delay, 0.3f, 0.0f, 0.7f, 0.95f)},
        {"largest reverb", withSlot(dry(), 2, FxType::Reverb, 1.0f, 1.0f, 0.0f, 0.0f)},
        {"chorus", withSlot(dry(), 0, FxType::Chorus, 0.5f, 1.0f, 1.0f, 1.0f)},
        {"three slots in series", withSlot(withSlot(withSlot(dry(), 0, FxType::Chorus, 0.5f, 0.3f, 0.5f, 0.5f), 1,
                                                    FxType::Delay, 0.5f, 0.5f, 0.6f, 0.3f),
                                           2, FxType::Reverb, 0.5f, 0.8f, 0.3f, 0.0f)},
        // The release falls as fast as the delay's loop: each echo adds to the last.
        {"release at the delay's own rate",
         withSlot(withRelease(hosttest::sinePatch(), 0.81f), 1, FxType::Delay, 0.5f, 0.5f, 0.5f, 0.05f)},
        {"equaliser boost under a reverb", boosted},
        {"arpeggiator's last gate", arp},
    };
    // Each case gets three checks: the estimate is finite, the heard sound ends before it, and it
    // is under twice the heard length plus one second (for example, a 3 s sound allows an estimate
    // up to 7 s).
    for (const Case& c : cases) {
        const double tail = soundTailSeconds(c.patch, 48000.0);
        ASSERT_TRUE(std::isfinite(tail)) << c.what;
        // Listening goes 0.5 s past the estimate, so a sound still audible when the estimate runs
        // out is caught rather than cut off.
        const auto heard = listenAfterRelease(c.patch, tail + kListenPastSeconds);
        // The loud peak proves the chord actually played, so a silent render cannot pass the tail
        // check trivially.
        EXPECT_GT(heard.peak, 0.3f) << c.what << ": the chord is played loud";
        EXPECT_LT(heard.lastAudibleSeconds, tail) << c.what << ": silent before the tail ends";
        // The lower bound keeps the estimate from being so generous that hosts render long
        // stretches of silence.
        EXPECT_LT(tail, 2.0 * heard.lastAudibleSeconds + 1.0)
            << c.what << ": the tail is not far longer than the sound";
    }
}

TEST(SoundTail, AnEffectCountsOnlyWhenItCanRun)
{
    // The baseline is the dry sine patch: no effect and a 0.05 s release.
    const Patch none = dry();
    const double base = soundTailSeconds(none, 48000.0);
    // A full-feedback delay whose mix is 0 and has no route must leave the estimate exactly at the
    // baseline.
    const Patch off = withSlot(dry(), 1, FxType::Delay, 0.0f, 1.0f, 0.82f, 0.05f);
    EXPECT_EQ(soundTailSeconds(off, 48000.0), base) << "a slot without mix or routes stays silent";
    // Likewise, a slot of type Off with full mix adds nothing, whatever its parameters.
    const Patch typeless = withSlot(dry(), 1, FxType::Off, 1.0f, 1.0f, 0.82f, 0.05f);
    EXPECT_EQ(soundTailSeconds(typeless, 48000.0), base);

    Patch routed = off;
    // Fx1Mix + 1 is slot 1's mix (the next test pins Fx1Mix + k to slot k). Putting Macro1 in cell
    // 2 can raise that mix from 0.
    routed.route[ModDest::Fx1Mix + 1][2] = {ModSource::Macro1, 0.5f};
    // With a route, the same long delay counts, and its feedback of 0.82 adds more than ten
    // seconds.
    EXPECT_GT(soundTailSeconds(routed, 48000.0), base + 10.0) << "a route can open the slot";
    // The third argument is a bitmask of slots to treat as open. Opening bit 1 by hand gives the
    // same estimate as the route.
    EXPECT_EQ(soundTailSeconds(off, 48000.0, 1u << 1), soundTailSeconds(routed, 48000.0));
}

// fxSlotsWithMixRoutes returns a bitmask with bit k set when any cell routes a real source into
// Fx1Mix + k.
TEST(SoundTail, RoutesOfTheEffectMixesNameTheirSlots)
{
    struct Case {
        int dest;
        int cell;
        int source;
        unsigned slots;
    };
    // The three mix destinations map to bits 1, 2 and 4 from any cell. A source of None or of 16
    // names no slot, and routes to other destinations never do.
    const Case cases[] = {
        {ModDest::Fx1Mix, 0, ModSource::Env1, 1u},
        {ModDest::Fx1Mix + 1, 1, ModSource::Macro8, 2u},
        {ModDest::Fx1Mix + 2, 2, ModSource::Slot1, 4u},
        {ModDest::Fx1Mix, 0, ModSource::None, 0u},
        {ModDest::Fx1Mix, 0, 16, 0u},
        {ModDest::FilterCutoff, 0, ModSource::Env1, 0u},
        {ModDest::UnisonDetune, 1, ModSource::Macro1, 0u},
    };
    for (const Case& c : cases) {
        Patch p = makeInitPatch();
        // The amount is 1.0 in every case, so only the destination, the cell and the source decide
        // the result.
        p.route[c.dest][c.cell] = {c.source, 1.0f};
        EXPECT_EQ(fxSlotsWithMixRoutes(p.route), c.slots) << c.dest << " / " << c.cell << " / " << c.source;
    }
}

// The estimate must rise strictly as delay feedback goes from 0.2 to 0.82, and then as the release
// grows to 12 s. last carries over between the two sweeps, so each release must beat the longest
// feedback result too.
TEST(SoundTail, LongerSettingsNeverShortenIt)
{
    Patch p = withSlot(dry(), 1, FxType::Delay, 0.4f, 0.3f, 0.2f, 0.3f);
    double last = soundTailSeconds(p, 48000.0);
    for (float feedback : {0.4f, 0.6f, 0.82f}) {
        // b is the delay slot's parameter that the loop treats as feedback.
        p.fx[1].b = feedback;
        const double t = soundTailSeconds(p, 48000.0);
        EXPECT_GT(t, last) << "feedback " << feedback;
        last = t;
    }
    for (float release : {1.0f, 4.0f, 12.0f}) {
        p.env[0].r = release;
        const double t = soundTailSeconds(p, 48000.0);
        EXPECT_GT(t, last) << "release " << release;
        last = t;
    }
}

// The estimate is in seconds, so changing the sample rate or quality may move it by at most 5%.
// For example, a 6 s reference allows 5.7 to 6.3 s.
TEST(SoundTail, TheSameInSecondsAtEveryRateAndQuality)
{
    const Patch p = withSlot(withRelease(hosttest::sinePatch(), 2.0f), 2, FxType::Reverb, 0.4f, 0.7f, 0.4f, 0.0f);
    const double reference = soundTailSeconds(p, 48000.0);
    for (double rate : {44100.0, 96000.0, 192000.0})
        for (int quality : {0, 1, 2}) {
            Patch q = p;
            q.global.quality = quality;
            // Each rate is combined with quality 0, 1 and 2 on a copy of the patch.
            EXPECT_NEAR(soundTailSeconds(q, rate), reference, 0.05 * reference) << rate << " / " << quality;
        }
    // A rate of 0 gives exactly the 48 kHz result.
    EXPECT_EQ(soundTailSeconds(p, 0.0), soundTailSeconds(p, 48000.0)) << "a rate the engine refuses runs at 48 kHz";
}

TEST(SoundTail, ARecordTheEnvelopeCannotReleaseRingsForEver)
{
    // Past what the host allows: the release coefficient rounds to 0 and the voice never ends.
    const Patch p = withRelease(hosttest::sinePatch(), 1e30f);
    // Exact infinity, not a large finite number, marks a voice that never ends.
    EXPECT_EQ(soundTailSeconds(p, 48000.0), std::numeric_limits<double>::infinity());
}

// Every factory program, played loud and let go, falls silent before its tail ends. The whole list takes several
// minutes of rendering, so by default every 16th program is heard (the hosted tests hear programs 1 and 12 among
// others); VANTIK_TAIL_ALL_PROGRAMS=1 hears them all.
TEST(FactorySound, EveryProgramFallsSilentBeforeItsTailEnds)
{
    const auto& presets = getFactoryPresets();
    // Index 4, counted from zero, is the program users see as number 5.
    size_t first = 4;  // program 5
#if defined(__SANITIZE_ADDRESS__)
    // With the stride equal to the list size, the loop runs once, at index 4.
    size_t stride = presets.size();  // the sanitizer build hears program 5 alone
#else
    // The default sweep hears indices 4, 20, 36 and so on.
    size_t stride = 16;
#endif
    // Only the exact value "1" selects every program. Any other value keeps the sampled sweep.
    if (const char* all = std::getenv("VANTIK_TAIL_ALL_PROGRAMS"); all != nullptr && std::string(all) == "1") {
        first = 0;
        stride = 1;
    }
    for (size_t i = first; i < presets.size(); i += stride) {
        const auto& preset = presets[i];
        // Unlike the cases above, factory programs get no finiteness check before listening.
        const double tail = soundTailSeconds(preset.patch, 48000.0);
        const auto heard = listenAfterRelease(preset.patch, tail + kListenPastSeconds);
        // A looser floor than the 0.3 used for the sine cases, since factory programs differ
        // widely in level.
        EXPECT_GT(heard.peak, 0.01f) << preset.name;
        // The program number in the message is one-based, matching the numbering in the comment
        // above.
        EXPECT_LT(heard.lastAudibleSeconds, tail) << "program " << i + 1 << " " << preset.name;
    }
}

}  // namespace
