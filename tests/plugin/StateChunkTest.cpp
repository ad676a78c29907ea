// The state chunk as the processor writes it, and what a restore does beyond the sound.

#include "plugin/VantikAudioProcessor.h"

#include "patch/Randomizer.h"
#include "tests/plugin/SoundText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using testing_sound::soundDifference;
using testing_sound::soundText;

// Each call writes a fresh chunk, so two results can be compared byte for byte as MemoryBlocks.
juce::MemoryBlock stateOf(VantikAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// Names in their stored order, so the test checks order as well as presence.
std::vector<juce::String> attributeNames(const juce::XmlElement& element)
{
    std::vector<juce::String> names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.push_back(element.getAttributeName(i));
    return names;
}

TEST(StateChunk, OneElementWithItsAttributesInOrder)
{
    using Names = std::vector<juce::String>;
    const Names withoutSize = {"version", "patch", "program", "osc"};
    const Names withSize = {"version", "patch", "program", "osc", "uiW", "uiH"};
    struct Case {
        int width;
        int height;
        const Names& names;
    };
    // uiW and uiH are written only when both width and height are above zero; a zero or negative
    // side leaves both out.
    const Case cases[] = {{0, 0, withoutSize},
                          {800, 0, withoutSize},
                          {0, 450, withoutSize},
                          {-20, 450, withoutSize},
                          {1600, 900, withSize}};
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String(c.width) + " x " + juce::String(c.height));
        VantikAudioProcessor p;
        p.setCurrentProgram(7);
        p.selectedOsc.store(12);
        p.setEditorSize(c.width, c.height);
        const juce::MemoryBlock block = stateOf(p);
        // getXmlFromBinary gives null when the block holds no readable chunk.
        const auto element = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int) block.getSize());
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->getTagName(), "VANTIK2");
        EXPECT_EQ(attributeNames(*element), c.names);
        EXPECT_EQ(element->getStringAttribute("version"), "3");
        EXPECT_EQ(element->getStringAttribute("program"), "7");
        EXPECT_EQ(element->getStringAttribute("osc"), "12");
        EXPECT_EQ(element->getStringAttribute("patch").toStdString(), soundText(p));
        if (c.names.size() == withSize.size()) {
            EXPECT_EQ(element->getStringAttribute("uiW"), "1600");
            EXPECT_EQ(element->getStringAttribute("uiH"), "900");
        }
    }
}

TEST(StateChunk, RestoreReplacesTheSoundButNotTheUndoHistory)
{
    VantikAudioProcessor source;
    source.setCurrentProgram(33);
    source.randomState = 4u;
    // Randomising after program 33 makes the saved sound differ from the preset while the program
    // number stays 33.
    source.mutateWithUndo(vantik::RandomizeScope::FullPatch, 0.6f);
    source.selectedOsc.store(5);
    source.setEditorSize(1280, 720);
    const juce::MemoryBlock saved = stateOf(source);

    VantikAudioProcessor p;
    // Two loads give this processor an undo history of its own, which the restore must leave as it
    // was.
    p.setCurrentProgram(2);
    p.setCurrentProgram(3);
    const auto history = p.undoHistory;
    const int changes = p.patchChanges();
    p.setStateInformation(saved.getData(), (int) saved.getSize());
    EXPECT_EQ(soundDifference(p, soundText(source)), "");
    EXPECT_EQ(p.getCurrentProgram(), 33);
    EXPECT_EQ(p.selectedOsc.load(), 5);
    EXPECT_EQ(p.editorWidth.load(), 1280);
    EXPECT_EQ(p.editorHeight.load(), 720);
    EXPECT_EQ(p.patchChanges(), changes + 1) << "a restore fades in";
    ASSERT_EQ(p.undoHistory.size(), history.size());
    for (size_t i = 0; i < history.size(); ++i)
        EXPECT_EQ(std::memcmp(&p.undoHistory[i], &history[i], sizeof(vantik::Patch)), 0) << i;
    // Writing the restored state back gives the identical chunk, so program, oscillator, editor
    // size and sound all survived.
    EXPECT_EQ(stateOf(p), saved);
}

