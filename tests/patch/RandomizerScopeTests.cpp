// What each randomiser scope may change, the level check and the shape of a full-amount result.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "patch/ParamSpec.h"
#include "patch/Randomizer.h"
#include "tests/patch/RandomizerTestSupport.h"

namespace vantik {
namespace {

using test::changedRanges;
using test::makeBusyPatch;
using test::NamedRange;
using test::rangeOf;

// Small states give small first draws; multiples of this step start well mixed.
constexpr std::uint32_t kWellMixedStateStep = 0x9E3779B9u;

// Fields no scope may change. The routing cells are listed separately because scopes 0 and 2 set three of them.
std::vector<NamedRange> alwaysProtected(const Patch& p)
{
    // Each entry names a byte range of the patch that the test compares before and after a
    // mutation.
    std::vector<NamedRange> r = {
        {"global settings", rangeOf(p, p.global)},
        {"filter.type", rangeOf(p, p.filter.type)},
        {"filter2.on", rangeOf(p, p.filter.filter2On)},
        {"filter2.type", rangeOf(p, p.filter.filter2Type)},
        {"filter2.cutoff", rangeOf(p, p.filter.filter2Cutoff)},
        {"filter2.res", rangeOf(p, p.filter.filter2Res)},
        {"filter.route", rangeOf(p, p.filter.route)},
        {"env3", rangeOf(p, p.env[2])},
        {"env4", rangeOf(p, p.env[3])},
        {"slot1.smooth", rangeOf(p, p.mod[0].smooth)},
        {"slot1 steps", rangeOf(p, p.mod[0].step)},
        {"slot1 curve", rangeOf(p, p.mod[0].perf)},
        {"slot2", rangeOf(p, p.mod[1])},
        {"slot3", rangeOf(p, p.mod[2])},
        {"slot4", rangeOf(p, p.mod[3])},
        {"equaliser", rangeOf(p, p.eq)},
        {"arpeggiator", rangeOf(p, p.arp)},
        {"sequencer semitones", rangeOf(p, p.seqSemi)},
        {"sequencer on", rangeOf(p, p.seqOn)},
        {"sequencer velocities", rangeOf(p, p.seqVel)},
        {"panels", rangeOf(p, p.panel)},
        {"panel order", rangeOf(p, p.panelOrder)},
        {"name", rangeOf(p, p.name)},
        {"group", rangeOf(p, p.group)},
    };
    // Every field of each effect slot is listed, so effects may not change under any scope. The
    // modulation part lists them again for the Oscillators scope.
    for (int k = 0; k < kFxSlotCount; ++k) {
        const std::string fx = "fx" + std::to_string(k + 1);
        r.push_back({fx + ".type", rangeOf(p, p.fx[k].type)});
        r.push_back({fx + ".a", rangeOf(p, p.fx[k].a)});
        r.push_back({fx + ".b", rangeOf(p, p.fx[k].b)});
        r.push_back({fx + ".c", rangeOf(p, p.fx[k].c)});
    }
    // Only phase and randomPhase are protected per oscillator; the rest of the oscillator belongs
    // to the oscillator part.
    for (int n = 0; n < kOscCount; ++n) {
        const std::string osc = "osc" + std::to_string(n + 1);
        r.push_back({osc + ".phase", rangeOf(p, p.osc[n].phase)});
        r.push_back({osc + ".randomPhase", rangeOf(p, p.osc[n].randomPhase)});
    }
    return r;
}

// Every routing cell except those the modulation part sets: cells 0 and 1 of the cutoff and cell 0 of the position
// of oscillator `positionOsc`.
std::vector<NamedRange> otherRouteCells(const Patch& p, int positionOsc)
{
    std::vector<NamedRange> r;
    for (int d = 0; d < ModDest::Count; ++d)
        for (int k = 0; k < kRoutesPerDest; ++k) {
            if (d == ModDest::FilterCutoff && k < 2)
                continue;
            // The position cell that may change follows the first enabled oscillator after
            // mutation.
            if (d == ModDest::OscPosition + positionOsc && k == 0)
                continue;
            r.push_back({"route " + std::to_string(d) + "/" + std::to_string(k), rangeOf(p, p.route[d][k])});
        }
    return r;
}

// Ranges that only the modulation side may change, added as protected when the scope is
// Oscillators.
std::vector<NamedRange> modulationPart(const Patch& p)
{
    return {{"env1", rangeOf(p, p.env[0])},  {"env2", rangeOf(p, p.env[1])},  {"filter", rangeOf(p, p.filter)},
            {"slot1", rangeOf(p, p.mod[0])}, {"routes", rangeOf(p, p.route)}, {"macros", rangeOf(p, p.macro)},
            {"effects", rangeOf(p, p.fx)}};
}

// Unison and every oscillator, protected under the Modulation scope when the level check has
// nothing to do.
std::vector<NamedRange> oscillatorPart(const Patch& p)
{
    std::vector<NamedRange> r = {{"unison", rangeOf(p, p.unison)}};
    for (int n = 0; n < kOscCount; ++n)
        r.push_back({"osc" + std::to_string(n + 1), rangeOf(p, p.osc[n])});
    return r;
}

void append(std::vector<NamedRange>& to, const std::vector<NamedRange>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

TEST(RandomizerScope, EachScopeLeavesItsProtectedFieldsAlone)
{
    struct Case {
        int scope;
        float amount;
    };
    // The amounts straddle 0.8 because routes beyond the three set cells survive only up to that
    // amount.
    const Case cases[] = {
        {RandomizeScope::FullPatch, 0.3f},  {RandomizeScope::FullPatch, 0.7f},   {RandomizeScope::FullPatch, 0.8f},
        {RandomizeScope::FullPatch, 1.0f},  {RandomizeScope::Oscillators, 0.3f}, {RandomizeScope::Oscillators, 1.0f},
        {RandomizeScope::Modulation, 0.3f}, {RandomizeScope::Modulation, 0.8f},  {RandomizeScope::Modulation, 1.0f},
    };
    struct Start {
        const char* what;
        Patch patch;
        bool levelCheckIdle;  // the level check leaves this patch's oscillators as they are
    };
    // The busy patch's levels already sit where the level check leaves them, while the Init
    // patch's levels get scaled.
    const Start starts[] = {{"busy", makeBusyPatch(), true}, {"init", makeInitPatch(), false}};
    for (const Start& start : starts)
        for (const Case& c : cases)
            for (std::uint32_t state : {1u, 0xA5A5A5A5u, 987654321u}) {
                SCOPED_TRACE(testing::Message()
                             << start.what << " scope " << c.scope << " amount " << c.amount << " state " << state);
                const Patch& before = start.patch;
                Patch after = before;
                std::uint32_t s = state;
                // mutatePatch takes the state by reference and advances it, so a copy is passed
                // and each case starts fresh.
                mutatePatch(after, c.scope, c.amount, s);

                std::vector<NamedRange> kept = alwaysProtected(before);
                if (c.scope == RandomizeScope::Oscillators)
                    append(kept, modulationPart(before));
                // The Modulation scope leaves the oscillators to the level check, which scales the Init patch's
                // levels but has nothing to do on the busy patch.
                if (c.scope == RandomizeScope::Modulation) {
                    // On the Init patch only unison is protected, because the level check may
                    // rescale its oscillators.
                    if (start.levelCheckIdle)
                        append(kept, oscillatorPart(before));
                    else
                        kept.push_back({"unison", rangeOf(before, before.unison)});
                }
                // Below the clearing amount, the routes the randomiser does not set survive.
                if (c.scope != RandomizeScope::Oscillators && c.amount <= 0.8f) {
                    // The first enabled oscillator is found in `after`, since the randomiser may
                    // have switched oscillators on or off.
                    const auto first = std::find_if(std::begin(after.osc), std::end(after.osc),
                                                    [](const OscSettings& o) { return o.enabled != 0; });
                    append(kept, otherRouteCells(before, static_cast<int>(first - std::begin(after.osc))));
                }
                // Any kept range whose bytes differ between before and after is reported by name.
                const std::vector<std::string> changed = changedRanges(before, after, kept);
                EXPECT_TRUE(changed.empty()) << "changed: " << testing::PrintToString(changed);
            }
}

TEST(RandomizerScope, FullAmountReplacesTheTouchedPartsByTheirTargets)
{
    // Oscillator n's pitch target is pitchTargets[n % 10]. Noise oscillators go to 0 instead.
    const float pitchTargets[10] = {0, 0, 12, -12, 7, 3, -5, 19, 10, -7};
    for (std::uint32_t state : {1u, 2u, 12345u, 0xDEADBEEFu, 0xFFFFFFFFu, 0u}) {
        SCOPED_TRACE(state);
        // A zero state is replaced by kRandomizerZeroSeed before the first draw, so the expected
        // voice count uses the same first draw as mutatePatch.
        std::uint32_t firstDraw = state == 0 ? kRandomizerZeroSeed : state;
        // With a draw in [0, 1), this gives 2 to 5 voices.
        const int voices = 2 + static_cast<int>(4.0f * randomizerDraw(firstDraw));

        Patch p = makeBusyPatch();
        std::uint32_t s = state;
        mutatePatch(p, RandomizeScope::FullPatch, 1.0f, s);

        // Only enabled oscillators count, and their sum must fall in 0.35..1.05.
        float levelSum = 0.0f;
        for (int n = 0; n < kOscCount; ++n) {
            const OscSettings& o = p.osc[n];
            SCOPED_TRACE(n);
            EXPECT_EQ(o.enabled, n < voices ? 1 : 0);
            EXPECT_EQ(o.mute, 0);
            EXPECT_EQ(o.solo, 0);
            EXPECT_EQ(o.octave, 0);
            EXPECT_FLOAT_EQ(o.pitch, o.type == OscType::Noise ? 0.0f : pitchTargets[n % 10]);
            EXPECT_TRUE(o.sync == 0.0f || (o.sync >= 0.1f && o.sync <= 0.4f)) << o.sync;
            EXPECT_EQ(o.pd, 0.0f);
            if (o.enabled != 0 && o.type == OscType::Fm) {
                EXPECT_EQ(o.grit, 0);
                EXPECT_EQ(o.ratio, std::round(o.ratio));
                EXPECT_GE(o.ratio, 1.0f);
                EXPECT_LE(o.ratio, 6.0f);
            }
            if (o.enabled != 0)
                levelSum += o.level;
        }
        EXPECT_GE(levelSum, 0.35f);
        EXPECT_LE(levelSum, 1.05f);

        for (int d = 0; d < ModDest::Count; ++d)
            for (int k = 0; k < kRoutesPerDest; ++k) {
                // At full amount, the only cells left set are cutoff cells 0 and 1 and oscillator
                // 0's position cell; every other cell is cleared to None and depth 0.
                const bool setCell = (d == ModDest::FilterCutoff && k < 2) || (d == ModDest::OscPosition && k == 0);
                if (!setCell) {
                    EXPECT_EQ(p.route[d][k].src, ModSource::None) << d << "/" << k;
                    EXPECT_EQ(p.route[d][k].depth, 0.0f) << d << "/" << k;
                }
            }
        EXPECT_EQ(p.route[ModDest::FilterCutoff][0].src, ModSource::Slot1);
        EXPECT_EQ(p.route[ModDest::FilterCutoff][1].src, ModSource::Env2);
        // The envelope-to-cutoff depth is filter.env / 48 held to -0.5..0.8. For example, an env
        // of 24 gives 0.5 and an env of 48 gives 0.8.
        EXPECT_EQ(p.route[ModDest::FilterCutoff][1].depth, std::clamp(p.filter.env / 48.0f, -0.5f, 0.8f));
        const ModRoute& position = p.route[ModDest::OscPosition][0];
        EXPECT_TRUE(position.src == ModSource::None
                    || (position.src == ModSource::Slot1 && position.depth >= 0.05f && position.depth <= 0.25f));
        EXPECT_EQ(p.macro[0], 0.0f);
        EXPECT_EQ(p.mod[0].mode, ModSlotMode::Lfo);
        EXPECT_EQ(p.mod[0].shape, LfoShape::Sine);
    }
}

// Below an amount of 0.35 the voice count is the patch's own number of enabled oscillators, held to 1..6, instead
// of a drawn one. An oscillator drawn to follow the count is on exactly when it lies below it; the others keep their
// flag, and oscillator 0 is on whatever happens.
TEST(RandomizerScope, SmallAmountsKeepThePatchsOwnVoiceCount)
{
    struct Case {
        const char* what;
        int firstEnabled;  // oscillators firstEnabled .. firstEnabled + enabledCount - 1 start enabled
        int enabledCount;
        int keptCount;  // the oscillators below this index are on afterwards
    };
    const Case cases[] = {
        {"all 32 enabled: the count is held to 6", 0, 32, 6},
        {"three enabled", 0, 3, 3},
        {"none enabled: oscillator 0 alone", 0, 0, 1},
        {"only oscillator 3 enabled: oscillator 0 is on all the same", 3, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first index that may be switched off is the first one beyond the kept count that
        // also lies in the starting range.
        const int firstThatMayGo = std::max(c.keptCount, c.firstEnabled);
        const int end = c.firstEnabled + c.enabledCount;
        bool firstSwitchedOff = false;
        // Eight well-mixed states make it likely that both outcomes for that oscillator show up.
        for (std::uint32_t k = 1; k <= 8; ++k) {
            std::uint32_t state = kWellMixedStateStep * k;
            Patch p = makeInitPatch();
            for (int n = 0; n < kOscCount; ++n)
                p.osc[n].enabled = n >= c.firstEnabled && n < end ? 1 : 0;
            mutatePatch(p, RandomizeScope::Oscillators, 0.34f, state);
            for (int n = 0; n < kOscCount; ++n) {
                // The kept oscillators are always on, and oscillators outside the starting range
                // stay off. Oscillators in between may go either way.
                if (n < c.keptCount) {
                    EXPECT_EQ(p.osc[n].enabled, 1) << n;
                } else if (n < c.firstEnabled || n >= end) {
                    EXPECT_EQ(p.osc[n].enabled, 0) << n;
                }
            }
            firstSwitchedOff = firstSwitchedOff || p.osc[firstThatMayGo].enabled == 0;
        }
        // The first oscillator beyond the count does go now and then.
        if (end > firstThatMayGo) {
            EXPECT_TRUE(firstSwitchedOff);
        }
    }

    // From 0.35 on the count is drawn: all 32 enabled, at least one of the first six may go.
    bool drawnCountApplied = false;
    for (std::uint32_t k = 1; k <= 8; ++k) {
        std::uint32_t state = kWellMixedStateStep * k;
        Patch p = makeInitPatch();
        for (OscSettings& o : p.osc)
            o.enabled = 1;
        mutatePatch(p, RandomizeScope::Oscillators, 0.35f, state);
        // Oscillators 2..5 are checked because the drawn count is at least 2, while a count below
        // 6 switches at least one of them off.
        for (int n = 2; n < 6; ++n)
            drawnCountApplied = drawnCountApplied || p.osc[n].enabled == 0;
    }
    EXPECT_TRUE(drawnCountApplied);
}

// Every value the randomiser writes lies inside its host parameter's range, so what the host and the undo history
// hold is what sounds, and nothing non-finite appears, however long a chain of randomisations runs.
TEST(RandomizerScope, LongChainsStayInsideTheHostRanges)
{
    const auto& rows = getParamSpecs();
    for (const Patch& start : {makeInitPatch(), makeBusyPatch()}) {
        Patch p = start;
        // A zero state exercises the zero-seed substitution on the very first call.
        std::uint32_t state = 0;
        for (int i = 0; i < 300; ++i) {
            // The amount sweeps 0..1 in a scattered order: i = 1 gives 0.37, and i = 3 gives 111 %
            // 101 = 10, which is 0.10.
            const float amount = static_cast<float>((i * 37) % 101) / 100.0f;
            // i % 3 cycles through the scopes as their integer values 0, 1 and 2.
            mutatePatch(p, i % 3, amount, state);
            for (const ParamSpec& row : rows) {
                const float v = readParamValue(p, row);
                ASSERT_TRUE(std::isfinite(v)) << row.id << " after call " << i;
                ASSERT_GE(v, row.min) << row.id << " after call " << i;
                ASSERT_LE(v, row.max) << row.id << " after call " << i;
            }
            // Routing depths have no host parameter row, so only finiteness is checked.
            for (const auto& cells : p.route)
                for (const ModRoute& cell : cells)
                    ASSERT_TRUE(std::isfinite(cell.depth));
        }
    }
}

// The level check on a Modulation-scope run, which leaves the oscillators to the check alone.
TEST(RandomizerLevelCheck, KeepsSomethingTonalAndTheLevelSumInItsWindow)
{
    struct Osc {
        int n;
        int type;
        float level;
        int mute;
    };
    struct Expected {
        int n;
        float level;
    };
    struct Case {
        const char* what;
        std::vector<Osc> enabled;
        std::vector<Expected> levels;
        // When there is no unmuted tonal oscillator, oscillator 0 is rewritten as an analog saw at
        // pitch 0 with level 0.7, and its mute flag is left as it was.
        bool fallback;  // oscillator 0 becomes an analog saw at 0.7
    };
    // A sum outside the window is scaled to 0.72. For example, 0.2 is scaled by 3.6, and a sum of
    // 2.0 by 0.36. A sum below 0.05 is treated as 0.05, so 0.01 becomes 0.01 × 14.4 = 0.144. Muted
    // oscillators are left out of the sum but scaled with the rest and held to 0.9, so 0.5 × 3.6
    // becomes 0.9. Noise counts in the sum but not as tonal. In the last case, 0.5 + 0.7 = 1.2
    // gives a factor of 0.6, and 0.7 × 0.6 = 0.42.
    const Case cases[] = {
        {"two quiet tonal oscillators are raised to a sum of 0.72",
         {{0, OscType::Analog, 0.1f, 0}, {5, OscType::Wavetable, 0.1f, 0}},
         {{0, 0.36f}, {5, 0.36f}},
         false},
        {"a sum of 1.0 is left alone",
         {{0, OscType::Analog, 0.6f, 0}, {3, OscType::Fm, 0.4f, 0}},
         {{0, 0.6f}, {3, 0.4f}},
         false},
        {"the window's edges are inside it", {{1, OscType::Analog, 0.35f, 0}}, {{1, 0.35f}}, false},
        {"a loud sum is lowered",
         {{0, OscType::Analog, 0.5f, 0},
          {1, OscType::Analog, 0.5f, 0},
          {2, OscType::Analog, 0.5f, 0},
          {3, OscType::Analog, 0.5f, 0}},
         {{0, 0.18f}, {1, 0.18f}, {2, 0.18f}, {3, 0.18f}},
         false},
        {"a tiny sum is scaled against the floor of 0.05", {{2, OscType::Analog, 0.01f, 0}}, {{2, 0.144f}}, false},
        {"muted oscillators do not count but are scaled, up to 0.9",
         {{0, OscType::Analog, 0.1f, 0}, {1, OscType::Analog, 0.1f, 0}, {2, OscType::Analog, 0.5f, 1}},
         {{0, 0.36f}, {1, 0.36f}, {2, 0.9f}},
         false},
        {"only noise: oscillator 0 is switched on as a saw",
         {{3, OscType::Noise, 0.2f, 0}},
         {{0, 0.7f}, {3, 0.2f}},
         true},
        {"a muted tonal oscillator does not count as tonal",
         {{3, OscType::Noise, 0.2f, 0}, {4, OscType::Analog, 0.5f, 1}},
         {{0, 0.7f}, {3, 0.2f}, {4, 0.5f}},
         true},
        {"nothing enabled", {}, {{0, 0.7f}}, true},
        {"noise on oscillator 0 itself: its old level stays in the sum (0.5 + 0.7), then all are scaled",
         {{0, OscType::Noise, 0.5f, 0}},
         {{0, 0.42f}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Patch p = makeInitPatch();
        // Every oscillator is reset, then oscillator 0 gets a distinct wavetable setup. This makes
        // the fallback's rewrite visible and shows that it is kept otherwise.
        for (OscSettings& o : p.osc)
            o = OscSettings{};
        p.osc[0].type = OscType::Wavetable;
        p.osc[0].shape = 9;
        p.osc[0].pitch = 5.0f;
        p.osc[0].level = 0.3f;
        for (const Osc& o : c.enabled) {
            p.osc[o.n].enabled = 1;
            p.osc[o.n].type = o.type;
            p.osc[o.n].level = o.level;
            p.osc[o.n].mute = o.mute;
        }
        const Patch before = p;
        // A fixed state keeps the Modulation-scope draws the same across all cases.
        std::uint32_t state = 7u;
        mutatePatch(p, RandomizeScope::Modulation, 0.5f, state);

        for (const Expected& e : c.levels)
            EXPECT_NEAR(p.osc[e.n].level, e.level, 1e-6f) << "osc " << e.n;
        if (c.fallback) {
            EXPECT_EQ(p.osc[0].enabled, 1);
            EXPECT_EQ(p.osc[0].type, OscType::Analog);
            EXPECT_EQ(p.osc[0].shape, AnalogShape::Saw);
            EXPECT_EQ(p.osc[0].pitch, 0.0f);
            EXPECT_EQ(p.osc[0].mute, before.osc[0].mute);
        } else {
            EXPECT_EQ(p.osc[0].type, before.osc[0].type);
            EXPECT_EQ(p.osc[0].shape, before.osc[0].shape);
            EXPECT_EQ(p.osc[0].pitch, before.osc[0].pitch);
        }
        // Disabled oscillators keep their levels.
        for (int n = 0; n < kOscCount; ++n) {
            if (p.osc[n].enabled == 0) {
                EXPECT_EQ(p.osc[n].level, before.osc[n].level) << "osc " << n;
            }
        }
    }
}

}  // namespace
}  // namespace vantik
