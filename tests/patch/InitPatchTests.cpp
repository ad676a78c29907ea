/*
 * Checks makeInitPatch against an independent description of the Init patch. The oscillator table
 * kInitOscs feeds both expectedInitPatch, which writes the whole description onto a
 * default-constructed record, and a test that checks each oscillator on its own. Other tests check
 * the modulation curves, the zero padding of the name, a comparison by parameter and then by byte
 * against the description, and that repeated calls give identical bytes. Any field that
 * expectedInitPatch does not set is expected to keep the Patch{} default.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "patch/ParamSpec.h"
#include "patch/Patch.h"

namespace vantik {
namespace {

// One row of the Init oscillator table. index selects the slot in Patch::osc, and fmIndex fills
// that oscillator's own index field.
struct OscCase {
    int index;
    int enabled;
    int type;
    int shape;
    float pitch;
    float position;
    float level;
    float ratio;
    float fmIndex;
};

// The first ten oscillators of the Init patch; every other field of theirs keeps the record default.
const OscCase kInitOscs[] = {
    {0, 1, OscType::Analog, AnalogShape::Saw, 0, 0.4f, 0.72f, 1, 0},
    {1, 1, OscType::Analog, AnalogShape::Square, 0, 0.5f, 0.28f, 1, 0},
    {2, 1, OscType::Analog, AnalogShape::Triangle, 12, 0.15f, 0.32f, 1, 0},
    {3, 1, OscType::Wavetable, 1, -12, 0.55f, 0.4f, 1, 0},
    {4, 1, OscType::Noise, NoiseColour::Pink, 0, 0.5f, 0.12f, 1, 0},
    {5, 1, OscType::Fm, 0, 7, 0, 0.24f, 2, 1.1f},
    {6, 0, OscType::Analog, AnalogShape::Sine, 0, 0.35f, 0, 1, 0},  // silent until its level is raised
    {7, 0, OscType::Noise, NoiseColour::White, 0, 0.35f, 0, 1, 0},
    {8, 0, OscType::Wavetable, 2, 0, 0.35f, 0, 1, 0},
    {9, 0, OscType::Fm, 0, 0, 0.35f, 0, 3, 1.6f},
};

// The Init patch written from its description onto a default-constructed record, independently of makeInitPatch.
Patch expectedInitPatch()
{
    // Starting from Patch{} gives every field that is not written below its record default, so the
    // byte comparison also checks all those untouched fields.
    Patch p{};
    // Only "Init" and its terminator are written; the remaining name bytes stay zero from
    // value-initialisation, which the memcmp comparison needs.
    std::strcpy(p.name, "Init");
    for (const OscCase& c : kInitOscs) {
        OscSettings& o = p.osc[c.index];
        o.enabled = c.enabled;
        o.type = c.type;
        o.shape = c.shape;
        o.pitch = c.pitch;
        o.position = c.position;
        o.level = c.level;
        o.ratio = c.ratio;
        o.index = c.fmIndex;
    }
    p.unison.spread = 0.45f;
    p.env[0] = {0.005f, 0.25f, 0.8f, 0.35f};
    p.env[1] = {0.01f, 0.3f, 0.2f, 0.3f};
    p.env[2] = {0.02f, 0.4f, 0.0f, 0.3f};
    p.env[3] = {0.2f, 0.6f, 0.5f, 0.5f};
    const float rates[] = {0.35f, 0.5f, 0.65f, 0.8f};
    // Each of the four slots gets an 8-step pattern alternating 0.8 and -0.4, and a 16-point curve
    // of one sine cycle. For example, j = 4 gives sin(pi/2) = 1.
    for (int s = 0; s < 4; ++s) {
        p.mod[s].rate = rates[s];
        for (int j = 0; j < 8; ++j)
            p.mod[s].step[j] = j % 2 == 0 ? 0.8f : -0.4f;
        // The sine is computed in double and then narrowed, which yields the exact float values
        // the curve test expects, including the tiny nonzero value at j = 8.
        for (int j = 0; j < 16; ++j)
            p.mod[s].perf[j] = static_cast<float>(std::sin(2.0 * std::numbers::pi * j / 16.0));
    }
    p.filter.cutoff = 12000;
    p.filter.res = 0.1f;
    p.filter.filter2Cutoff = 180;
    for (FxSlot& fx : p.fx) {
        fx.a = 0.4f;
        fx.b = 0.35f;
        fx.c = 0.3f;
    }
    p.eq.midF = 1200;
    p.eq.highF = 6500;
    for (int i = 0; i < 16; ++i) {
        p.seqOn[i] = 1;
        p.seqVel[i] = 0.8f;
    }
    // Six panels in two rows of three: x steps 24, 244, 464, y is 400 for the first row and 540
    // for the second, and z counts 0 to 5.
    const float xs[] = {24, 244, 464, 24, 244, 464};
    const float ys[] = {400, 400, 400, 540, 540, 540};
    for (int i = 0; i < 6; ++i) {
        p.panel[i].x = xs[i];
        p.panel[i].y = ys[i];
        p.panel[i].z = i;
    }
    return p;
}

TEST(InitPatch, OscillatorsFollowTheInitTable)
{
    const Patch p = makeInitPatch();
    for (const OscCase& c : kInitOscs) {
        const OscSettings& o = p.osc[c.index];
        SCOPED_TRACE(c.index);
        EXPECT_EQ(o.enabled, c.enabled);
        EXPECT_EQ(o.type, c.type);
        EXPECT_EQ(o.shape, c.shape);
        EXPECT_EQ(o.pitch, c.pitch);
        EXPECT_EQ(o.position, c.position);
        EXPECT_EQ(o.level, c.level);
        EXPECT_EQ(o.ratio, c.ratio);
        EXPECT_EQ(o.index, c.fmIndex);
    }
    // Oscillators 11..32 are plain record defaults: a disabled Analog Saw at level 0.75, position 0.35.
    const OscSettings fresh{};
    // memcmp compares every byte, so from oscillator 10 on each entry must equal OscSettings{}
    // exactly.
    for (int i = 10; i < kOscCount; ++i)
        EXPECT_EQ(std::memcmp(&p.osc[i], &fresh, sizeof fresh), 0) << "oscillator " << i;
    // These two checks spell out the default itself, so a changed record default shows up here
    // even though the memcmp above would still pass.
    EXPECT_EQ(p.osc[10].type, OscType::Analog);
    EXPECT_EQ(p.osc[10].shape, AnalogShape::Saw);
}

TEST(InitPatch, SlotCurveIsOneSineCycleAndStepsAlternate)
{
    const Patch p = makeInitPatch();
    for (const ModSlot& slot : p.mod) {
        EXPECT_EQ(slot.perf[0], 0.0f);
        EXPECT_EQ(slot.perf[4], 1.0f);
        EXPECT_EQ(slot.perf[8], 1.2246469e-16f);  // sin(pi) in double, rounded to float: not 0
        EXPECT_EQ(slot.perf[12], -1.0f);
        EXPECT_FLOAT_EQ(slot.perf[2], 0.70710677f);
        EXPECT_EQ(slot.step[0], 0.8f);
        EXPECT_EQ(slot.step[1], -0.4f);
        EXPECT_EQ(slot.step[7], -0.4f);
    }
}

TEST(InitPatch, NameIsInitFollowedByZeroBytes)
{
    const Patch p = makeInitPatch();
    EXPECT_STREQ(p.name, "Init");
    // Index 4 holds the terminator; every byte from there to kPatchTextBytes must be zero, not
    // just the first one.
    for (int i = 4; i < kPatchTextBytes; ++i)
        EXPECT_EQ(p.name[i], 0) << i;
    for (int i = 0; i < kPatchTextBytes; ++i)
        EXPECT_EQ(p.group[i], 0) << i;
}

// Compares every field, host parameters by identifier for readable failures, then the whole record byte for byte.
TEST(InitPatch, MatchesItsDescriptionInEveryByte)
{
    const Patch actual = makeInitPatch();
    const Patch expected = expectedInitPatch();
    // Comparing row by row first makes a mismatch name its identifier. The memcmp then also covers
    // the extras members, which the table does not reach.
    for (const ParamSpec& row : getParamSpecs())
        EXPECT_EQ(readParamValue(actual, row), readParamValue(expected, row)) << row.id;
    EXPECT_EQ(std::memcmp(&actual, &expected, sizeof(Patch)), 0);
}

TEST(InitPatch, IsByteIdenticalOnEveryCall)
{
    const Patch first = makeInitPatch();
    // Three more calls must match the first byte for byte, so the result cannot depend on state
    // left by an earlier call.
    for (int call = 0; call < 3; ++call) {
        const Patch again = makeInitPatch();
        ASSERT_EQ(std::memcmp(&first, &again, sizeof(Patch)), 0) << "call " << call;
    }
}

}  // namespace
}  // namespace vantik
