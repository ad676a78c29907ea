// Programs, the undo history and the randomiser as the processor runs them.

#include "plugin/VantikAudioProcessor.h"

#include "patch/FactoryPreset.h"
#include "patch/Randomizer.h"
#include "tests/plugin/SoundText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {
using testing_sound::enteredText;
using testing_sound::presetPatch;
using testing_sound::soundDifference;
using testing_sound::soundText;
using vantik::Patch;

TEST(Programs, CountAndNames)
{
    VantikAudioProcessor p;
    const auto& presets = vantik::getFactoryPresets();
    ASSERT_EQ(p.getNumPrograms(), 191);
    struct Case {
        int program;
        juce::String name;
    };
    const Case cases[] = {
        {0, "Init"},
        {-3, "Init"},
        {1, "Rive Rado / Rover Pad"},
        {190, juce::String(presets[189].bank + " / " + presets[189].name)},
        {191, ""},
        {500, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p.getProgramName(c.program), c.name) << c.program;

    // Program names cannot be changed.
    p.changeProgramName(1, "Renamed");
    EXPECT_EQ(p.getProgramName(1), "Rive Rado / Rover Pad");
}

TEST(Programs, SelectingLoadsOncePushesUndoAndIgnoresUnknownNumbers)
{
    VantikAudioProcessor p;
    const std::string init = enteredText(vantik::makeInitPatch());
    const std::string preset4 = enteredText(presetPatch(4));

    // Each step: the call, then the program, the sound, the undo depth and the number of whole-patch changes.
    struct Step {
        const char* what;
        std::function<void()> call;
        int program;
        const std::string& sound;
        size_t undoDepth;
        int changes;
    };
    const Step steps[] = {
        {"program 5", [&] { p.setCurrentProgram(5); }, 5, preset4, 1, 1},
        {"program 5 again does nothing", [&] { p.setCurrentProgram(5); }, 5, preset4, 1, 1},
        {"a number beyond the list does nothing", [&] { p.setCurrentProgram(200); }, 5, preset4, 1, 1},
        {"a preset index outside the bank does nothing", [&] { p.loadFactoryPreset(190); }, 5, preset4, 1, 1},
        {"a negative preset index does nothing", [&] { p.loadFactoryPreset(-1); }, 5, preset4, 1, 1},
        {"program 0 loads Init", [&] { p.setCurrentProgram(0); }, 0, init, 2, 2},
        {"program 0 again does nothing", [&] { p.setCurrentProgram(0); }, 0, init, 2, 2},
        {"a negative number loads Init as well", [&] { p.setCurrentProgram(-3); }, 0, init, 3, 3},
        {"preset index 4 is program 5", [&] { p.loadFactoryPreset(4); }, 5, preset4, 4, 4},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.call();
        EXPECT_EQ(p.getCurrentProgram(), s.program);
        EXPECT_EQ(soundDifference(p, s.sound), "");
        EXPECT_EQ(p.undoHistory.size(), s.undoDepth);
        EXPECT_EQ(p.patchChanges(), s.changes);
    }
    // The entry pushed by the Init load is the preset's sound.
    EXPECT_EQ(vantik::patchToText(p.undoHistory[1]), preset4);
}

TEST(Undo, KeepsTheNewest32AndWalksBackInOrder)
{
    VantikAudioProcessor p;
    // Forty different programs in a row: the entry pushed by load k is the sound of load k - 1.
    for (int program = 1; program <= 40; ++program)
        p.setCurrentProgram(program);
    ASSERT_EQ(p.undoHistory.size(), 32u);

    for (int undo = 1; undo <= 32; ++undo) {
        SCOPED_TRACE(undo);
        const int changes = p.patchChanges();
        ASSERT_TRUE(p.undoPatch());
        // Undo k brings back the sound before load 41 - k, which is program 40 - k.
        EXPECT_EQ(soundDifference(p, enteredText(presetPatch(40 - undo - 1))), "");
        EXPECT_EQ(p.patchChanges(), changes + 1) << "an undo fades in like every whole-patch change";
        EXPECT_EQ(p.getCurrentProgram(), 40) << "undo restores the sound, not the program number";
    }
    const std::string oldest = soundText(p);
    const int changes = p.patchChanges();
    EXPECT_FALSE(p.undoPatch());
    EXPECT_EQ(soundDifference(p, oldest), "");
    EXPECT_EQ(p.patchChanges(), changes);
}

TEST(Randomise, RunsOnTheSoundWithTheProcessorsStateAndUndoesWhole)
{
    VantikAudioProcessor p;
    p.setCurrentProgram(21);
    // Extras of the user's own: routes, a sequence and a name, which a strong randomisation clears or keeps.
    vantik::PatchExtras edited = p.readExtras();
    edited.route[vantik::ModDest::OscLevel + 2][1] = {vantik::ModSource::Macro3, 0.45f};
    edited.seqSemi[5] = 7;
    std::strcpy(edited.name, "Mine");
    p.publishExtras(edited);
    p.getParameterById("filter.res")->setValueNotifyingHost(0.37f);
    const Patch before = p.snapshotPatch();
    const std::string beforeText = soundText(p);
    const size_t depth = p.undoHistory.size();

    struct Case {
        int scope;
        float amount;
    };
    const Case cases[] = {{vantik::RandomizeScope::FullPatch, 1.0f},
                          {vantik::RandomizeScope::Modulation, 0.4f},
                          {vantik::RandomizeScope::Oscillators, 0.7f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scope);
        p.randomState = 0xC0FFEEu + (std::uint32_t) c.scope;
        Patch expected = before;
        std::uint32_t state = p.randomState;
        vantik::mutatePatch(expected, c.scope, c.amount, state);

        const int changes = p.patchChanges();
        p.mutateWithUndo(c.scope, c.amount);
        EXPECT_EQ(soundDifference(p, enteredText(expected)), "");
        EXPECT_EQ(p.randomState, state) << "the processor's generator state advanced in place";
        EXPECT_EQ(p.getCurrentProgram(), 21);
        EXPECT_EQ(p.undoHistory.size(), depth + 1);
        EXPECT_EQ(p.patchChanges(), changes + 1);

        ASSERT_TRUE(p.undoPatch());
        EXPECT_EQ(soundDifference(p, beforeText), "") << "routes, sequence, name and parameters all come back";
        EXPECT_EQ(p.undoHistory.size(), depth);
    }

    // At an amount of 0 nothing moves, and nothing is there to undo.
    const int changesAtZero = p.patchChanges();
    p.mutateWithUndo(vantik::RandomizeScope::FullPatch, 0.0f);
    EXPECT_EQ(soundDifference(p, beforeText), "");
    EXPECT_EQ(p.undoHistory.size(), depth);
    EXPECT_EQ(p.patchChanges(), changesAtZero);

    // Successive randomisations continue one sequence.
    p.randomState = 99u;
    p.mutateWithUndo(0, 0.5f);
    p.mutateWithUndo(0, 0.5f);
    Patch twice = before;
    std::uint32_t state = 99u;
    vantik::mutatePatch(twice, 0, 0.5f, state);
    twice = testing_sound::entered(twice);
    vantik::mutatePatch(twice, 0, 0.5f, state);
    EXPECT_EQ(soundDifference(p, enteredText(twice)), "");
}

}  // namespace

namespace {
// A three-band gain set live changes nothing heard; undoing a program change brings back the sound as it was, the
// gain with it, rather than folding the gain into the graphic bands and so changing the sound.
TEST(ProgramsUndo, UndoKeepsTheThreeBandGainsAsTheyWereHeard)
{
    VantikAudioProcessor p;
    auto* low = p.getParameterById("eq.low");
    low->setValueNotifyingHost(low->convertTo0to1(12.0f));
    const std::string beforeText = testing_sound::soundText(p);
    p.setCurrentProgram(3);
    ASSERT_TRUE(p.undoPatch());
    EXPECT_EQ(testing_sound::soundDifference(p, beforeText), "");
    EXPECT_EQ(p.snapshotPatch().eq.low, 12.0f);
}
}  // namespace
