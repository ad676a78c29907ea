// The host tool's command line.

#include "tools/host/lib/HostArguments.h"

#include <gtest/gtest.h>

namespace {
using vantik::host::parseCommandLine;
using Outcome = vantik::host::ParsedCommandLine::Outcome;

// Help wins even after a bundle and other options; any other mistake gives Misused with a problem
// text naming the offending word, or "no bundle" when none is given, or "--editor-shot" when
// --page comes without it.
TEST(HostCommandLine, HelpAndMisuseAreToldApart)
{
    struct Case {
        std::vector<std::string> words;
        Outcome outcome;
        const char* problemMentions;  // part of the problem text when misused
    };
    const Case cases[] = {
        {{"--help"}, Outcome::ShowHelp, ""},
        {{"-h"}, Outcome::ShowHelp, ""},
        {{"bundle.vst3", "--list", "--help"}, Outcome::ShowHelp, ""},
        {{}, Outcome::Misused, "no bundle"},
        {{"--list"}, Outcome::Misused, "no bundle"},
        {{"bundle.vst3", "--bogus"}, Outcome::Misused, "--bogus"},
        {{"-x", "bundle.vst3"}, Outcome::Misused, "-x"},
        {{"bundle.vst3", "--rate"}, Outcome::Misused, "--rate"},
        {{"bundle.vst3", "other.vst3"}, Outcome::Misused, "other.vst3"},
        {{"bundle.vst3", "--editor-shot", "e.png", "--size", "1920"}, Outcome::Misused, "1920"},
        {{"bundle.vst3", "--editor-shot", "e.png", "--size", "0x0"}, Outcome::Misused, "0x0"},
        {{"bundle.vst3", "--editor-shot", "e.png", "--page", "Presets"}, Outcome::Misused, "Presets"},
        {{"bundle.vst3", "--editor-shot", "e.png", "--page", "12"}, Outcome::Misused, "12"},
        {{"bundle.vst3", "--page", "gear"}, Outcome::Misused, "--editor-shot"},
        {{"bundle.vst3"}, Outcome::Run, ""},
    };
    for (const auto& c : cases) {
        const auto parsed = parseCommandLine(c.words);
        std::string line;
        for (const auto& w : c.words)
            line += w + " ";
        EXPECT_EQ(parsed.outcome, c.outcome) << line;
        if (c.outcome == Outcome::Misused) {
            // Only misuse is checked for its text.
            EXPECT_NE(parsed.problem.find(c.problemMentions), std::string::npos) << line << ": " << parsed.problem;
        }
    }
}

TEST(HostCommandLine, EveryOptionReachesItsSetting)
{
    // Options in any order with the bundle among them; out-of-range values are clamped, not
    // refused: a block of 0 becomes 1 and -3 seconds become 0.
    const auto parsed =
        parseCommandLine({"--rate", "44100",        "b.vst3", "--block",      "0",       "--double",  "--notes",
                          "60@0+1", "--midi",       "m.mid",  "--seconds",    "-3",      "--program", "7",
                          "--list", "--load-state", "in.bin", "--save-state", "out.bin", "--out",     "o.wav"});
    ASSERT_EQ(parsed.outcome, Outcome::Run) << parsed.problem;
    const auto& a = parsed.arguments;
    EXPECT_EQ(a.bundlePath, "b.vst3");
    EXPECT_EQ(a.render.sampleRate, 44100.0);
    EXPECT_EQ(a.render.blockSize, 1) << "at least one sample";
    EXPECT_TRUE(a.render.doublePrecision);
    EXPECT_EQ(a.notes, "60@0+1");
    EXPECT_EQ(a.midiPath, "m.mid");
    EXPECT_EQ(a.render.seconds, 0.0) << "never negative";
    EXPECT_EQ(a.program, 7);
    EXPECT_TRUE(a.listParameters);
    EXPECT_EQ(a.loadStatePath, "in.bin");
    EXPECT_EQ(a.saveStatePath, "out.bin");
    EXPECT_EQ(a.outPath, "o.wav");

    // The usage text must mention every option, --help included.
    const auto usage = vantik::host::usageText();
    for (const char* option : {"--list", "--rate", "--block", "--double", "--notes", "--midi", "--seconds", "--program",
                               "--load-state", "--save-state", "--out", "--editor-shot", "--size", "--page", "--help"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

TEST(HostCommandLine, TheEditorPictureTakesASizeAndAPageByNameOrNumber)
{
    struct Case {
        const char* page;
        int number;
    };
    // Several names share a page: presets and browser are 2, fx and eq are 11. Numbers from 0 to
    // 11 are taken as they stand, while 12 and the capitalised "Presets" are misuse.
    const Case cases[] = {{"gear", 1},   {"presets", 2}, {"browser", 2}, {"waves", 3}, {"random", 4},
                          {"filter", 5}, {"env", 6},     {"mod", 7},     {"fx", 11},   {"eq", 11},
                          {"0", 0},      {"9", 9},       {"11", 11}};
    for (const auto& c : cases) {
        // The size is given as width x height.
        const auto parsed =
            parseCommandLine({"b.vst3", "--editor-shot", "e.png", "--size", "768x432", "--page", c.page});
        ASSERT_EQ(parsed.outcome, Outcome::Run) << c.page << ": " << parsed.problem;
        EXPECT_EQ(parsed.arguments.editorShotPath, "e.png");
        EXPECT_EQ(parsed.arguments.editorShot.width, 768);
        EXPECT_EQ(parsed.arguments.editorShot.height, 432);
        EXPECT_EQ(parsed.arguments.editorShot.page, c.number) << c.page;
    }
}
}  // namespace
