// Host programs and the stability of saved states through a VST3 host.

#include "tests/integration/StateChunk.h"

#include "patch/FactoryPreset.h"
#include "patch/Migrations.h"
#include "patch/PatchText.h"
#include "patch/Randomizer.h"

#include <cstring>
#include <vector>

namespace {
namespace th = vantik::testing_host;
using vantik::Patch;

// Restoring and saving again gives back exactly the chunk that was restored, however often it is repeated.
void expectStableUnderRestore(juce::AudioPluginInstance& instance, const juce::MemoryBlock& chunk, const char* what)
{
    // Each round restores the same original chunk, so a save that drifts a little on each restore
    // shows up within three rounds.
    for (int round = 0; round < 3; ++round) {
        th::restorePluginChunk(instance, chunk, 1);
        ASSERT_EQ(th::chunkDifference(th::pluginChunk(instance), chunk), "") << what << ", round " << round;
    }
}

std::string programText(int program)
{
    // Program 0 is Init and program n is factory preset n - 1, so 191 programs cover Init and the
    // 190 presets.
    Patch p = program == 0 ? vantik::makeInitPatch() : vantik::getFactoryPresets()[(size_t) (program - 1)].patch;
    // The expected text of a program is the patch after foldLegacyEq, which is the form a program
    // is saved in.
    vantik::foldLegacyEq(p);
    return vantik::patchToText(p);
}

TEST(HostedPrograms, EveryProgramLoadsAndSavesAsItsPresetText)
{
    auto plugin = th::load();
    // A second instance receives each saved chunk, so restoring is checked on an instance that did
    // not make the chunk.
    auto copy = th::load();
    ASSERT_NE(plugin.instance, nullptr);
    ASSERT_NE(copy.instance, nullptr);
    auto& p = *plugin.instance;
    const auto& presets = vantik::getFactoryPresets();
    ASSERT_EQ(p.getNumPrograms(), 191);
    EXPECT_EQ(p.getProgramName(0), "Init");
    EXPECT_EQ(p.getProgramName(1), "Rive Rado / Rover Pad");
    EXPECT_EQ(p.getProgramName(190), juce::String(presets[189].bank + " / " + presets[189].name));

    // Every program in turn, Init last so that it is a change from program 190.
    for (int step = 1; step <= 191; ++step) {
        // step % 191 turns the last step, 191, into program 0.
        const int program = step % 191;
        SCOPED_TRACE(program);
        p.setCurrentProgram(program);
        const juce::MemoryBlock chunk = th::pluginChunk(p);
        const auto element = th::chunkElement(chunk);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->getIntAttribute("program", -1), program);
        const std::string saved = element->getStringAttribute("patch").toStdString();
        EXPECT_EQ(vantik::test::textDifference(saved, programText(program)), "");
        EXPECT_EQ(p.getCurrentProgram(), program);
        // Restoring into the copy instead of p leaves p on the program just chosen for the next
        // step.
        expectStableUnderRestore(*copy.instance, chunk, "program");
    }
}

TEST(HostedPrograms, FreshInstanceSavesTheInitPatch)
{
    auto plugin = th::load();
    ASSERT_NE(plugin.instance, nullptr);
    const juce::MemoryBlock chunk = th::pluginChunk(*plugin.instance);
    const auto element = th::chunkElement(chunk);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(vantik::test::textDifference(element->getStringAttribute("patch").toStdString(),
                                           vantik::patchToText(vantik::makeInitPatch())),
              "");
    EXPECT_EQ(element->getIntAttribute("program", -1), 0);
    // A fresh instance saves oscillator 0 and leaves out both editor size attributes.
    EXPECT_EQ(element->getIntAttribute("osc", -1), 0);
    EXPECT_FALSE(element->hasAttribute("uiW"));
    EXPECT_FALSE(element->hasAttribute("uiH"));
    expectStableUnderRestore(*plugin.instance, chunk, "init");
}

TEST(HostedPrograms, RandomisedPatchesSaveExactlyAsRestored)
{
    auto plugin = th::load();
    ASSERT_NE(plugin.instance, nullptr);
    const auto& presets = vantik::getFactoryPresets();
    const char* const names[] = {"Plain", "A&B <\"quoted\">",
                                 "Gr\xc3\xb6\xc3\x9f"
                                 "e \xe2\x9c\x93",
                                 ""};
    // A fixed seed makes the 24 mutated patches the same on every run.
    std::uint32_t state = 0x2545F491u;
    Patch patch = vantik::makeInitPatch();
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        // Every sixth step restarts from a preset so that mutations do not pile up: steps 0, 6, 12
        // and 18 take presets 0, 42, 84 and 126.
        if (i % 6 == 0)
            patch = presets[(size_t) (i * 7) % presets.size()].patch;
        // Scope cycles 0, 1, 2, and the amount grows by 0.05 per step from 0.15; step 5 uses 0.4.
        vantik::mutatePatch(patch, i % 3, 0.15f + 0.05f * (float) (i % 18), state);
        // Zeroing first leaves the bytes after the new name empty. Names rotate by i % 4, covering
        // XML-escaped characters, non-ASCII bytes and an empty name.
        std::memset(patch.name, 0, sizeof patch.name);
        std::strcpy(patch.name, names[i % 4]);
        // A current state keeps its three-band gains: they are part of what was saved.
        const std::string text = vantik::patchToText(patch);

        // The chunk is built by hand with version 3, so the restore takes the current-version path
        // and applies no migration.
        juce::XmlElement element("VANTIK2");
        element.setAttribute("version", 3);
        element.setAttribute("patch", th::fromStd(vantik::patchToText(patch)));
        element.setAttribute("program", i);
        element.setAttribute("osc", i % 32);
        th::restorePluginChunk(*plugin.instance, th::chunkOf(element), 1);
        const juce::MemoryBlock saved = th::pluginChunk(*plugin.instance);
        const auto savedElement = th::chunkElement(saved);
        ASSERT_NE(savedElement, nullptr);
        // The saved patch must equal the text from before the restore, whatever the program and
        // oscillator numbers were.
        EXPECT_EQ(vantik::test::textDifference(savedElement->getStringAttribute("patch").toStdString(), text), "");
        expectStableUnderRestore(*plugin.instance, saved, "randomised");
    }
}

}  // namespace
