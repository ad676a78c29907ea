// The randomiser's generator, determinism, amounts and draw order.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "patch/Randomizer.h"
#include "tests/patch/RandomizerTestSupport.h"

namespace vantik {
namespace {

using test::makeBusyPatch;
using test::sameBytes;

struct RunResult {
    Patch patch;
    std::uint32_t state;
};

RunResult run(const Patch& start, int scope, float amount, std::uint32_t state)
{
    RunResult r{start, state};
    mutatePatch(r.patch, scope, amount, r.state);
    return r;
}

// The state after `count` draws from `state`, with a zero state replaced as the randomiser replaces it.
std::uint32_t stateAfterDraws(std::uint32_t state, int count)
{
    if (state == 0)
        state = kRandomizerZeroSeed;
    for (int i = 0; i < count; ++i)
        randomizerDraw(state);
    return state;
}

TEST(RandomizerGenerator, FollowsXorshift32FromKnownStates)
{
    // Worked by hand: 1 -> 1 ^ (1 << 13) = 0x2001 -> unchanged by >> 17 -> 0x2001 ^ 0x40020 = 0x42021, and so on.
    struct Case {
        std::uint32_t state;
        std::uint32_t next;
        float r;
    };
    const Case cases[] = {
        {1u, 270369u, 270369.0f / 16777216.0f},
        {270369u, 67634689u, static_cast<float>(67634689u & 0xFFFFFFu) / 16777216.0f},
        {67634689u, 2647435461u, static_cast<float>(2647435461u & 0xFFFFFFu) / 16777216.0f},
        // The top bit must shift out logically, not arithmetically.
        {0x80000000u, 0x80084000u, 0x084000 / 16777216.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        std::uint32_t s = c.state;
        const float r = randomizerDraw(s);
        EXPECT_EQ(s, c.next);
        EXPECT_EQ(r, c.r);
    }
}

TEST(Randomizer, SameInputsGiveTheSamePatchAndState)
{
    struct Case {
        const char* what;
        Patch start;
        int scope;
        float amount;
        std::uint32_t state;
    };
    const Case cases[] = {
        {"init, full, small", makeInitPatch(), RandomizeScope::FullPatch, 0.2f, 1u},
        {"init, full, mid", makeInitPatch(), RandomizeScope::FullPatch, 0.6f, 0xDEADBEEFu},
        {"init, full, all", makeInitPatch(), RandomizeScope::FullPatch, 1.0f, 0xFFFFFFFFu},
        {"busy, oscillators", makeBusyPatch(), RandomizeScope::Oscillators, 0.8f, 12345u},
        {"busy, modulation", makeBusyPatch(), RandomizeScope::Modulation, 0.9f, 777u},
        {"busy, full, zero state", makeBusyPatch(), RandomizeScope::FullPatch, 0.5f, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult first = run(c.start, c.scope, c.amount, c.state);
        const RunResult second = run(c.start, c.scope, c.amount, c.state);
        EXPECT_TRUE(sameBytes(first.patch, second.patch));
        EXPECT_EQ(first.state, second.state);
        EXPECT_FALSE(sameBytes(first.patch, c.start));
        EXPECT_NE(first.state, c.state);

        // The state is the only source of randomness: another state gives another patch.
        const RunResult other = run(c.start, c.scope, c.amount, c.state + 1u);
        EXPECT_FALSE(sameBytes(first.patch, other.patch));
    }
}

TEST(Randomizer, SuccessiveCallsContinueOneSequence)
{
    // Two randomisations in a row equal the second run started from the first run's patch and state.
    const RunResult once = run(makeInitPatch(), RandomizeScope::FullPatch, 0.7f, 42u);
    const RunResult twice = run(once.patch, RandomizeScope::Modulation, 0.4f, once.state);
    std::uint32_t state = 42u;
    Patch p = makeInitPatch();
    mutatePatch(p, RandomizeScope::FullPatch, 0.7f, state);
    mutatePatch(p, RandomizeScope::Modulation, 0.4f, state);
    EXPECT_TRUE(sameBytes(p, twice.patch));
    EXPECT_EQ(state, twice.state);
}

TEST(Randomizer, AmountsAtOrBelowTheThresholdChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float amount;
        std::uint32_t state;
        std::uint32_t expectedState;
    };
    const Case cases[] = {
        {0.0f, 0x12345678u, 0x12345678u},   {-0.5f, 0x12345678u, 0x12345678u}, {0.0001f, 0x12345678u, 0x12345678u},
        {nan, 0x12345678u, 0x12345678u},    {-inf, 0x12345678u, 0x12345678u},  {0.0f, 0u, kRandomizerZeroSeed},
        {0.0001f, 0u, kRandomizerZeroSeed}, {nan, 0u, kRandomizerZeroSeed},
    };
    for (const Patch& start : {makeInitPatch(), makeBusyPatch()})
        for (int scope : {0, 1, 2})
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << "amount " << c.amount << " state " << c.state << " scope " << scope);
                const RunResult r = run(start, scope, c.amount, c.state);
                EXPECT_TRUE(sameBytes(r.patch, start));
                EXPECT_EQ(r.state, c.expectedState);
            }

