/*
 * Checks the text form of a patch. It is one header line and then one "key value" line per field,
 * in a fixed order of key families. Floats are written with seven significant digits and ints in
 * decimal. A field that is not finite is written as its Init value. Name and group are cut to 47
 * bytes on a character boundary. The round-trip test reads the text back with patchFromText and
 * compares it field by field with the source rounded to seven digits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "PatchTextTestSupport.h"
#include "patch/ParamSpec.h"
#include "patch/PatchText.h"

namespace vantik {
namespace {

using test::splitLines;

constexpr std::size_t kFirstExtrasLine = 1 + kParamCount;  // after the header and the parameter lines

// Returns the text before the first space. A line with no space comes back whole, because substr
// with npos takes the rest of the string.
std::string keyOf(std::string_view line) { return std::string(line.substr(0, line.find(' '))); }

TEST(PatchTextWriter, InitTextHasItsLineCountHeaderAndLineEnds)
{
    const std::string text = patchToText(makeInitPatch());
    const auto lines = splitLines(text);

    // 1876 = 1 header + 679 parameters + 4 slots × (8 steps + 16 curve points) + 16 × 3 sequencer
    // values + 169 × 3 × 2 routing fields + 6 × 6 panel lines + name + group.
    ASSERT_EQ(lines.size(), 1876u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(lines[0], "vantik 1");
    EXPECT_EQ(lines[680], "step.0.0 0.8");
    // An empty group still gets its key and the space, so the value part of a line may be empty.
    EXPECT_EQ(lines.back(), "group ");
    // The header is skipped. Every other line must have a key of at least one byte followed by a
    // space.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t space = lines[i].find(' ');
        EXPECT_TRUE(space != std::string_view::npos && space > 0) << "line " << i + 1 << ": " << lines[i];
    }
}

// The keys in the order the format nests them: parameters in table order, then per modulation slot its steps and
// curve points, per sequencer step its three values, per destination and cell the source and depth, per panel its
// five values and its order entry, then name and group.
TEST(PatchTextWriter, KeysComeInTheOrderOfTheirFamilies)
{
    std::vector<std::string> expected{"vantik"};
    for (const ParamSpec& spec : getParamSpecs())
        expected.push_back(spec.id);
    // Per modulation slot, all 8 steps come before its 16 curve points, and slot i+1 follows only
    // after both.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 8; ++j)
            expected.push_back("step." + std::to_string(i) + "." + std::to_string(j));
        for (int j = 0; j < 16; ++j)
            expected.push_back("perf." + std::to_string(i) + "." + std::to_string(j));
    }
    // The three sequencer families are interleaved per step, not written one family after another.
    for (int s = 0; s < 16; ++s)
        for (const char* family : {"seq.semi.", "seq.on.", "seq.vel."})
            expected.push_back(family + std::to_string(s));
    // Destination, then cell, then src before depth: 169 × 3 × 2 = 1014 lines.
    for (int d = 0; d < 169; ++d)
        for (int k = 0; k < 3; ++k)
            for (const char* field : {".src", ".depth"})
                expected.push_back("mod." + std::to_string(d) + "." + std::to_string(k) + field);
    for (int p = 0; p < 6; ++p) {
        for (const char* field : {".v", ".c", ".x", ".y", ".z"})
            expected.push_back("panel." + std::to_string(p) + field);
        expected.push_back("panel.order." + std::to_string(p));
    }
    expected.push_back("name");
    expected.push_back("group");

    // Every field differs from Init here, so the order checked cannot hinge on Init values.
    const std::string text = patchToText(test::everyFieldChanged(7));
    const auto lines = splitLines(text);
    // The size is asserted first so that the index loop never reads past either vector.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(keyOf(lines[i]), expected[i]) << "line " << i + 1;
}

TEST(PatchTextWriter, InitTextHoldsItsKnownLines)
{
    const std::string text = patchToText(makeInitPatch());
    const auto lines = splitLines(text);
    const char* const expectedLines[] = {
        "osc1.enabled 1",  "osc1.type 1",     "osc1.position 0.4",
        "osc1.level 0.72", "osc4.type 0",     "env1.a 0.005",
        "master -6",       "polyphony 8",     "filter.cutoff 12000",
        "step.0.1 -0.4",   "perf.0.4 1",      "perf.0.8 1.224647e-16",
        "seq.semi.0 0",    "seq.on.15 1",     "seq.vel.0 0.8",
        "mod.0.0.src -1",  "mod.0.0.depth 0", "panel.1.x 244",
        "panel.5.y 540",   "panel.5.z 5",     "panel.order.5 5",
        "name Init",       "group ",
    };
    for (const char* line : expectedLines)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

TEST(PatchTextWriter, FloatsTakeFixedOrExponentFormWithSevenDigits)
{
    struct Case {
        float value;
        const char* text;
    };
    // The expected texts match printf's %.7g conversion. Fixed form is used while the decimal
    // exponent lies in -4..6 and mantissa form otherwise. Trailing zeros are dropped, the exponent
    // has at least two digits, and the sign of -0 is kept.
    const Case cases[] = {
        {0.72f, "0.72"},
        {-6.0f, "-6"},
        {12000.0f, "12000"},
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1.0f / 3.0f, "0.3333333"},
        {0.0001f, "0.0001"},  // exponent -4: still fixed
        {0.00012345f, "0.00012345"},
        {1e-5f, "1e-05"},  // exponent -5: mantissa form, two exponent digits
        {-1.5e-7f, "-1.5e-07"},
        {1234567.0f, "1234567"},  // exponent 6: still fixed
        {9999999.0f, "9999999"},
        {12345678.0f, "1.234568e+07"},  // exponent 7: mantissa form, rounded to 7 digits
        {123456789.0f, "1.234568e+08"},
        {0.000099999997f, "0.0001"},  // rounding carries into exponent -4: fixed
        {1e20f, "1e+20"},
        {std::numeric_limits<float>::max(), "3.402823e+38"},
        {std::numeric_limits<float>::denorm_min(), "1.401298e-45"},
    };
    for (const Case& c : cases) {
        Patch patch = makeInitPatch();
        // Slot 0 step 0 is the first extras line, so every case lands on the same line index.
        patch.mod[0].step[0] = c.value;
        const std::string text = patchToText(patch);
        EXPECT_EQ(splitLines(text)[kFirstExtrasLine], std::string("step.0.0 ") + c.text) << c.text;
    }
}

TEST(PatchTextWriter, IntsAreWrittenInDecimal)
{
    struct Case {
        int value;
        const char* text;
    };
    // INT_MIN is included because its magnitude does not fit in an int.
    const Case cases[] = {{0, "0"}, {-5, "-5"}, {9, "9"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    for (const Case& c : cases) {
        Patch patch = makeInitPatch();
        patch.seqSemi[0] = c.value;
        const std::string text = patchToText(patch);
        // The 96 step and curve lines (4 slots × 24) come before "seq.semi.0".
        EXPECT_EQ(splitLines(text)[kFirstExtrasLine + 96], std::string("seq.semi.0 ") + c.text);
    }
}

// A field that holds no finite number is written as its Init value, so that the text still reads back.
TEST(PatchTextWriter, NonFiniteFieldsAreWrittenAsTheirInitValues)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        void (*spoil)(Patch&);
        const char* line;
    };
    const Case cases[] = {
        {[](Patch& p) { p.osc[0].level = kNaN; }, "osc1.level 0.72"},
        {[](Patch& p) { p.global.master = -kInf; }, "master -6"},
        {[](Patch& p) { p.filter.cutoff = kInf; }, "filter.cutoff 12000"},
        {[](Patch& p) { p.mod[0].step[1] = kInf; }, "step.0.1 -0.4"},
        {[](Patch& p) { p.mod[2].perf[4] = kNaN; }, "perf.2.4 1"},
        {[](Patch& p) { p.seqVel[3] = -kInf; }, "seq.vel.3 0.8"},
        {[](Patch& p) { p.route[7][2].depth = kNaN; }, "mod.7.2.depth 0"},
        {[](Patch& p) { p.panel[1].x = kNaN; }, "panel.1.x 244"},
        {[](Patch& p) { p.panel[4].y = kInf; }, "panel.4.y 540"},
    };
    for (const Case& c : cases) {
        Patch patch = makeInitPatch();
        c.spoil(patch);
        const std::string text = patchToText(patch);
        const auto lines = splitLines(text);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
        // No "nan" or "inf" may appear anywhere, not only on the spoiled line.
        EXPECT_EQ(text.find("nan"), std::string::npos);
        EXPECT_EQ(text.find("inf"), std::string::npos);
        Patch back;
        // The substituted value must still parse, so patchFromText has to accept the whole text.
        EXPECT_TRUE(patchFromText(text, back)) << c.line;
    }
}

// The record is heap-allocated so that AddressSanitizer catches a read past `group`, its last member.
TEST(PatchTextWriter, NameAndGroupWithoutZeroByteAreNotReadPastTheirField)
{
    struct Case {
        const char* what;
        std::string name;   // all 48 bytes, no zero
        std::string group;  // all 48 bytes, no zero
        std::string nameLine;
        std::string groupLine;
    };
    const std::string e = "\xC3\xA9";         // a two-byte character
    const std::string euro = "\xE2\x82\xAC";  // a three-byte character
    const Case cases[] = {
        {"plain bytes", std::string(48, 'N'), std::string(48, 'G'), "name " + std::string(47, 'N'),
         "group " + std::string(47, 'G')},
        {"a character across the 47th byte", std::string(46, 'a') + e, std::string(45, 'b') + euro,
         "name " + std::string(46, 'a'), "group " + std::string(45, 'b')},
        {"a character ending at the 47th byte", std::string(45, 'a') + e + "z", std::string(44, 'b') + euro + "z",
         "name " + std::string(45, 'a') + e, "group " + std::string(44, 'b') + euro},
    };
    for (const Case& c : cases) {
        auto patch = std::make_unique<Patch>(makeInitPatch());
        ASSERT_EQ(c.name.size(), 48u);
        ASSERT_EQ(c.group.size(), 48u);
        // All 48 bytes are filled and none is zero, so the writer must stop at the field size
        // rather than at a terminator.
        std::memcpy(patch->name, c.name.data(), 48);
        std::memcpy(patch->group, c.group.data(), 48);
        const std::string text = patchToText(*patch);
        const auto lines = splitLines(text);
        ASSERT_EQ(lines.size(), 1876u) << c.what;
        // Name is always the second-to-last line and group the last. Only 47 of the 48 bytes may
        // appear. In the second case, "é" fills bytes 47 and 48 and is dropped whole, leaving 46
        // 'a'. In the third case, it fills bytes 46 and 47 and is kept, while the 'z' in byte 48
        // is dropped.
        EXPECT_EQ(lines[lines.size() - 2], c.nameLine) << c.what;
        EXPECT_EQ(lines.back(), c.groupLine) << c.what;
    }
}

TEST(PatchTextRoundTrip, ReadingTheWrittenTextGivesThePatchBackWithinSevenDigits)
{
    struct Case {
        const char* what;
        Patch patch;
    };
    Patch third = makeInitPatch();
    third.mod[1].step[3] = 1.0f / 3.0f;
    third.unison.detune = 100.0f / 3.0f;
    const Case cases[] = {
        {"Init", makeInitPatch()},
        {"every field changed, seed 1", test::everyFieldChanged(1)},
        {"every field changed, seed 2", test::everyFieldChanged(2)},
        {"every field changed, seed 3", test::everyFieldChanged(3)},
        {"thirds", third},
    };
    for (const Case& c : cases) {
        const std::string text = patchToText(c.patch);
        EXPECT_EQ(splitLines(text).size(), 1876u) << c.what;
        Patch back;
        ASSERT_TRUE(patchFromText(text, back)) << c.what;
        // patchDifference returns an empty string when the two patches match. The original is
        // first rounded to seven digits, which is all the text can carry.
        EXPECT_EQ(test::patchDifference(test::roundedToSevenDigits(c.patch), back), "") << c.what;
    }
    Patch back;
    ASSERT_TRUE(patchFromText(patchToText(third), back));
    // 1/3 comes back as the float nearest 0.3333333, not as the float nearest 1/3.
    EXPECT_EQ(back.mod[1].step[3], 0.3333333f);
}

// Guards the generator above: a field it left at its Init value would go untested by the round trip.
TEST(PatchTextRoundTrip, TheChangedPatchDiffersFromInitInEveryField)
{
    const Patch init = makeInitPatch();
    Patch changed = test::everyFieldChanged(1);
    Patch initCopy = init;
    for (const ParamSpec& spec : getParamSpecs())
        EXPECT_NE(readParamValue(changed, spec), readParamValue(init, spec)) << spec.id;
    const auto floats = test::extrasFloats(changed);
    const auto initFloats = test::extrasFloats(initCopy);
    // The two pointer lists are compared pairwise, so both must list the same fields in the same
    // order.
    for (std::size_t i = 0; i < floats.size(); ++i)
        EXPECT_NE(*floats[i], *initFloats[i]) << "extras float " << i;
    const auto ints = test::extrasInts(changed);
    const auto initInts = test::extrasInts(initCopy);
    for (std::size_t i = 0; i < ints.size(); ++i)
        EXPECT_NE(*ints[i], *initInts[i]) << "extras int " << i;
    // 47 bytes is the most the text keeps (see the name and group test), so a full-length name and
    // group are exercised as well.
    EXPECT_EQ(strnlen(changed.name, kPatchTextBytes), 47u);
    EXPECT_EQ(strnlen(changed.group, kPatchTextBytes), 47u);
}

}  // namespace
}  // namespace vantik