TEST(StateChunk, UnusableDataChangesNothingAtAll)
{
    VantikAudioProcessor p;
    p.setCurrentProgram(9);
    p.selectedOsc.store(3);
    p.setEditorSize(1000, 563);
    const juce::MemoryBlock before = stateOf(p);
    const int changes = p.patchChanges();

    const juce::MemoryBlock valid = stateOf(p);
    const char garbage[] = "\x01\x02not a state at all\xff";
    // A chunk whose attributes are all usable except a version above 3; it must be refused as a
    // whole.
    juce::XmlElement newer("VANTIK2");
    newer.setAttribute("version", 4);
    newer.setAttribute("patch", juce::String(soundText(p)));
    newer.setAttribute("program", 1);
    juce::MemoryBlock newerBlock;
    juce::AudioProcessor::copyXmlToBinary(newer, newerBlock);

    struct Case {
        const char* what;
        const void* data;
        int size;
    };
    const Case cases[] = {
        {"no data", nullptr, 100},
        {"no bytes", valid.getData(), 0},
        {"a negative size", valid.getData(), -8},
        {"garbage", garbage, (int) sizeof garbage},
        {"the first 8 bytes of a state", valid.getData(), 8},
        {"a state cut inside its patch text", valid.getData(), (int) valid.getSize() / 2},
        {"a newer version", newerBlock.getData(), (int) newerBlock.getSize()},
    };
    // One processor takes every case in turn, so a partial change left by any case would also show
    // in the checks that follow.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        p.setStateInformation(c.data, c.size);
        EXPECT_EQ(stateOf(p), before);
        EXPECT_EQ(p.patchChanges(), changes);
    }
}

TEST(StateChunk, RestoredNumbersAreKeptInRange)
{
    struct Case {
        int program;
        int osc;
        int width;
        int height;
        int expectedProgram;
        int expectedOsc;
        int expectedWidth;
        int expectedHeight;
    };
    // Row 1: program 500 becomes 190, osc 40 becomes 31, width -5 becomes 0, height 300 is kept.
    // Row 2: -7, -3 and -1 become 0. Row 3: the upper bounds themselves pass unchanged.
    const Case cases[] = {
        {500, 40, -5, 300, 190, 31, 0, 300},
        {-7, -3, 1920, -1, 0, 0, 1920, 0},
        {190, 31, 2560, 1440, 190, 31, 2560, 1440},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        VantikAudioProcessor p;
        juce::XmlElement element("VANTIK2");
        element.setAttribute("version", 3);
        // The sound of a fresh processor, so only the numbers vary between cases.
        element.setAttribute("patch", juce::String(soundText(p)));
        element.setAttribute("program", c.program);
        element.setAttribute("osc", c.osc);
        element.setAttribute("uiW", c.width);
        element.setAttribute("uiH", c.height);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(element, block);
        p.setStateInformation(block.getData(), (int) block.getSize());
        EXPECT_EQ(p.getCurrentProgram(), c.expectedProgram);
        EXPECT_EQ(p.selectedOsc.load(), c.expectedOsc);
        EXPECT_EQ(p.editorWidth.load(), c.expectedWidth);
        EXPECT_EQ(p.editorHeight.load(), c.expectedHeight);
    }
}

TEST(EditorSize, NegativeSizesAreStoredAsZero)
{
    VantikAudioProcessor p;
    // Each side is clamped on its own; the other keeps its value.
    p.setEditorSize(-1, 720);
    EXPECT_EQ(p.editorWidth.load(), 0);
    EXPECT_EQ(p.editorHeight.load(), 720);
    p.setEditorSize(1280, -720);
    EXPECT_EQ(p.editorWidth.load(), 1280);
    EXPECT_EQ(p.editorHeight.load(), 0);
}

}  // namespace
