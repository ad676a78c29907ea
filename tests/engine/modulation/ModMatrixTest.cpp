// The modulation matrix rows with their scales and clamps, and the 16 sources of a voice.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/modulation/ModMatrix.h"
#include "engine/modulation/ModSources.h"

namespace vantik {
namespace {

// NaN and infinity feed the overflow and multiplier tests below.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Every source at 0.5 except Env1 (index 0) at 1.
struct Sources {
    // Indexed by source number. Env1 at 1 makes a cell's contribution equal its depth, and every
    // other source gives half its depth.
    float v[16];
    Sources()
    {
        for (int i = 0; i < 16; ++i)
            v[i] = i == 0 ? 1.0f : 0.5f;
    }
};

using RowRead = std::function<float(const Patch&, const float*)>;

TEST(ModMatrix, RowsReadTheirCellsWithTheirScales)
{
    // Each row gets 0.1 (source Env1 at 1, depth 0.1) in all three cells: the result shows how
    // many cells the row reads and its scale.
    constexpr int n = 5;  // an oscillator
    struct Case {
        const char* row;
        int dest;
        RowRead read;
        float expected;
    };
    const Case cases[] = {
        {"pitch", ModDest::OscPitch + n, [](const Patch& p, const float* s) { return oscPitchMod(p, n, s); },
         3 * 0.1f * 12},
        {"position", ModDest::OscPosition + n,
         [](const Patch& p, const float* s) { return oscPositionModulated(p, n, s); }, 0.35f + 0.3f},
        {"level", ModDest::OscLevel + n,
         [](const Patch& p, const float* s) { return oscLevelModulated(p, n, 0.5f, s); }, 0.5f + 0.2f},
        {"pan", ModDest::OscPan + n, [](const Patch& p, const float* s) { return oscPanModulated(p, n, s); }, 0.3f},
        {"fm index", ModDest::OscFmIndex + n,
         [](const Patch& p, const float* s) { return oscFmIndexModulated(p, n, s); }, 3 * 0.1f * 4},
        {"cutoff", ModDest::FilterCutoff, [](const Patch& p, const float* s) { return filterCutoffMod(p, s); },
         2 * 0.1f * 24},
        {"cutoff multiplier", ModDest::FilterCutoff,
         [](const Patch& p, const float* s) { return filterCutoffMultiplier(p, s); }, 1.1f},
        {"resonance", ModDest::FilterRes, [](const Patch& p, const float* s) { return filterResModulated(p, 0.2f, s); },
         0.2f + 2 * 0.045f},
        {"cutoff 2", ModDest::Filter2Cutoff, [](const Patch& p, const float* s) { return filter2CutoffMod(p, s); },
         2 * 0.1f * 24},
        {"resonance 2", ModDest::Filter2Res,
         [](const Patch& p, const float* s) { return filter2ResModulated(p, 0.2f, s); }, 0.2f + 3 * 0.045f},
        {"detune", ModDest::UnisonDetune, [](const Patch& p, const float* s) { return unisonDetuneMod(p, s); },
         3 * 0.1f * 25},
        {"fx mix", ModDest::Fx2Mix, [](const Patch& p, const float* s) { return fxMixModulated(p, 1, s); },
         (0.4f + 2 * 0.05f) * 1.1f},
    };
    const Sources src;
    for (const Case& c : cases) {
        Patch patch;
        // fx[1] is effect 2, whose row is ModDest::Fx2Mix.
        patch.fx[1].mix = 0.4f;
        for (ModRoute& cell : patch.route[c.dest])
            cell = {ModSource::Env1, 0.1f};
        EXPECT_NEAR(c.read(patch, src.v), c.expected, 1e-5) << c.row;
        // Source None must contribute nothing even at depth 1, so the result must equal the
        // reading of a patch with untouched cells.
        Patch empty;
        empty.fx[1].mix = 0.4f;
        const float unmodulated = c.read(empty, src.v);
        for (ModRoute& cell : empty.route[c.dest])
            cell = {ModSource::None, 1.0f};
        EXPECT_EQ(c.read(empty, src.v), unmodulated) << c.row;
    }
}

// Only cell 0 is set. Clamps: position to [0, 1], level to at most 1, pan to at least -1, FM index
// to [0, 12], resonance to [0, 0.98], and effect mix to 1. Pitch stays unclamped: 10 × 1 × 12 =
// 120.
TEST(ModMatrix, ClampsOfTheModulatedValues)
{
    struct Case {
        const char* row;
        int dest;
        RowRead read;
        float depth;
        float expected;
    };
    const Case cases[] = {
        {"position high", ModDest::OscPosition,
         [](const Patch& p, const float* s) { return oscPositionModulated(p, 0, s); }, 5.0f, 1.0f},
        {"position low", ModDest::OscPosition,
         [](const Patch& p, const float* s) { return oscPositionModulated(p, 0, s); }, -5.0f, 0.0f},
        {"level", ModDest::OscLevel, [](const Patch& p, const float* s) { return oscLevelModulated(p, 0, 0.7f, s); },
         2.0f, 1.0f},
        {"pan", ModDest::OscPan, [](const Patch& p, const float* s) { return oscPanModulated(p, 0, s); }, -3.0f, -1.0f},
        {"fm index", ModDest::OscFmIndex, [](const Patch& p, const float* s) { return oscFmIndexModulated(p, 0, s); },
         10.0f, 12.0f},
        {"fm index low", ModDest::OscFmIndex,
         [](const Patch& p, const float* s) { return oscFmIndexModulated(p, 0, s); }, -10.0f, 0.0f},
        {"resonance", ModDest::FilterRes, [](const Patch& p, const float* s) { return filterResModulated(p, 0.5f, s); },
         3.0f, 0.98f},
        {"resonance 2", ModDest::Filter2Res,
         [](const Patch& p, const float* s) { return filter2ResModulated(p, 0.5f, s); }, -3.0f, 0.0f},
        {"fx mix", ModDest::Fx1Mix, [](const Patch& p, const float* s) { return fxMixModulated(p, 0, s); }, 4.0f, 1.0f},
        {"pitch has no clamp", ModDest::OscPitch, [](const Patch& p, const float* s) { return oscPitchMod(p, 0, s); },
         10.0f, 120.0f},
    };
    const Sources src;
    for (const Case& c : cases) {
        Patch patch;
        patch.route[c.dest][0] = {ModSource::Env1, c.depth};
        EXPECT_FLOAT_EQ(c.read(patch, src.v), c.expected) << c.row;
    }
}

// Multiplier cases: 1 + 0.3 = 1.3; 1 + 5 is clamped to 1.6; 1 - 0.4 = 0.6; 1 - 3 is clamped to 0.
// A NaN or infinite product leaves the factor at 1.
TEST(ModMatrix, ThirdCellMultipliesCutoffAndEffectMix)
{
    struct Case {
        float sourceTimesDepth;
        float expected;
    };
    const Case cases[] = {{0.3f, 1.3f}, {5.0f, 1.6f}, {-0.4f, 0.6f}, {-3.0f, 0.0f}, {kNaN, 1.0f}, {kInf, 1.0f}};
    for (const Case& c : cases) {
        Patch patch;
        Sources src;
        patch.route[ModDest::FilterCutoff][2] = {ModSource::Env1, c.sourceTimesDepth};
        EXPECT_FLOAT_EQ(filterCutoffMultiplier(patch, src.v), c.expected) << c.sourceTimesDepth;
        patch.fx[2].mix = 0.5f;
        patch.route[ModDest::Fx3Mix][2] = {ModSource::Env1, c.sourceTimesDepth};
        // The effect mix uses the same third-cell factor times its base 0.5, capped at 1.
        EXPECT_FLOAT_EQ(fxMixModulated(patch, 2, src.v), std::min(0.5f * c.expected, 1.0f)) << c.sourceTimesDepth;
    }
}

TEST(ModMatrix, OnlySourcesZeroToFifteenContribute)
{
    // Each value lies outside 0..15, including the most negative int.
    const int sources[] = {16, -5, -1, 1000, std::numeric_limits<int>::min()};
    Sources src;
    for (int s : sources) {
        Patch patch;
        patch.route[ModDest::OscPitch][0] = {s, 1.0f};
        patch.route[ModDest::FilterCutoff][2] = {s, 1.0f};
        EXPECT_EQ(oscPitchMod(patch, 0, src.v), 0.0f) << s;
        EXPECT_EQ(filterCutoffMultiplier(patch, src.v), 1.0f) << s;
    }
    Patch patch;
    patch.route[ModDest::OscPitch][1] = {ModSource::Macro8, 1.0f};
    // Macro8 at 0.5 in cell 1 gives 0.5 × 1 × 12 = 6, so a cell other than 0 and the top source
    // both count.
    EXPECT_EQ(oscPitchMod(patch, 0, src.v), 6.0f);
}

TEST(ModMatrix, OverflowingCellsLeaveTheDestinationUnmodulated)
{
    // Two cells of opposite huge depths overflow to +inf and -inf, which sum to NaN; a depth that
    // is not a number, or inf x a source of 0, give NaN the same way.
    struct Case {
        const char* what;
        ModRoute a, b;
    };
    const Case cases[] = {
        {"opposite overflows", {ModSource::Env1, 3e38f}, {ModSource::Env1, -3e38f}},
        {"depth not a number", {ModSource::Env1, kNaN}, {ModSource::None, 0.0f}},
        {"infinite depth on a zero source", {ModSource::Env2, kInf}, {ModSource::None, 0.0f}},
        {"infinite depth", {ModSource::Env1, kInf}, {ModSource::None, 0.0f}},
    };
    Sources src;
    // Env2 at 0 turns the infinite depth into inf × 0 = NaN.
    src.v[ModSource::Env2] = 0.0f;
    for (const Case& c : cases) {
        Patch patch;
        patch.osc[3].position = 0.25f;
        patch.osc[3].pan = -0.5f;
        patch.osc[3].index = 2.0f;
        patch.fx[0].mix = 0.3f;
        // Every destination gets the same two cells, so every reader below meets the bad sum.
        for (int dest = 0; dest < ModDest::Count; ++dest) {
            patch.route[dest][0] = c.a;
            patch.route[dest][1] = c.b;
        }
        // Each reader must return its base value: 0 for the offset rows, and the patch or argument
        // value for the others.
        EXPECT_EQ(oscPitchMod(patch, 3, src.v), 0.0f) << c.what;
        EXPECT_EQ(oscPositionModulated(patch, 3, src.v), 0.25f) << c.what;
        EXPECT_EQ(oscLevelModulated(patch, 3, 0.6f, src.v), 0.6f) << c.what;
        EXPECT_EQ(oscPanModulated(patch, 3, src.v), -0.5f) << c.what;
        EXPECT_EQ(oscFmIndexModulated(patch, 3, src.v), 2.0f) << c.what;
        EXPECT_EQ(filterCutoffMod(patch, src.v), 0.0f) << c.what;
        EXPECT_EQ(filterResModulated(patch, 0.4f, src.v), 0.4f) << c.what;
        EXPECT_EQ(filter2CutoffMod(patch, src.v), 0.0f) << c.what;
        EXPECT_EQ(filter2ResModulated(patch, 0.4f, src.v), 0.4f) << c.what;
        EXPECT_EQ(unisonDetuneMod(patch, src.v), 0.0f) << c.what;
        EXPECT_EQ(fxMixModulated(patch, 0, src.v), 0.3f) << c.what;
    }
}

// Cases show the order: macro 1 (index 0) is clamped to [0, 1], then the wheel is added and the
// sum clamped again. For example, -0.5 becomes 0, then 0 + 0.25 gives 0.25, and 0.8 + 1 gives 1. A
// NaN macro counts as 0. The other macros ignore the wheel, so -0.3 gives 0.
TEST(ModSources, MacrosAndTheModulationWheel)
{
    struct Case {
        int macro;
        float value;
        float wheel;
        float expected;
    };
    const Case cases[] = {
        {0, 0.8f, 1.0f, 1.0f}, {0, 0.3f, 0.5f, 0.8f},  {0, -0.5f, 0.25f, 0.25f}, {0, 2.0f, 0.0f, 1.0f},
        {0, kNaN, 0.2f, 0.2f}, {1, -0.3f, 1.0f, 0.0f}, {1, 0.4f, 1.0f, 0.4f},    {7, 1.5f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        Patch patch;
        patch.macro[c.macro] = c.value;
        EXPECT_FLOAT_EQ(macroSourceValue(patch, c.macro, c.wheel), c.expected) << c.macro << " " << c.value;
    }
}

// Gathers the per-voice state that modSourcesTick reads and updates: envelopes, per-slot phase,
// held and step values, and the random generator. Each test can then step one voice.
struct VoiceMod {
    EnvState env[kEnvCount];
    double slotPhase[kModSlotCount] = {};
    float slotHeld[kModSlotCount] = {};
    float slotStepValue[kModSlotCount] = {};
    int slotStep[kModSlotCount] = {};
    // Seeded with a nonzero value.
    std::uint64_t random = 1;
    float sources[16] = {};

    void tick(const ModSetup& setup, const Patch& patch, float wheel)
    {
        modSourcesTick(setup, patch, env, slotPhase, slotHeld, slotStepValue, slotStep, random, wheel, sources);
    }
};

// Slot 1 counts as used even in a row nothing reads. Slot 3 counts through an oscillator pan row.
// Slot4 + 1 names no source, so slot 4 stays unused.
TEST(ModSources, OnlySlotsNamedByACellRun)
{
    Patch patch;
    for (ModSlot& s : patch.mod) {
        s.shape = LfoShape::Saw;
        s.rate = 10.0f;
    }
    patch.route[ModDest::FilterDrive][1] = {ModSource::Slot1, 0.5f};  // a row nothing applies
    patch.route[ModDest::OscPan + 31][2] = {ModSource::Slot3, 0.5f};
    patch.route[ModDest::OscPitch][0] = {ModSource::Slot4 + 1, 1.0f};  // no such source
    // At a 1000 Hz rate and 10 Hz, the phase grows by 0.01 per tick, so 30 ticks give 0.3 and the
    // saw reads 2 × 0.3 - 1 = -0.4.
    const ModSetup setup = makeModSetup(patch, 1000.0);
    const bool used[] = {true, false, true, false};
    VoiceMod v;
    for (int i = 0; i < 30; ++i)
        v.tick(setup, patch, 0.0f);
    for (int k = 0; k < kModSlotCount; ++k) {
        EXPECT_EQ(setup.slotUsed[k], used[k]) << k;
        // An unused slot is never advanced, and its source stays 0.
        EXPECT_EQ(v.slotPhase[k] > 0.0, used[k]) << k;
        if (used[k]) {
            EXPECT_NEAR(v.sources[ModSource::Slot1 + k], 2.0 * v.slotPhase[k] - 1.0, 1e-6) << k;
        } else {
            EXPECT_EQ(v.sources[ModSource::Slot1 + k], 0.0f) << k;
        }
    }
}

// A stored source can be any int (a state chunk is outside input): the extremes name no slot and must
// not overflow on the way (the sanitizer build stops on signed overflow).
TEST(ModSources, SourcesAtTheIntExtremesNameNoSlot)
{
    Patch patch;
    patch.route[ModDest::FilterCutoff][0] = {std::numeric_limits<int>::min(), 1.0f};
    patch.route[ModDest::FilterCutoff][1] = {std::numeric_limits<int>::min() + 3, 1.0f};
    patch.route[ModDest::FilterCutoff][2] = {std::numeric_limits<int>::max(), 1.0f};
    patch.route[ModDest::OscPitch][0] = {ModSource::Slot2, 0.5f};
    bool used[kModSlotCount];
    modSlotsUsed(patch, used);
    const bool expected[] = {false, true, false, false};
    for (int k = 0; k < kModSlotCount; ++k)
        EXPECT_EQ(used[k], expected[k]) << k;
}

TEST(ModSources, EnvelopesFeedTheirClampedLevels)
{
    Patch patch;
    // An attack of 0 is floored, so a single step from 0 already gives a positive level.
    patch.env[2].a = 0.0f;
    const ModSetup setup = makeModSetup(patch, 48000.0);
    VoiceMod v;
    // Env1 is read clamped to 1.2 (1.5 → 1.2), and Env2's -0.2 is read as 0. Env4's release step
    // lowers it below 0.5.
    v.env[0] = {EnvStage::Sustain, 1.5};  // beyond the source range
    v.env[1] = {EnvStage::Idle, -0.2};
    v.env[2] = {EnvStage::Attack, 0.0};
    v.env[3] = {EnvStage::Release, 0.5};
    v.tick(setup, patch, 0.0f);
    EXPECT_EQ(v.sources[ModSource::Env1], 1.2f);
    EXPECT_EQ(v.sources[ModSource::Env2], 0.0f);
    EXPECT_GT(v.sources[ModSource::Env3], 0.0f);
    // The source must equal the envelope's level after this tick's step.
    EXPECT_EQ(v.sources[ModSource::Env3], static_cast<float>(v.env[2].level));
    EXPECT_LT(v.sources[ModSource::Env4], 0.5f);
    EXPECT_EQ(v.env[0].stage, EnvStage::Sustain);
    // Macros come last, the wheel adding to macro 1 only.
    patch.macro[0] = 0.25f;
    patch.macro[1] = 0.25f;
    v.tick(setup, patch, 0.5f);
    // Macro 1 gets the wheel: 0.25 + 0.5 = 0.75. Macro 2 stays 0.25.
    EXPECT_EQ(v.sources[ModSource::Macro1], 0.75f);
    EXPECT_EQ(v.sources[ModSource::Macro2], 0.25f);
}

TEST(ModSources, SampleAndHoldAdvancesTheSharedGenerator)
{
    Patch patch;
    patch.mod[0].shape = LfoShape::SampleHold;
    patch.mod[0].rate = 40.0f;
    patch.route[0][0] = {ModSource::Slot1, 1.0f};
    // 40 Hz at a 320 Hz rate advances the phase by 0.125 per sample, so 24 ticks make three wraps.
    const ModSetup setup = makeModSetup(patch, 320.0);  // a wrap every 8 samples
    VoiceMod v;
    v.random = 99;
    for (int i = 0; i < 8 * 3; ++i)
        v.tick(setup, patch, 0.0f);
    // Each wrap should draw once from the shared generator. The reference applies the xorshift
    // step (shifts 12, 25, 27) three times from the same seed.
    std::uint64_t ref = 99;
    for (int i = 0; i < 3; ++i) {
        ref ^= ref >> 12;
        ref ^= ref << 25;
        ref ^= ref >> 27;
    }
    EXPECT_EQ(v.random, ref);
}

}  // namespace
}  // namespace vantik
