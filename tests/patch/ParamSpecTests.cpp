/*
 * Tests the host-parameter table from getParamSpecs and the readParamValue and writeParamValue
 * accessors, which reach a Patch field through each row's byte offset. The table is checked for
 * its size, for being built once even under concurrent first calls, for group order, for
 * well-formed ranges with Init defaults, and for spot rows matched against their fields' real
 * offsets. Writes are checked for clamping to [min, max], rounding integer rows half away from
 * zero, non-finite input storing the Init default, exact round trips, and ignoring rows whose
 * offset does not fit the record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "patch/ParamSpec.h"
#include "patch/Patch.h"

namespace vantik {
namespace {

const ParamSpec& row(const char* id)
{
    // findParamSpec returns -1 when the identifier is not found.
    const int index = findParamSpec(id);
    EXPECT_GE(index, 0) << id;
    // A missing identifier records a failure here, and the lookup falls back to row 0 so the
    // caller still gets a valid reference instead of indexing with -1.
    return getParamSpecs().at(static_cast<std::size_t>(index < 0 ? 0 : index));
}

TEST(ParamTable, Has679RowsBuiltOnce)
{
    const auto& rows = getParamSpecs();
    // 679 is the host-parameter count; PatchRecordTests derives sizeof(Patch) from the same
    // number.
    ASSERT_EQ(rows.size(), 679u);
    // The same address on a second call shows the table is returned by reference and not rebuilt.
    EXPECT_EQ(&getParamSpecs(), &rows);
    EXPECT_EQ(getParamSpecs().data(), rows.data());
    // Unknown and empty identifiers both give -1.
    EXPECT_EQ(findParamSpec("no.such"), -1);
    EXPECT_EQ(findParamSpec(""), -1);
}

// Several threads making the very first call together must all see the one, complete table. The check runs in a
// fresh process (re-executed death-test child), where no earlier test has built the table yet.
TEST(ParamTable, ConcurrentFirstCallsSeeTheCompleteTable)
{
    // With the default fast style, the child is forked and would inherit a table an earlier test
    // had already built. The threadsafe style runs the child from the start instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports only through its exit code, using _Exit, which skips static destructors
    // and test teardown. It exits 0 only if all eight threads saw the same vector with 679 rows,
    // each with a nonempty id and name.
    EXPECT_EXIT(
        {
            constexpr int kThreads = 8;
            std::latch start(kThreads);
            const std::vector<ParamSpec>* seen[kThreads] = {};
            std::size_t sizes[kThreads] = {};
            std::size_t named[kThreads] = {};
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t] {
                    // The latch releases all threads at once, so their first calls to
                    // getParamSpecs overlap as much as possible.
                    start.arrive_and_wait();
                    const auto& rows = getParamSpecs();
                    seen[t] = &rows;
                    sizes[t] = rows.size();
                    // Counting rows with a nonempty id and name checks that each thread saw
                    // filled-in contents, not just the right vector size.
                    for (const ParamSpec& r : rows)
                        named[t] += (r.id[0] != '\0' && r.name[0] != '\0') ? 1 : 0;
                });
            for (auto& th : threads)
                th.join();
            for (int t = 0; t < kThreads; ++t)
                if (seen[t] != seen[0] || sizes[t] != 679 || named[t] != 679)
                    std::_Exit(1);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ParamTable, GroupsInOrderOfFirstAppearance)
{
    // The expected list is the 32 oscillator groups followed by 17 others, 49 in all; fx1, fx2 and
    // fx3 share the display name FX.
    std::vector<std::pair<std::string, std::string>> expected;
    for (int n = 1; n <= 32; ++n)
        expected.emplace_back("osc" + std::to_string(n), "Osc " + std::to_string(n));
    expected.insert(expected.end(), {{"unison", "Unison"},
                                     {"env1", "Amp Env"},
                                     {"env2", "Env 2"},
                                     {"env3", "Env 3"},
                                     {"env4", "Env 4"},
                                     {"slot1", "Mod 1"},
                                     {"slot2", "Mod 2"},
                                     {"slot3", "Mod 3"},
                                     {"slot4", "Mod 4"},
                                     {"macros", "Macros"},
                                     {"filter", "Filter"},
                                     {"fx1", "FX"},
                                     {"fx2", "FX"},
                                     {"fx3", "FX"},
                                     {"eq", "EQ"},
                                     {"global", "Global"},
                                     {"arp", "Arp"}});
    ASSERT_EQ(expected.size(), 49u);

    // Each group's rows are contiguous, so the run boundaries give the groups in order of first appearance.
    std::vector<std::pair<std::string, std::string>> actual;
    for (const ParamSpec& r : getParamSpecs()) {
        // A new entry starts whenever groupId changes. A group whose rows were split would appear
        // twice, and the final comparison would fail.
        if (actual.empty() || actual.back().first != r.groupId) {
            actual.emplace_back(r.groupId, r.groupName);
        } else {
            // Within a run, every row must carry the same groupName.
            EXPECT_EQ(actual.back().second, r.groupName) << r.id;
        }
    }
    EXPECT_EQ(actual, expected);
}

TEST(ParamTable, RowsAreWellFormed)
{
    const Patch init = makeInitPatch();
    std::set<std::string> ids;
    for (const ParamSpec& r : getParamSpecs()) {
        SCOPED_TRACE(r.id);
        EXPECT_TRUE(ids.insert(r.id).second) << "duplicate identifier";
        // The range must be strictly increasing, so no row has an empty range.
        EXPECT_LT(r.min, r.max);
        EXPECT_GT(r.skew, 0.0f);
        // Whole-number bounds mean an integer row clamped and rounded at a bound reads back
        // exactly min or max, as ReadWriteRoundTripAndBounds requires.
        if (r.isInt) {
            EXPECT_EQ(r.skew, 1.0f);
            EXPECT_EQ(r.min, std::round(r.min));
            EXPECT_EQ(r.max, std::round(r.max));
        }
        // Each row's Init value must lie within its range and equal the row's defaultValue.
        const float v = readParamValue(init, r);
        EXPECT_GE(v, r.min);
        EXPECT_LE(v, r.max);
        EXPECT_EQ(r.defaultValue, v);
    }
}

// Makes a function that returns the address of the named member in a given Patch. Subtracting the
// Patch's own address gives that member's byte offset.
#define FIELD(member) [](Patch& p) -> const void* { return &p.member; }

// Spot rows from every family: position, identifier, names, range, skew, kind, Init default and the field it
// lives in.
TEST(ParamTable, SpotRowsFromEveryFamily)
{
    struct Case {
        int index;
        const char* id;
        const char* name;
        const char* groupId;
        const char* groupName;
        float min, max, skew;
        int isInt;
        float init;
        const void* (*field)(Patch&);
    };
    // The indices show the layout: 18 rows per oscillator, so osc10.ratio is 9 × 18 + 15 = 177 and
    // osc32 ends at 575. Then come unison (576), envelopes (580), slots (596), macros (612),
    // filter (620), fx (631), eq (646), global (664) and arp (674 to 678).
    const Case cases[] = {
        {0, "osc1.enabled", "Osc 1 On", "osc1", "Osc 1", 0, 1, 1, 1, 1, FIELD(osc[0].enabled)},
        {3, "osc1.type", "Osc 1 Type", "osc1", "Osc 1", 0, 3, 1, 1, 1, FIELD(osc[0].type)},
        {7, "osc1.octave", "Osc 1 Octave", "osc1", "Osc 1", -3, 3, 1, 1, 0, FIELD(osc[0].octave)},
        {9, "osc1.level", "Osc 1 Level", "osc1", "Osc 1", 0, 1, 0.7f, 0, 0.72f, FIELD(osc[0].level)},
        {15, "osc1.ratio", "Osc 1 FM Ratio", "osc1", "Osc 1", 0.25f, 16, 0.5f, 0, 1, FIELD(osc[0].ratio)},
        {41, "osc3.pitch", "Osc 3 Pitch", "osc3", "Osc 3", -48, 48, 1, 0, 12, FIELD(osc[2].pitch)},
        {57, "osc4.type", "Osc 4 Type", "osc4", "Osc 4", 0, 3, 1, 1, 0, FIELD(osc[3].type)},
        {68, "osc4.pd", "Osc 4 Phase Distort", "osc4", "Osc 4", 0, 1, 1, 0, 0, FIELD(osc[3].pd)},
        {76, "osc5.shape", "Osc 5 Shape", "osc5", "Osc 5", 0, 31, 1, 1, 1, FIELD(osc[4].shape)},
        {106, "osc6.index", "Osc 6 FM Index", "osc6", "Osc 6", 0, 8, 0.6f, 0, 1.1f, FIELD(osc[5].index)},
        {177, "osc10.ratio", "Osc 10 FM Ratio", "osc10", "Osc 10", 0.25f, 16, 0.5f, 0, 3, FIELD(osc[9].ratio)},
        {188, "osc11.position", "Osc 11 Position", "osc11", "Osc 11", 0, 1, 1, 0, 0.35f, FIELD(osc[10].position)},
        {570, "osc32.randomPhase", "Osc 32 Random Phase", "osc32", "Osc 32", 0, 1, 1, 1, 0, FIELD(osc[31].randomPhase)},
        {575, "osc32.grit", "Osc 32 FM Grit", "osc32", "Osc 32", 0, 1, 1, 1, 0, FIELD(osc[31].grit)},
        {576, "unison.voices", "Unison Voices", "unison", "Unison", 1, 8, 1, 0, 1, FIELD(unison.voices)},
        {577, "unison.detune", "Unison Detune", "unison", "Unison", 0, 60, 0.7f, 0, 8, FIELD(unison.detune)},
        {578, "unison.spread", "Unison Spread", "unison", "Unison", 0, 1, 1, 0, 0.45f, FIELD(unison.spread)},
        {580, "env1.a", "Amp Env Attack", "env1", "Amp Env", 0.001f, 8, 0.35f, 0, 0.005f, FIELD(env[0].a)},
        {583, "env1.r", "Amp Env Release", "env1", "Amp Env", 0.001f, 12, 0.35f, 0, 0.35f, FIELD(env[0].r)},
        {585, "env2.d", "Env 2 Decay", "env2", "Env 2", 0.001f, 8, 0.35f, 0, 0.3f, FIELD(env[1].d)},
        {594, "env4.s", "Env 4 Sustain", "env4", "Env 4", 0, 1, 1, 0, 0.5f, FIELD(env[3].s)},
        {596, "slot1.mode", "Mod 1 Mode", "slot1", "Mod 1", 0, 2, 1, 1, 0, FIELD(mod[0].mode)},
        {605, "slot3.shape", "Mod 3 Shape", "slot3", "Mod 3", 0, 4, 1, 1, 0, FIELD(mod[2].shape)},
        {610, "slot4.rate", "Mod 4 Rate", "slot4", "Mod 4", 0.02f, 20, 0.4f, 0, 0.8f, FIELD(mod[3].rate)},
        {611, "slot4.smooth", "Mod 4 Smooth", "slot4", "Mod 4", 0, 1, 1, 0, 0.04f, FIELD(mod[3].smooth)},
        {612, "macro1", "Macro 1", "macros", "Macros", 0, 1, 1, 0, 0, FIELD(macro[0])},
        {619, "macro8", "Macro 8", "macros", "Macros", 0, 1, 1, 0, 0, FIELD(macro[7])},
        {620, "filter.type", "Filter Type", "filter", "Filter", 0, 5, 1, 1, 0, FIELD(filter.type)},
        {621, "filter.cutoff", "Cutoff", "filter", "Filter", 20, 20000, 0.3f, 0, 12000, FIELD(filter.cutoff)},
        {625, "filter.env", "Env Amount", "filter", "Filter", -64, 64, 1, 0, 0, FIELD(filter.env)},
        {626, "filter2.on", "Filter 2", "filter", "Filter", 0, 1, 1, 1, 0, FIELD(filter.filter2On)},
        {627, "filter2.type", "Filter 2 Type", "filter", "Filter", 0, 5, 1, 1, 2, FIELD(filter.filter2Type)},
        {628, "filter2.cutoff", "Cutoff 2", "filter", "Filter", 20, 20000, 0.3f, 0, 180, FIELD(filter.filter2Cutoff)},
        {629, "filter2.res", "Resonance 2", "filter", "Filter", 0, 1, 1, 0, 0.05f, FIELD(filter.filter2Res)},
        {630, "filter.route", "Routing", "filter", "Filter", 0, 1, 1, 1, 0, FIELD(filter.route)},
        {631, "fx1.type", "fx1 Type", "fx1", "FX", 0, 3, 1, 1, 0, FIELD(fx[0].type)},
        {633, "fx1.a", "fx1 A", "fx1", "FX", 0, 1, 1, 0, 0.4f, FIELD(fx[0].a)},
        {642, "fx3.mix", "fx3 Mix", "fx3", "FX", 0, 1, 1, 0, 0, FIELD(fx[2].mix)},
        {645, "fx3.c", "fx3 C", "fx3", "FX", 0, 1, 1, 0, 0.3f, FIELD(fx[2].c)},
        {646, "eq.low", "EQ Low", "eq", "EQ", -18, 18, 1, 0, 0, FIELD(eq.low)},
        {649, "eq.lowF", "EQ Low Freq", "eq", "EQ", 40, 400, 0.5f, 0, 140, FIELD(eq.lowF)},
        {650, "eq.midF", "EQ Mid Freq", "eq", "EQ", 200, 8000, 0.4f, 0, 1200, FIELD(eq.midF)},
        {651, "eq.highF", "EQ High Freq", "eq", "EQ", 1000, 16000, 0.5f, 0, 6500, FIELD(eq.highF)},
        {652, "eq.g1", "EQ 31", "eq", "EQ", -12, 12, 1, 0, 0, FIELD(eq.g[0])},
        {657, "eq.g6", "EQ 1k", "eq", "EQ", -12, 12, 1, 0, 0, FIELD(eq.g[5])},
        {663, "eq.g12", "EQ 16k", "eq", "EQ", -12, 12, 1, 0, 0, FIELD(eq.g[11])},
        {664, "vel.sens", "Velocity", "global", "Global", 0, 1, 1, 0, 1, FIELD(global.velSens)},
        {665, "master", "Master", "global", "Global", -80, 6, 1.4f, 0, -6, FIELD(global.master)},
        {667, "polyphony", "Polyphony", "global", "Global", 1, 32, 1, 1, 8, FIELD(global.polyphony)},
        {669, "bend", "Bend Range", "global", "Global", 0, 24, 1, 1, 2, FIELD(global.bend)},
        {670, "quality", "Quality", "global", "Global", 0, 2, 1, 1, 1, FIELD(global.quality)},
        {671, "hires", "Hi-Res", "global", "Global", 0, 1, 1, 1, 0, FIELD(global.hires)},
        {672, "motion", "Motion", "global", "Global", 0, 2, 1, 1, 1, FIELD(global.motion)},
        {673, "bpm", "BPM", "global", "Global", 40, 240, 1, 0, 110, FIELD(global.bpm)},
        {674, "arp.mode", "Arp Mode", "arp", "Arp", 0, 5, 1, 1, 0, FIELD(arp.mode)},
        {675, "arp.rate", "Arp Rate", "arp", "Arp", 0.5f, 24, 0.5f, 0, 8, FIELD(arp.rate)},
        {676, "arp.oct", "Arp Octaves", "arp", "Arp", 1, 4, 1, 1, 1, FIELD(arp.oct)},
        {677, "arp.gate", "Arp Gate", "arp", "Arp", 0.05f, 0.95f, 1, 0, 0.55f, FIELD(arp.gate)},
        {678, "arp.steps", "Sequence Steps", "arp", "Arp", 1, 16, 1, 1, 16, FIELD(arp.steps)},
    };
    const auto& rows = getParamSpecs();
    const Patch init = makeInitPatch();
    // probe serves only for addresses; its values are never read.
    Patch probe{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ParamSpec& r = rows.at(c.index);
        EXPECT_STREQ(r.id, c.id);
        EXPECT_STREQ(r.name, c.name);
        EXPECT_STREQ(r.groupId, c.groupId);
        EXPECT_STREQ(r.groupName, c.groupName);
        EXPECT_EQ(r.min, c.min);
        EXPECT_EQ(r.max, c.max);
        EXPECT_EQ(r.skew, c.skew);
        EXPECT_EQ(r.isInt, c.isInt);
        EXPECT_EQ(readParamValue(init, r), c.init);
        // The byte distance from the start of probe to the member must equal the row's stored
        // offset, which ties each row to the field it names.
        const auto fieldAt = static_cast<const char*>(c.field(probe)) - reinterpret_cast<const char*>(&probe);
        EXPECT_EQ(r.offset, fieldAt);
        // The lookup must map back to the same position, so identifier search and table order
        // agree.
        EXPECT_EQ(findParamSpec(c.id), c.index);
    }
}

#undef FIELD

TEST(WriteParamValue, ClampsAndRoundsHalvesAwayFromZero)
{
    struct Case {
        const char* id;
        float value;
        float stored;
    };
    // Integer rows round halves away from zero: 2.5 gives 3, -2.5 gives -3 and -0.5 gives -1,
    // while 1.4999 stays 1. Float rows keep fractions such as 2.6 for unison.voices. Every row
    // clamps, for example cutoff 25000 to 20000, env1.a 0 up to 0.001, and arp.steps 0.5 rounds up
    // to 1.
    const Case cases[] = {
        {"osc1.shape", 2.5f, 3},      {"osc1.octave", -2.5f, -3},
        {"osc1.octave", -0.5f, -1},   {"osc1.octave", 1.4999f, 1},
        {"osc1.octave", 0.4999f, 0},  {"osc1.octave", -0.4999f, 0},
        {"osc1.octave", 1.5f, 2},     {"osc1.grit", 0.5f, 1},
        {"bend", 23.5f, 24},          {"osc1.shape", 99, 31},
        {"polyphony", -5, 1},         {"polyphony", 32.6f, 32},
        {"arp.steps", 0.5f, 1},       {"filter.cutoff", 25000, 20000},
        {"filter.cutoff", 19.9f, 20}, {"unison.voices", 2.6f, 2.6f},
        {"unison.voices", 8.5f, 8},   {"env1.a", 0, 0.001f},
        {"env4.r", 1e30f, 12},        {"master", 6.5f, 6},
        {"master", -1e9f, -80},       {"arp.gate", 1, 0.95f},
        {"filter.env", -64, -64},     {"osc1.pitch", 12.3f, 12.3f},
        {"eq.g12", -12.0001f, -12},   {"macro3", 0.123f, 0.123f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " <- " + std::to_string(c.value));
        // Each case starts from a fresh Init patch, so writes do not accumulate.
        Patch p = makeInitPatch();
        writeParamValue(p, row(c.id), c.value);
        EXPECT_EQ(readParamValue(p, row(c.id)), c.stored);
    }

    // Integer rows store ints, not float bits.
    Patch p{};
    writeParamValue(p, row("osc1.shape"), 2.5f);
    writeParamValue(p, row("osc1.octave"), -2.5f);
    // 40 is above polyphony's maximum of 32 and must be clamped before it is stored as an int.
    writeParamValue(p, row("polyphony"), 40.0f);
    EXPECT_EQ(p.osc[0].shape, 3);
    EXPECT_EQ(p.osc[0].octave, -3);
    EXPECT_EQ(p.global.polyphony, 32);
}

// A non-finite value stores the row's Init default, on float and integer rows alike.
TEST(WriteParamValue, NonFiniteValuesStoreTheInitDefault)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* id;
        float initDefault;
    };
    const Case cases[] = {
        {"osc1.level", 0.72f}, {"osc4.type", 0},  {"polyphony", 8},   {"filter.cutoff", 12000},
        {"master", -6},        {"arp.steps", 16}, {"env1.a", 0.005f}, {"osc1.octave", 0},
    };
    for (const Case& c : cases) {
        const ParamSpec& r = row(c.id);
        // Both signs of NaN and infinity and a signalling NaN are tried. Each must store the Init
        // default; infinity is not clamped to a bound.
        for (float bad : {nan, -nan, inf, -inf, std::numeric_limits<float>::signaling_NaN()}) {
            SCOPED_TRACE(std::string(c.id) + " <- " + std::to_string(bad));
            Patch p{};
            // Writing max first makes sure the default found afterwards came from the non-finite
            // write, not from Patch{} already holding it.
            writeParamValue(p, r, r.max);
            writeParamValue(p, r, bad);
            const float stored = readParamValue(p, r);
            EXPECT_TRUE(std::isfinite(stored));
            EXPECT_EQ(stored, c.initDefault);
        }
    }
}

// Writing NaN to every row of a patch far from Init gives the Init patch's host fields.
TEST(WriteParamValue, NaNOnEveryRowYieldsTheInitHostFields)
{
    const auto& rows = getParamSpecs();
    Patch p{};
    // Writing every row's max moves each host field away from its Init value before the NaN pass
    // resets it.
    for (const ParamSpec& r : rows)
        writeParamValue(p, r, r.max);
    for (const ParamSpec& r : rows)
        writeParamValue(p, r, std::numeric_limits<float>::quiet_NaN());

    // Row writes never touch the extras, so the extras of p are copied into the expected Init
    // patch before the whole record is compared.
    Patch expected = makeInitPatch();
    mergePatchExtras(expected, extractPatchExtras(p));
    EXPECT_EQ(std::memcmp(&p, &expected, sizeof(Patch)), 0);
}

// Reading each row's value and writing it back changes nothing, and the bounds themselves are stored exactly.
TEST(WriteParamValue, ReadWriteRoundTripAndBounds)
{
    const Patch init = makeInitPatch();
    Patch p = init;
    for (const ParamSpec& r : getParamSpecs())
        writeParamValue(p, r, readParamValue(p, r));
    EXPECT_EQ(std::memcmp(&p, &init, sizeof(Patch)), 0);

    // min and then max are written to the same patch, and each must read back exactly.
    for (const ParamSpec& r : getParamSpecs()) {
        writeParamValue(p, r, r.min);
        EXPECT_EQ(readParamValue(p, r), r.min) << r.id;
        writeParamValue(p, r, r.max);
        EXPECT_EQ(readParamValue(p, r), r.max) << r.id;
    }
}

// Rows are plain data anyone can build; one pointing outside the record must not touch memory.
TEST(WriteParamValue, RowOutsideTheRecordIsIgnored)
{
    struct Case {
        std::int64_t offset;
    };
    // -4 lies before the record, sizeof(Patch) just past it, and 1 << 30 far outside.
    // sizeof(Patch) - 2 would straddle the end, and 2 lies inside the record but not on a 4-byte
    // boundary. All five must be ignored.
    const Case cases[] = {{-4}, {static_cast<std::int64_t>(sizeof(Patch))}, {sizeof(Patch) - 2}, {2}, {1 << 30}};
    const Patch init = makeInitPatch();
    for (const Case& c : cases) {
        ParamSpec bad = row("master");
        bad.offset = c.offset;
        Patch p = init;
        writeParamValue(p, bad, 1.0f);
        // A rejected row reads as 0 instead of reading the bytes at its offset.
        EXPECT_EQ(readParamValue(p, bad), 0.0f) << c.offset;
        EXPECT_EQ(std::memcmp(&p, &init, sizeof(Patch)), 0) << c.offset;
    }
}

}  // namespace
}  // namespace vantik