    // Just above the threshold the call does run.
    const RunResult r = run(makeInitPatch(), RandomizeScope::FullPatch, 0.00011f, 5u);
    EXPECT_NE(r.state, 5u);
}

TEST(Randomizer, AmountsAboveOneActAsOne)
{
    const RunResult one = run(makeBusyPatch(), RandomizeScope::FullPatch, 1.0f, 99u);
    for (float amount : {1.0001f, 2.5f, 1e30f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(amount);
        const RunResult r = run(makeBusyPatch(), RandomizeScope::FullPatch, amount, 99u);
        EXPECT_TRUE(sameBytes(r.patch, one.patch));
        EXPECT_EQ(r.state, one.state);
    }
}

TEST(Randomizer, ZeroStateStartsFromTheFixedSeed)
{
    for (int scope : {0, 1, 2}) {
        SCOPED_TRACE(scope);
        const RunResult fromZero = run(makeInitPatch(), scope, 0.6f, 0u);
        const RunResult fromSeed = run(makeInitPatch(), scope, 0.6f, kRandomizerZeroSeed);
        EXPECT_TRUE(sameBytes(fromZero.patch, fromSeed.patch));
        EXPECT_EQ(fromZero.state, fromSeed.state);
    }
}

TEST(Randomizer, UnknownScopesActAsTheFullPatch)
{
    const RunResult full = run(makeBusyPatch(), RandomizeScope::FullPatch, 0.55f, 314u);
    for (int scope : {-1, 3, 7, 1000}) {
        SCOPED_TRACE(scope);
        const RunResult r = run(makeBusyPatch(), scope, 0.55f, 314u);
        EXPECT_TRUE(sameBytes(r.patch, full.patch));
        EXPECT_EQ(r.state, full.state);
    }
}

// The final state is the state after exactly the documented number of draws, mixed once. At amount 1 the draws of
// the oscillator part can be counted from the result: every oscillator that is on is a new voice (two draws, three
// for FM), every Noise oscillator draws a second level, and every oscillator draws for sync, once more when it got
// a fresh sync amount (which is then at least 0.1, while any other sync amount moves all the way to 0).
int countOscillatorDrawsAtFullAmount(const Patch& after)
{
    int draws = 1;  // voice count
    for (const OscSettings& o : after.osc) {
        if (o.enabled != 0)
            draws += o.type == OscType::Fm ? 3 : 2;
        draws += 4 + (o.type == OscType::Noise ? 1 : 0);
        draws += 1 + (o.sync != 0.0f ? 1 : 0);
    }
    return draws + 4;  // unison
}

int countModulationDraws(const Patch& after)
{
    int draws = 13 + 1 + 1 + 1 + 7 + 3;
    for (int n = 0; n < kOscCount; ++n)
        if (after.osc[n].enabled != 0) {
            if (after.route[ModDest::OscPosition + n][0].src == ModSource::Slot1)
                ++draws;
            break;
        }
    return draws;
}

TEST(Randomizer, FinalStateIsTheDocumentedDrawCountMixedOnce)
{
    // Amount 0.9 clears the routes first, so a position route on the first enabled oscillator means it was drawn.
    struct Case {
        int scope;
        float amount;
        std::uint32_t state;
    };
    const Case cases[] = {
        {RandomizeScope::Oscillators, 1.0f, 1u},         {RandomizeScope::Oscillators, 1.0f, 0xCAFEF00Du},
        {RandomizeScope::Oscillators, 1.0f, 0u},         {RandomizeScope::FullPatch, 1.0f, 2024u},
        {RandomizeScope::FullPatch, 1.0f, 0x0BADF00Du},  {RandomizeScope::Modulation, 0.9f, 3u},
        {RandomizeScope::Modulation, 0.9f, 0x13579BDFu}, {RandomizeScope::Modulation, 0.9f, 0x2468ACE0u},
    };
    int positionRoutes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scope " << c.scope << " state " << c.state);
        const RunResult r = run(makeInitPatch(), c.scope, c.amount, c.state);
        int draws = 0;
        if (c.scope != RandomizeScope::Modulation)
            draws += countOscillatorDrawsAtFullAmount(r.patch);
        if (c.scope != RandomizeScope::Oscillators) {
            const int mod = countModulationDraws(r.patch);
            positionRoutes += mod - 26;
            draws += mod;
        }
        EXPECT_EQ(r.state, stateAfterDraws(c.state, draws) ^ kRandomizerFinalMix) << draws << " draws";
    }
    // Both branches of the position route were taken somewhere in the table.
    EXPECT_GT(positionRoutes, 0);
    EXPECT_LT(positionRoutes, 5);
}

TEST(Randomizer, HandComputedModulationRunFromStateOne)
{
    // Init patch, scope Modulation, amount 0.5, state 1. Worked through in single precision:
    // draw 1 leaves state 270369, r = 270369 / 2^24 = 0.016115248; env1.a target 0.002 + 0.79800004 r = 0.014859968,
    // env1.a = 0.005 + (0.014859968 - 0.005) × 0.5 = 0.009929985. Draw 11 gives filter.env = 4.500511, so
    // cell 1 of the cutoff takes 4.500511 / 48. Draw 16 is c = 0.7679 >= 0.5: no position route. 26 draws in all.
    // The six enabled oscillators sum to 2.08 (above 1.05), so every level is scaled by 0.72 / 2.08.
    Patch p = makeInitPatch();
    std::uint32_t state = 1u;
    mutatePatch(p, RandomizeScope::Modulation, 0.5f, state);

    struct Field {
        const char* name;
        float actual;
        float expected;
    };
    const Field fields[] = {
        {"env1.a", p.env[0].a, 0.00992998480796814f},
        {"env1.d", p.env[0].d, 0.16802142560482025f},
        {"env1.s", p.env[0].s, 0.7948487997055054f},
        {"env1.r", p.env[0].r, 0.49257421493530273f},
        {"env2.a", p.env[1].a, 0.24828191101551056f},
        {"env2.d", p.env[1].d, 0.3816224932670593f},
        {"env2.s", p.env[1].s, 0.3240230679512024f},
        {"env2.r", p.env[1].r, 0.7345291376113892f},
        {"filter.cutoff", p.filter.cutoff, 7629.59423828125f},
        {"filter.res", p.filter.res, 0.2376081943511963f},
        {"filter.env", p.filter.env, 4.500511169433594f},
        {"filter.drive", p.filter.drive, 0.013960294425487518f},
        {"filter.key", p.filter.key, 0.3299756646156311f},
        {"slot1.rate", p.mod[0].rate, 1.958763837814331f},
        {"cutoff cell 0 depth", p.route[ModDest::FilterCutoff][0].depth, 0.13767804205417633f},
        {"cutoff cell 1 depth", p.route[ModDest::FilterCutoff][1].depth, 0.093760646879673f},
        {"macro1", p.macro[0], 0.0f},
        {"macro2", p.macro[1], 0.03937239944934845f},
        {"macro5", p.macro[4], 0.10209090262651443f},
        {"macro8", p.macro[7], 0.2869075834751129f},
        {"fx1.mix", p.fx[0].mix, 0.08571842312812805f},
        {"fx2.mix", p.fx[1].mix, 0.08088959753513336f},
        {"fx3.mix", p.fx[2].mix, 0.013507150113582611f},
        {"osc1.level", p.osc[0].level, 0.24923080205917358f},
        {"osc5.level", p.osc[4].level, 0.04153846576809883f},
    };
    for (const Field& f : fields)
        EXPECT_EQ(f.actual, f.expected) << f.name;

    EXPECT_EQ(p.route[ModDest::FilterCutoff][0].src, ModSource::Slot1);
    EXPECT_EQ(p.route[ModDest::FilterCutoff][1].src, ModSource::Env2);
    EXPECT_EQ(p.route[ModDest::OscPosition][0].src, ModSource::None);
    EXPECT_EQ(state, 0xC32B4390u);
}

TEST(Randomizer, HandComputedOscillatorRunFromStateOne)
{
    // Init patch, scope Oscillators, amount 0.5, state 1, worked through in single precision. The voice count is
    // 2 + int(4 d0) = 2; oscillators 2 to 4 keep their enabled flag, 5 loses it; oscillators 2 and 4 become new
    // voices (4 turns from pink noise into an analog sine and so moves half-way to its pitch target of 7). The
    // enabled levels then sum to 2.0652928 and are scaled by 0.72 / 2.0652928. 175 draws in all.
    Patch p = makeInitPatch();
    std::uint32_t state = 1u;
    mutatePatch(p, RandomizeScope::Oscillators, 0.5f, state);

    struct Osc {
        int enabled;
        int type;
        int shape;
        float pitch;
        float fine;
        float position;
        float level;
        float pan;
    };
    const Osc expected[] = {
        {1, OscType::Analog, 0, 0.0f, -1.325035572052002f, 0.6155568957328796f, 0.22063176333904266f,
         0.03921844810247421f},
        {1, OscType::Analog, 1, 0.0f, 2.5043277740478516f, 0.4562649130821228f, 0.11857522279024124f,
         0.04398053139448166f},
        {1, OscType::Wavetable, 3, 12.0f, -3.3795127868652344f, 0.19675977528095245f, 0.14348042011260986f,
         -0.08575989305973053f},
        {1, OscType::Wavetable, 1, -12.0f, 1.597938060760498f, 0.5811131596565247f, 0.13938097655773163f,
         -0.0065684691071510315f},
        {1, OscType::Analog, 3, 3.5f, -0.7451076507568359f, 0.39495623111724854f, 0.09793160110712051f,
         0.04078636318445206f},
        {0, OscType::Fm, 0, 5.0f, -2.533572196960449f, 0.25693145394325256f, 0.43339163064956665f,
         -0.014337077736854553f},
    };
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        const OscSettings& o = p.osc[n];
        const Osc& e = expected[n];
        EXPECT_EQ(o.enabled, e.enabled);
        EXPECT_EQ(o.type, e.type);
        EXPECT_EQ(o.shape, e.shape);
        EXPECT_EQ(o.pitch, e.pitch);
        EXPECT_EQ(o.fine, e.fine);
        EXPECT_EQ(o.position, e.position);
        EXPECT_EQ(o.level, e.level);
        EXPECT_EQ(o.pan, e.pan);
    }
    EXPECT_EQ(p.osc[5].ratio, 2.0f);  // off: keeps its voice
    EXPECT_EQ(p.osc[5].index, 1.1f);
    for (int n = 6; n < kOscCount; ++n)
        EXPECT_EQ(p.osc[n].enabled, 0) << n;
    EXPECT_EQ(p.unison.voices, 1.0f);
    EXPECT_EQ(p.unison.detune, 10.173775672912598f);
    EXPECT_EQ(p.unison.spread, 0.41521602869033813f);
    EXPECT_EQ(p.unison.blend, 0.9057291150093079f);
    EXPECT_EQ(state, 0x91B02CF6u);
}

