/*
 * Pins down the byte layout of Patch and PatchExtras and how it relates to the parameter table.
 * Static asserts tie both sizes to a field count that leaves no room for padding. Runtime tests
 * check the default-constructed values, the host-field defaults read through the table, and that
 * table fields plus the extras ranges from PatchLayout.h cover every byte exactly once. They also
 * check that extractPatchExtras and mergePatchExtras move exactly the extras members and keep each
 * value in its place.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

#include "patch/ParamSpec.h"
#include "patch/Patch.h"
#include "tests/patch/PatchLayout.h"

namespace vantik {
namespace {

// Every field is 4 bytes apart from the two 48-byte texts: 679 host-parameter fields, 1194 extras values. A size
// of exactly this many bytes leaves no room for pointers or padding.
constexpr std::size_t kPatchFieldCount = 679 + 4 * (8 + 16) + 3 * 16 + 169 * 3 * 2 + 6 * 5 + 6;
// The count is 679 host fields + 4 slots × (8 steps + 16 curve points) = 96, + 3 sequencer arrays
// × 16 = 48, + 169 × 3 route cells × 2 values = 1014, + 6 panels × 5 = 30, + 6 panel-order
// entries, giving 1873 fields.
static_assert(sizeof(Patch) == 4 * kPatchFieldCount + 2 * 48);
// PatchExtras holds the same 1194 extras values and both texts, so it has no padding either.
static_assert(sizeof(PatchExtras) == 4 * (kPatchFieldCount - 679) + 2 * 48);
// Trivial copyability is what allows the memset, memcpy and memcmp used throughout these tests.
static_assert(std::is_trivially_copyable_v<Patch> && std::is_trivially_copyable_v<PatchExtras>);

TEST(PatchRecord, DefaultConstructionHoldsTheRecordDefaults)
{
    const Patch p{};
    for (const OscSettings& o : p.osc)
        EXPECT_EQ(o.enabled, 0);
    for (const auto& dest : p.route)
        for (const ModRoute& cell : dest) {
            EXPECT_EQ(cell.src, ModSource::None);
            EXPECT_EQ(cell.depth, 0.0f);
        }
    for (int i = 0; i < kPatchTextBytes; ++i) {
        EXPECT_EQ(p.name[i], 0) << i;
        EXPECT_EQ(p.group[i], 0) << i;
    }
    for (const PanelState& s : p.panel) {
        EXPECT_EQ(s.v, 0);
        EXPECT_EQ(s.c, 0);
        // Every panel's default position is x 24, y 420 with z 0; Init later moves the panels into
        // two rows.
        EXPECT_EQ(s.x, 24.0f);
        EXPECT_EQ(s.y, 420.0f);
        EXPECT_EQ(s.z, 0);
    }
    // The default panel order is the identity, 0 to kPanelCount - 1.
    for (int i = 0; i < kPanelCount; ++i)
        EXPECT_EQ(p.panelOrder[i], i);
    for (const ModSlot& m : p.mod) {
        for (float v : m.step)
            EXPECT_EQ(v, 0.0f);
        for (float v : m.perf)
            EXPECT_EQ(v, 0.0f);
    }
    for (int i = 0; i < kSeqSteps; ++i) {
        EXPECT_EQ(p.seqSemi[i], 0);
        EXPECT_EQ(p.seqOn[i], 0);
        EXPECT_EQ(p.seqVel[i], 0.0f);
    }
}

// The host-parameter fields of a default-constructed Patch, read through the table. The oscillator fields are the
// same for all 32 oscillators, so oscillator 32 stands for them.
TEST(PatchRecord, HostFieldRecordDefaults)
{
    struct Case {
        const char* id;
        float value;
    };
    const Case cases[] = {
        {"osc32.enabled", 0},
        {"osc32.mute", 0},
        {"osc32.solo", 0},
        {"osc32.type", 1},
        {"osc32.shape", 0},
        {"osc32.pitch", 0},
        {"osc32.fine", 0},
        {"osc32.octave", 0},
        {"osc32.position", 0.35f},
        {"osc32.level", 0.75f},
        {"osc32.pan", 0},
        {"osc32.phase", 0},
        {"osc32.randomPhase", 0},
        {"osc32.sync", 0},
        {"osc32.pd", 0},
        {"osc32.ratio", 1},
        {"osc32.index", 0},
        {"osc32.grit", 0},
        {"unison.voices", 1},
        {"unison.detune", 8},
        {"unison.spread", 0.4f},
        {"unison.blend", 1},
        {"env1.a", 0.01f},
        {"env1.d", 0.25f},
        {"env1.s", 0.8f},
        {"env1.r", 0.4f},
        {"env4.a", 0.01f},
        {"env4.d", 0.25f},
        {"env4.s", 0.8f},
        {"env4.r", 0.4f},
        {"slot1.mode", 0},
        {"slot1.shape", 0},
        {"slot1.rate", 0.4f},
        {"slot4.rate", 0.4f},
        {"slot4.smooth", 0.04f},
        {"macro1", 0},
        {"macro8", 0},
        {"filter.type", 0},
        {"filter.cutoff", 14000},
        {"filter.res", 0.08f},
        {"filter.drive", 0},
        {"filter.key", 0.2f},
        {"filter.env", 0},
        {"filter2.on", 0},
        {"filter2.type", 2},
        {"filter2.cutoff", 160},
        {"filter2.res", 0.05f},
        {"filter.route", 0},
        {"fx1.type", 0},
        {"fx1.mix", 0},
        {"fx1.a", 0.35f},
        {"fx1.b", 0.3f},
        {"fx3.c", 0.25f},
        {"eq.low", 0},
        {"eq.mid", 0},
        {"eq.high", 0},
        {"eq.lowF", 140},
        {"eq.midF", 1100},
        {"eq.highF", 6800},
        {"eq.g1", 0},
        {"eq.g12", 0},
        {"vel.sens", 1},
        {"master", -6},
        {"tune", 0},
        {"polyphony", 8},
        {"glide", 0},
        {"bend", 2},
        {"quality", 1},
        {"hires", 0},
        {"motion", 1},
        {"bpm", 110},
        {"arp.mode", 0},
        {"arp.rate", 8},
        {"arp.oct", 1},
        {"arp.gate", 0.55f},
        {"arp.steps", 16},
    };
    // These are Patch{} values, not Init values, and several differ from Init, for example
    // filter.cutoff 14000 against 12000 and unison.spread 0.4 against 0.45.
    const Patch p{};
    const auto& rows = getParamSpecs();
    for (const Case& c : cases) {
        const int row = findParamSpec(c.id);
        ASSERT_GE(row, 0) << c.id;
        EXPECT_EQ(readParamValue(p, rows[row]), c.value) << c.id;
    }
}

// A Patch is exactly its host parameters plus its extras: the table's fields and the extras members together cover
// every byte of the record once.
TEST(PatchRecord, HostFieldsAndExtrasCoverTheRecordExactlyOnce)
{
    // owners counts how many table fields or extras members claim each byte; each table row is
    // taken as 4 bytes wide.
    std::vector<int> owners(sizeof(Patch), 0);
    for (const ParamSpec& row : getParamSpecs()) {
        // The bounds are asserted before indexing, so a row that does not fit stops the test
        // instead of writing outside owners.
        ASSERT_GE(row.offset, 0) << row.id;
        ASSERT_LE(row.offset + 4, static_cast<std::int64_t>(sizeof(Patch))) << row.id;
        for (int i = 0; i < 4; ++i)
            ++owners[row.offset + i];
    }
    for (const test::ByteRange& m : test::extrasRanges())
        for (std::size_t i = 0; i < m.size; ++i)
            ++owners[m.begin + i];
    // A count of 0 marks an unclaimed byte, and 2 or more an overlap.
    for (std::size_t i = 0; i < owners.size(); ++i)
        ASSERT_EQ(owners[i], 1) << "byte " << i;
}

TEST(PatchExtras, DefaultEqualsTheExtrasOfADefaultPatch)
{
    const PatchExtras fromPatch = extractPatchExtras(Patch{});
    const PatchExtras fresh{};
    EXPECT_EQ(std::memcmp(&fromPatch, &fresh, sizeof(PatchExtras)), 0);
}

Patch patchFilledWith(unsigned char byte)
{
    // memset sets every byte, so two patches filled with different bytes show, byte by byte, which
    // source each merged byte came from.
    Patch p;
    std::memset(static_cast<void*>(&p), byte, sizeof p);
    return p;
}

TEST(PatchExtras, MergeReplacesExactlyTheTenExtrasMembers)
{
    const Patch a = patchFilledWith(0xA5);
    const Patch b = patchFilledWith(0x3C);
    Patch merged = b;
    mergePatchExtras(merged, extractPatchExtras(a));

    const std::vector<bool> isExtra = test::extrasByteMask();
    const auto* m = reinterpret_cast<const unsigned char*>(&merged);
    // Bytes inside extras members must come from a (0xA5); all others must stay as they were in b
    // (0x3C).
    for (std::size_t i = 0; i < sizeof(Patch); ++i)
        ASSERT_EQ(m[i], isExtra[i] ? 0xA5 : 0x3C) << "byte " << i;
}

// Values land in the same member on the way out and back in, not merely somewhere in the extras.
TEST(PatchExtras, ExtractAndMergeKeepEachValueInItsPlace)
{
    Patch a{};
    a.mod[2].step[5] = 0.25f;
    a.mod[3].perf[15] = -0.75f;
    a.mod[0].rate = 7.0f;  // a host parameter: must not travel
    a.seqSemi[3] = -7;
    a.seqOn[4] = 0;
    a.seqVel[15] = 0.3f;
    // ModDest::OscFmIndex + 31 is route row 168, the row read back from the extracted copy below.
    a.route[ModDest::OscFmIndex + 31][2] = {ModSource::Macro8, -0.5f};
    // PanelKind::PanelF is read back below as panel 5.
    a.panel[PanelKind::PanelF] = {1, 1, 100.0f, 200.0f, 5};
    a.panelOrder[0] = 5;
    std::strcpy(a.name, "Glass Pad");
    std::strcpy(a.group, "Keys");

    const PatchExtras x = extractPatchExtras(a);
    EXPECT_EQ(x.step[2][5], 0.25f);
    EXPECT_EQ(x.perf[3][15], -0.75f);
    EXPECT_EQ(x.seqSemi[3], -7);
    EXPECT_EQ(x.route[168][2].src, ModSource::Macro8);
    EXPECT_EQ(x.panel[5].z, 5);
    EXPECT_STREQ(x.name, "Glass Pad");

    // Merging into Init shows that host fields stay behind: mod[0].rate keeps Init's 0.35 rather
    // than a's 7.
    Patch b = makeInitPatch();
    mergePatchExtras(b, x);
    EXPECT_EQ(b.mod[2].step[5], 0.25f);
    EXPECT_EQ(b.mod[3].perf[15], -0.75f);
    EXPECT_EQ(b.mod[0].rate, 0.35f);
    EXPECT_EQ(b.seqSemi[3], -7);
    EXPECT_EQ(b.seqOn[4], 0);
    EXPECT_EQ(b.seqVel[15], 0.3f);
    EXPECT_EQ(b.route[168][2].depth, -0.5f);
    EXPECT_EQ(b.panel[5].x, 100.0f);
    EXPECT_EQ(b.panelOrder[0], 5);
    EXPECT_STREQ(b.name, "Glass Pad");
    EXPECT_STREQ(b.group, "Keys");
}

}  // namespace
}  // namespace vantik
