/*
 * Checks the patch-text reader against a table of inputs, each giving the expected success flag
 * and the expected patch. Every case starts from a sentinel patch that is unlike Init. An expected
 * patch built from Init plus the case's edits means the reader reset the record before applying
 * lines, while a null edit means the record must come back untouched. The table covers the header,
 * clamping and rounding of parameter rows, the extras families and their bounds, skipped lines, CR
 * LF line ends, repeated keys and the 47-byte limit of names and groups. Two more tests check that
 * every parameter identifier is recognised and that line order does not change the result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "PatchTextTestSupport.h"
#include "patch/ParamSpec.h"
#include "patch/PatchText.h"

namespace vantik {
namespace {

using namespace std::string_literals;

// Fills a name or group field the way the reader is expected to leave it: the value's bytes, then
// zeros to the end of the field. value must not be longer than the field.
void setText(char (&field)[kPatchTextBytes], std::string_view value)
{
    // Zeroing the whole field first matters because patchDifference compares every byte, including
    // those after the text.
    std::memset(field, 0, kPatchTextBytes);
    std::memcpy(field, value.data(), value.size());
}

// Puts a carriage return before each line feed, turning LF line ends into CR LF; all other bytes
// are copied unchanged.
std::string withCrLf(const std::string& text)
{
    std::string result;
    for (char c : text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

// UTF-8 sequences of different lengths, placed so that the 47-byte limit falls inside them or
// right after them.
const std::string kE = "\xC3\xA9";             // two bytes
const std::string kEuro = "\xE2\x82\xAC";      // three bytes
const std::string kGrin = "\xF0\x9F\x98\x80";  // four bytes

// One row of the table: the input text, the flag patchFromText must return, and how to build the
// patch it must leave behind.
struct Case {
    const char* what;
    std::string text;
    bool ok;
    void (*expect)(Patch&);  // turns the Init patch into the expected result; nullptr: the patch is untouched
};

// Expects the Init patch with nothing changed, as when every line after the header is skipped or
// the first parameter line fails.
void asInit(Patch&) {}

// Worked examples from the rows below. "osc1.type 2.5" becomes 3 and "osc1.octave -0.5" becomes
// -1, so integer rows round halves away from zero. Extras ints keep only the leading integer, so
// "seq.semi.15 -5.7" gives -5 and "mod.0.0.src 1e3" gives 1. A name of 45 bytes followed by a
// three-byte character needs 48 bytes, one too many, so only the 45 bytes are kept. With 44 bytes
// before it, the character fits exactly in 47.
const Case kCases[] = {
    // The header: only the first six bytes count.
    {"the header word alone", "vantik", true, asInit},
    {"the header with its line feed only", "vantik 1\n", true, asInit},
    {"any version digit", "vantik 7\nosc1.level 0.5\n", true, [](Patch& p) { p.osc[0].level = 0.5f; }},
    {"more header bytes", "vantikfoo\nosc1.level 0.5\n", true, [](Patch& p) { p.osc[0].level = 0.5f; }},
    {"the header line is never read as a value", "vantik osc1.level 0.5\n", true, asInit},
    {"upper-case header", "VANTIK 1\nosc1.level 0.5\n", false, nullptr},
    {"five bytes", "vanti", false, nullptr},
    {"empty text", "", false, nullptr},
    {"space before the header", " vantik 1\n", false, nullptr},

    // Parameter lines are clamped to their rows and rounded on integer rows.
    {"float above its range", "vantik 1\nosc1.level 2\n", true, [](Patch& p) { p.osc[0].level = 1.0f; }},
    {"float below its range", "vantik 1\nosc1.level -3\n", true, [](Patch& p) { p.osc[0].level = 0.0f; }},
    {"cutoff above its range", "vantik 1\nfilter.cutoff 25000\n", true, [](Patch& p) { p.filter.cutoff = 20000.0f; }},
    {"the largest float", "vantik 1\nmaster 3.4028235e38\n", true, [](Patch& p) { p.global.master = 6.0f; }},
    {"int below its range", "vantik 1\npolyphony 0\n", true, [](Patch& p) { p.global.polyphony = 1; }},
    {"int above its range", "vantik 1\nosc1.shape 99\n", true, [](Patch& p) { p.osc[0].shape = 31; }},
    {"int half rounds up", "vantik 1\nosc1.type 2.5\n", true, [](Patch& p) { p.osc[0].type = 3; }},
    {"int negative half rounds down", "vantik 1\nosc1.octave -0.5\n", true, [](Patch& p) { p.osc[0].octave = -1; }},
    {"float row keeps fractions", "vantik 1\nunison.voices 2.6\n", true, [](Patch& p) { p.unison.voices = 2.6f; }},
    {"text after the number", "vantik 1\nosc1.level 0.5abc\n", true, [](Patch& p) { p.osc[0].level = 0.5f; }},
    {"spaces before the number", "vantik 1\nosc1.level   0.25\n", true, [](Patch& p) { p.osc[0].level = 0.25f; }},
    {"tab before the number", "vantik 1\nosc1.level \t0.25\n", true, [](Patch& p) { p.osc[0].level = 0.25f; }},
    {"plus sign", "vantik 1\nosc1.level +0.25\n", true, [](Patch& p) { p.osc[0].level = 0.25f; }},
    {"no digit before the point", "vantik 1\nosc1.pan -.5\n", true, [](Patch& p) { p.osc[0].pan = -0.5f; }},
    {"exponent", "vantik 1\nosc1.level 25E-2\n", true, [](Patch& p) { p.osc[0].level = 0.25f; }},
    {"hexadecimal", "vantik 1\nosc1.level 0x1p-2\n", true, [](Patch& p) { p.osc[0].level = 0.25f; }},
    {"hexadecimal fraction", "vantik 1\nosc1.pan -0X.8\n", true, [](Patch& p) { p.osc[0].pan = -0.5f; }},
    {"0x without digits reads 0", "vantik 1\nosc1.level 0x\n", true, [](Patch& p) { p.osc[0].level = 0.0f; }},
    {"subnormal", "vantik 1\nosc1.level 1e-40\n", true, [](Patch& p) { p.osc[0].level = 1e-40f; }},

    // A parameter value that is no finite float ends reading; the lines before it have been applied.
    {"parameter not a number", "vantik 1\nosc1.level abc\n", false, asInit},
    {"parameter value empty", "vantik 1\nosc1.level \n", false, asInit},
    {"parameter value only spaces", "vantik 1\nosc1.level   \n", false, asInit},
    {"parameter infinity", "vantik 1\nosc1.level inf\n", false, asInit},
    {"parameter negative infinity", "vantik 1\nosc1.level -Infinity\n", false, asInit},
    {"parameter NaN", "vantik 1\nosc1.level nan\n", false, asInit},
    {"parameter NaN with payload", "vantik 1\nosc1.level NaN(1)\n", false, asInit},
    {"integer row infinity", "vantik 1\nosc1.type inf\n", false, asInit},
    {"parameter too large", "vantik 1\nosc1.level 1e999\n", false, asInit},
    {"parameter beyond the float range", "vantik 1\nmaster -3.5e38\n", false, asInit},
    {"parameter too small to be a float", "vantik 1\nosc1.level 1e-50\n", false, asInit},
    {"two signs", "vantik 1\nosc1.level +-1\n", false, asInit},
    {"a lone point", "vantik 1\nosc1.level .\n", false, asInit},
    {"reading stops at the bad line", "vantik 1\nosc1.level 0.5\nosc2.level abc\nosc3.level 0.9\n", false,
     [](Patch& p) { p.osc[0].level = 0.5f; }},

    // The extras families store unclamped within their bounds and ignore keys outside them.
    {"step last index", "vantik 1\nstep.3.7 0.25\n", true, [](Patch& p) { p.mod[3].step[7] = 0.25f; }},
    {"step slot past the last", "vantik 1\nstep.4.0 1\n", true, asInit},
    {"step index past the last", "vantik 1\nstep.0.8 1\n", true, asInit},
    {"step negative slot", "vantik 1\nstep.-1.0 1\n", true, asInit},
    {"signed indices", "vantik 1\nstep.-0.+2 0.5\n", true, [](Patch& p) { p.mod[0].step[2] = 0.5f; }},
    {"leading zeros in indices", "vantik 1\nstep.01.007 0.5\n", true, [](Patch& p) { p.mod[1].step[7] = 0.5f; }},
    {"curve point unclamped", "vantik 1\nperf.3.15 -2\n", true, [](Patch& p) { p.mod[3].perf[15] = -2.0f; }},
    {"curve point past the last", "vantik 1\nperf.0.16 1\n", true, asInit},
    {"sequencer semitone", "vantik 1\nseq.semi.15 -5.7\n", true, [](Patch& p) { p.seqSemi[15] = -5; }},
    {"sequencer semitone with text", "vantik 1\nseq.semi.3 12abc\n", true, [](Patch& p) { p.seqSemi[3] = 12; }},
    {"sequencer semitone past the last", "vantik 1\nseq.semi.16 3\n", true, asInit},
    {"sequencer flag", "vantik 1\nseq.on.15 0\n", true, [](Patch& p) { p.seqOn[15] = 0; }},
    {"sequencer flag past the last", "vantik 1\nseq.on.16 0\n", true, asInit},
    {"sequencer velocity", "vantik 1\nseq.vel.15 0.1\n", true, [](Patch& p) { p.seqVel[15] = 0.1f; }},
    {"sequencer velocity past the last", "vantik 1\nseq.vel.16 0.1\n", true, asInit},
    {"route source only", "vantik 1\nmod.5.1.src 9\n", true, [](Patch& p) { p.route[5][1].src = 9; }},
    {"route source last cell", "vantik 1\nmod.168.2.src 7\n", true, [](Patch& p) { p.route[168][2].src = 7; }},
    {"route source unclamped", "vantik 1\nmod.3.0.src 99\n", true, [](Patch& p) { p.route[3][0].src = 99; }},
    {"route source stops at the exponent", "vantik 1\nmod.0.0.src 1e3\n", true,
     [](Patch& p) { p.route[0][0].src = 1; }},
    {"route destination past the last", "vantik 1\nmod.169.0.src 3\n", true, asInit},
    {"route cell past the last", "vantik 1\nmod.0.3.src 3\n", true, asInit},
    {"route depth only", "vantik 1\nmod.5.1.depth 0.5\n", true, [](Patch& p) { p.route[5][1].depth = 0.5f; }},
    {"route depth last cell", "vantik 1\nmod.168.2.depth -3.5\n", true,
     [](Patch& p) { p.route[168][2].depth = -3.5f; }},
    {"route depth past the last", "vantik 1\nmod.169.0.depth 1\n", true, asInit},
    {"panel flags", "vantik 1\npanel.5.v 1\npanel.5.c 1\n", true, [](Patch& p) { p.panel[5].v = p.panel[5].c = 1; }},
    {"panel x only", "vantik 1\npanel.2.x 300\n", true, [](Patch& p) { p.panel[2].x = 300.0f; }},
    {"panel y", "vantik 1\npanel.5.y -7.5\n", true, [](Patch& p) { p.panel[5].y = -7.5f; }},
    {"panel z", "vantik 1\npanel.5.z 9\n", true, [](Patch& p) { p.panel[5].z = 9; }},
    {"panel past the last", "vantik 1\npanel.6.x 1\n", true, asInit},
    {"panel negative", "vantik 1\npanel.-1.v 1\n", true, asInit},
    {"panel order entry only", "vantik 1\npanel.order.3 1\n", true, [](Patch& p) { p.panelOrder[3] = 1; }},
    {"panel order past the last", "vantik 1\npanel.order.6 0\n", true, asInit},
    {"text after the last index", "vantik 1\nstep.0.0x 1\n", true, asInit},
    {"an index missing", "vantik 1\nstep.0 1\nstep..0 1\nmod.0.0 1\nseq.semi. 1\n", true, asInit},
    {"an index too many", "vantik 1\nstep.0.0.0 1\n", true, asInit},
    {"text after the last literal", "vantik 1\nmod.0.0.srcx 1\nmod.0.0.source 1\npanel.1.w 1\n", true, asInit},
    {"an index far too large", "vantik 1\nmod.99999999999999999999.0.src 1\n", true, asInit},

    // A malformed extras value leaves its field as it was, and reading goes on.
    {"step not a number", "vantik 1\nstep.0.0 abc\nosc1.level 0.5\n", true, [](Patch& p) { p.osc[0].level = 0.5f; }},
    {"step infinity", "vantik 1\nstep.0.0 inf\n", true, asInit},
    {"curve point negative infinity", "vantik 1\nperf.0.1 -inf\n", true, asInit},
    {"sequencer velocity NaN", "vantik 1\nseq.vel.0 nan\n", true, asInit},
    {"route depth too large", "vantik 1\nmod.0.0.depth 1e999\n", true, asInit},
    {"panel x NaN", "vantik 1\npanel.0.x NAN\n", true, asInit},
    {"panel y too small", "vantik 1\npanel.0.y 1e-50\n", true, asInit},
    {"sequencer flag not a number", "vantik 1\nseq.on.3 x\nseq.on.4 0\n", true, [](Patch& p) { p.seqOn[4] = 0; }},
    {"sequencer semitone beyond 32 bits", "vantik 1\nseq.semi.0 99999999999\n", true, asInit},
    {"panel z one past the largest int", "vantik 1\npanel.0.z 2147483648\n", true, asInit},
    {"panel z the smallest int", "vantik 1\npanel.0.z -2147483648\n", true, [](Patch& p) { p.panel[0].z = INT_MIN; }},
    {"panel flag empty", "vantik 1\npanel.0.v \n", true, asInit},
    {"route source a lone sign", "vantik 1\nmod.0.0.src -\n", true, asInit},
    {"a bad value keeps an earlier line's value", "vantik 1\nstep.0.0 0.5\nstep.0.0 abc\n", true,
     [](Patch& p) { p.mod[0].step[0] = 0.5f; }},

    // Keys that match nothing, lines without a space and empty lines are skipped.
    {"keys are case-sensitive", "vantik 1\nOSC1.level 0.5\nosc1.Level 0.5\n", true, asInit},
    {"no such oscillator", "vantik 1\nosc33.level 0.5\nosc0.level 0.5\n", true, asInit},
    {"a longer key", "vantik 1\nosc1.levelx 0.5\n", true, asInit},
    {"an unknown key with a bad value", "vantik 1\nfoo bar\nosc1.level 0.5\n", true,
     [](Patch& p) { p.osc[0].level = 0.5f; }},
    {"an empty key", "vantik 1\n osc1.level 0.5\n", true, asInit},
    {"a tab is no separator", "vantik 1\nosc1.level\t0.5\n", true, asInit},
    {"a key without a value", "vantik 1\nosc1.level\nname\n", true, asInit},
    {"empty lines", "vantik 1\n\n\nosc1.level 0.5\n\n\n", true, [](Patch& p) { p.osc[0].level = 0.5f; }},
    {"no line feed at the end", "vantik 1\nosc1.level 0.5", true, [](Patch& p) { p.osc[0].level = 0.5f; }},

    // Carriage returns stay part of the line: harmless after a number, kept in a name.
    {"CR LF line ends", "vantik 1\r\nosc1.level 0.5\r\nseq.on.2 0\r\nstep.0.0 0.25\r\nname Init\r\n", true,
     [](Patch& p) {
         p.osc[0].level = 0.5f;
         p.seqOn[2] = 0;
         p.mod[0].step[0] = 0.25f;
         // Numbers stop before the trailing CR, but the name keeps it as its fifth byte.
         setText(p.name, "Init\r");
     }},
    {"the Init text with CR LF line ends", withCrLf(patchToText(makeInitPatch())), true,
     [](Patch& p) {
         // Rounds every float field through "%.7g", so the expectation matches whatever the
         // 7-digit text reads back as, not Init's exact values.
         p = test::roundedToSevenDigits(p);  // the curve points come back within 7 digits
         setText(p.name, "Init\r");
         // The group line in Init's text has an empty value, so after the CR conversion the group
         // reads as the lone CR.
         setText(p.group, "\r");
     }},

    // A later line for the same key wins.
    {"repeated parameter", "vantik 1\nosc1.level 0.1\nosc1.level 0.2\n", true, [](Patch& p) { p.osc[0].level = 0.2f; }},
    {"repeated extras", "vantik 1\nmod.3.0.src 4\nmod.3.0.src 5\n", true, [](Patch& p) { p.route[3][0].src = 5; }},
    {"repeated name", "vantik 1\nname A\nname B\n", true, [](Patch& p) { setText(p.name, "B"); }},

    // Names and groups are copied as bytes, at most 47 of them, and never cut inside a UTF-8 character.
    {"name with inner spaces", "vantik 1\nname Big Pad \n", true, [](Patch& p) { setText(p.name, "Big Pad "); }},
    {"name with a leading space", "vantik 1\nname  Pad\n", true, [](Patch& p) { setText(p.name, " Pad"); }},
    {"empty name", "vantik 1\nname \n", true, [](Patch& p) { setText(p.name, ""); }},
    {"group", "vantik 1\ngroup Bass\n", true, [](Patch& p) { setText(p.group, "Bass"); }},
    {"name ends at a zero byte", "vantik 1\nname ab\0cd\n"s, true, [](Patch& p) { setText(p.name, "ab"); }},
    {"name of 60 bytes", "vantik 1\nname " + std::string(60, 'x') + "\n", true,
     [](Patch& p) { setText(p.name, std::string(47, 'x')); }},
    {"name of 47 bytes", "vantik 1\nname " + std::string(47, 'x') + "\n", true,
     [](Patch& p) { setText(p.name, std::string(47, 'x')); }},
    {"cut inside a two-byte character", "vantik 1\nname " + std::string(46, 'a') + kE + "tail\n", true,
     [](Patch& p) { setText(p.name, std::string(46, 'a')); }},
    {"cut inside a three-byte character", "vantik 1\nname " + std::string(45, 'a') + kEuro + "\n", true,
     [](Patch& p) { setText(p.name, std::string(45, 'a')); }},
    {"three-byte character ending at byte 47", "vantik 1\nname " + std::string(44, 'a') + kEuro + "z\n", true,
     [](Patch& p) { setText(p.name, std::string(44, 'a') + kEuro); }},
    {"cut inside a four-byte character", "vantik 1\nname " + std::string(44, 'a') + kGrin + "\n", true,
     [](Patch& p) { setText(p.name, std::string(44, 'a')); }},
    {"four-byte character ending at byte 47", "vantik 1\nname " + std::string(43, 'a') + kGrin + "z\n", true,
     [](Patch& p) { setText(p.name, std::string(43, 'a') + kGrin); }},
    {"group cut inside a character", "vantik 1\ngroup " + std::string(46, 'b') + kE + "\n", true,
     [](Patch& p) { setText(p.group, std::string(46, 'b')); }},
    {"bytes that are not UTF-8 are cut as bytes", "vantik 1\nname " + std::string(60, '\x80') + "\n", true,
     [](Patch& p) { setText(p.name, std::string(47, '\x80')); }},
};

// Runs every row and tags any mismatch with the row's description. EXPECT keeps going, so one
// failing row does not hide the others.
TEST(PatchTextReader, ReadsEveryCase)
{
    // A patch whose every field differs from Init. Any field the reader forgets to reset, or a
    // rejected text that still changes the record, shows up as a difference.
    const Patch sentinel = test::everyFieldChanged(9);
    for (const Case& c : kCases) {
        Patch expected = sentinel;
        // A row with an edit expects Init plus that edit; a row without one expects the sentinel
        // itself, untouched.
        if (c.expect != nullptr) {
            expected = makeInitPatch();
            c.expect(expected);
        }
        // Each row reads into its own copy of the sentinel, so one row's writes never leak into
        // the next.
        Patch patch = sentinel;
        // The flag and the patch are checked separately, so a failing row must still leave exactly
        // the expected fields.
        EXPECT_EQ(patchFromText(c.text, patch), c.ok) << c.what;
        EXPECT_EQ(test::patchDifference(expected, patch), "") << c.what;
    }
}

// A parameter line with a bad value fails the whole text, any other line is skipped: so each identifier is seen to
// be read as its parameter, and none is taken for an extras key, a name or a group.
TEST(PatchTextReader, EveryParameterIdentifierIsReadAsItsParameter)
{
    for (const ParamSpec& spec : getParamSpecs()) {
        Patch patch;
        // A fresh default patch for each identifier. The value "abc" must fail the text, so only
        // the return value is checked.
        EXPECT_FALSE(patchFromText("vantik 1\n" + std::string(spec.id) + " abc\n", patch)) << spec.id;
    }
}

// Lines in any order give the same patch as the writer's order.
TEST(PatchTextReader, LineOrderDoesNotMatter)
{
    // Seed 2 changes every field, so a line that the reversed order lost or misread would show up
    // as a difference.
    const std::string text = patchToText(test::everyFieldChanged(2));
    std::vector<std::string_view> lines = test::splitLines(text);
    // Reverses every line except the first, because the reader accepts the header only at the very
    // start of the text.
    std::reverse(lines.begin() + 1, lines.end());
    std::string reversed;
    // Every line, the last included, gets back the line feed that splitLines removed.
    for (std::string_view line : lines)
        (reversed += line) += '\n';

    Patch forward, backward;
    // Both reads must succeed; otherwise two untouched default patches would compare equal and
    // hide a broken reader.
    ASSERT_TRUE(patchFromText(text, forward));
    ASSERT_TRUE(patchFromText(reversed, backward));
    EXPECT_EQ(test::patchDifference(forward, backward), "");
}

}  // namespace
}  // namespace vantik