TEST(Randomizer, HandComputedOscillatorRunsAcrossTheAmountBands)
{
    // The same start at amounts that take the other branches: 0.2 keeps the patch's own voice count (six), 0.9 skips
    // the new-voice draw and draws for sync (eight fresh sync amounts), 1.0 also skips the on/off draw. Worked
    // through in single precision like the run at 0.5; the final state pins the number and order of the draws.
    struct Case {
        float amount;
        int enabledCount;
        int osc0Type;
        float osc0Fine;
        float osc0Position;
        float osc0Pan;
        float voices;
        float detune;
        int freshSyncs;
        std::uint32_t state;
    };
    const Case cases[] = {
        {0.2f, 6, OscType::Analog, -0.5300142168998718f, 0.4862227737903595f, 0.015687379986047745f, 1.399999976158142f,
         9.893224716186523f, 0, 0xB449EBFCu},
        {0.9f, 2, OscType::Fm, -0.9360763430595398f, 0.6135381460189819f, 0.010465268976986408f, 2.799999952316284f,
         6.060254096984863f, 8, 0x73550AD9u},
        {1.0f, 2, OscType::Analog, -2.650071144104004f, 0.8311138153076172f, 0.07843689620494843f, 2.0f,
         11.401036262512207f, 6, 0xF4F5EB17u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        Patch p = makeInitPatch();
        std::uint32_t state = 1u;
        mutatePatch(p, RandomizeScope::Oscillators, c.amount, state);
        int enabled = 0;
        int freshSyncs = 0;
        for (const OscSettings& o : p.osc) {
            enabled += o.enabled;
            freshSyncs += o.sync != 0.0f ? 1 : 0;
        }
        EXPECT_EQ(enabled, c.enabledCount);
        EXPECT_EQ(freshSyncs, c.freshSyncs);
        EXPECT_EQ(p.osc[0].type, c.osc0Type);
        EXPECT_EQ(p.osc[0].fine, c.osc0Fine);
        EXPECT_EQ(p.osc[0].position, c.osc0Position);
        EXPECT_EQ(p.osc[0].pan, c.osc0Pan);
        EXPECT_EQ(p.unison.voices, c.voices);
        EXPECT_EQ(p.unison.detune, c.detune);
        EXPECT_EQ(state, c.state);
    }
}

}  // namespace
}  // namespace vantik
