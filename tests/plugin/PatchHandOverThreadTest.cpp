// Whole-patch changes, extras edits, state saves and audio blocks on several threads at once. On Linux a host may
// call the state and program functions from a thread other than the message thread.

#include "plugin/VantikAudioProcessor.h"

#include "tests/plugin/SoundText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {
using testing_sound::enteredText;
using testing_sound::presetPatch;
using testing_sound::soundText;

// Extras in which every field that can hold it carries `stamp`: a record mixed from two publishes shows two.
vantik::PatchExtras stampedExtras(int stamp)
{
    // Every field that stampOf checks gets the same stamp, so a record copied partly from one
    // publish and partly from another fails at least one of its comparisons.
    vantik::PatchExtras x;
    for (int i = 0; i < vantik::kSeqSteps; ++i) {
        x.seqSemi[i] = stamp;
        x.seqVel[i] = (float) stamp;
    }
    // Only the depth carries the stamp here, because stampOf checks only the depth of each routing
    // cell; the source stays None.
    for (auto& cells : x.route)
        for (auto& cell : cells)
            cell = {vantik::ModSource::None, (float) stamp};
    for (auto& panel : x.panel)
        panel.x = (float) stamp;
    // The name holds the stamp in decimal and snprintf never writes past the buffer: stamp 74
    // gives "74".
    std::snprintf(x.name, sizeof x.name, "%d", stamp);
    return x;
}

// The record's stamp, or -1 when its fields disagree.
int stampOf(const vantik::PatchExtras& x)
{
    // Step 0's semitone is taken as the candidate stamp, and every other field must then agree
    // with it.
    const int stamp = x.seqSemi[0];
    char name[vantik::kPatchTextBytes];
    // The name is formatted the same way stampedExtras writes it, so a plain string compare
    // decides whether the name matches.
    std::snprintf(name, sizeof name, "%d", stamp);
    bool whole = std::strcmp(name, x.name) == 0;
    for (int i = 0; i < vantik::kSeqSteps; ++i)
        whole = whole && x.seqSemi[i] == stamp && x.seqVel[i] == (float) stamp;
    for (const auto& cells : x.route)
        for (const auto& cell : cells)
            whole = whole && cell.depth == (float) stamp;
    for (const auto& panel : x.panel)
        whole = whole && panel.x == (float) stamp;
    // The tests only publish stamps from 0 upward, so -1 can never be mistaken for a whole record.
    return whole ? stamp : -1;
}

// Waits until every thread of a test has reached its start.
struct StartLine {
    explicit StartLine(int threads) : waiting(threads) {}
    // Each thread counts itself in, then yields until every thread has counted in. This releases
    // them almost together, so their races overlap. An instance serves one start only, because the
    // count is never reset.
    void arrive()
    {
        waiting.fetch_sub(1);
        while (waiting.load() > 0)
            std::this_thread::yield();
    }
    std::atomic<int> waiting;
};

TEST(PatchHandOver, EveryBlockSeesOneWholeExtrasRecord)
{
    VantikAudioProcessor p;
    p.setRateAndBufferSizeDetails(48000.0, 64);
    p.prepareToPlay(48000.0, 64);
    p.publishExtras(stampedExtras(0));

    constexpr int kWholePatches = 60;
    constexpr int kExtrasEdits = 3000;
    // Each writer counts this down when it finishes, so 0 means no more writes can come.
    std::atomic<int> writersRunning{2};
    // Three threads meet at the start: the two writers and the test thread that renders.
    StartLine start(3);

    // A host thread replacing the whole patch (even stamps) and the editor editing the extras (odd stamps).
    std::thread wholePatches([&] {
        start.arrive();
        vantik::Patch patch = vantik::makeInitPatch();
        for (int i = 1; i <= kWholePatches; ++i) {
            // Each whole patch carries an even stamp in its extras and a different cutoff, so
            // every applyPatch is a real change.
            vantik::mergePatchExtras(patch, stampedExtras(2 * i));
            patch.filter.cutoff = 500.0f + 100.0f * (float) i;
            p.applyPatch(patch);
        }
        writersRunning.fetch_sub(1);
    });
    std::thread edits([&] {
        start.arrive();
        for (int i = 0; i < kExtrasEdits; ++i)
            p.publishExtras(stampedExtras(2 * i + 1));
        writersRunning.fetch_sub(1);
    });

    int blocks = 0;
    int torn = 0;
    start.arrive();
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    for (bool last = false; !last;) {
        // The flag is read before rendering, so one more block runs and is checked after the last
        // write has finished.
        last = writersRunning.load() == 0;
        p.processBlock(buffer, midi);
        // The note is sent only in the first block; later blocks keep it held.
        midi.clear();
        ++blocks;
        // The record the audio side acquires after the block must be one whole publish, whichever
        // writer it came from.
        if (stampOf(p.extras.acquire()) < 0)
            ++torn;
        const auto* left = buffer.getReadPointer(0);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE(std::isfinite(left[i]));
    }
    wholePatches.join();
    edits.join();

    EXPECT_EQ(torn, 0) << "of " << blocks << " blocks";
    EXPECT_GT(blocks, 0);
    // Only applyPatch is counted as a whole-patch change; the 3000 extras publishes leave the
    // count at 60.
    EXPECT_EQ(p.patchChanges(), kWholePatches);
}

TEST(PatchHandOver, ConcurrentWholePatchChangesNeverMix)
{
    // A restore on one thread and a program change on another: afterwards the processor holds one of the two
    // sounds whole, with that one's program number.
    struct Case {
        int restored;
        int selected;
    };
    const Case cases[] = {{12, 77}, {150, 3}, {60, 61}, {101, 189}, {7, 140}, {33, 34}, {88, 19}, {170, 2}};
    VantikAudioProcessor p;
    for (int round = 0; round < 3; ++round)
        for (const auto& c : cases) {
            SCOPED_TRACE(juce::String(c.restored) + " against " + juce::String(c.selected));
            // Program 0 is selected before each race, so the result cannot be left over from the
            // round before.
            p.setCurrentProgram(0);
            VantikAudioProcessor source;
            source.setCurrentProgram(c.restored);
            juce::MemoryBlock chunk;
            source.getStateInformation(chunk);
            // The expected text for program n is built from presetPatch(n - 1).
            const std::string restoredText = enteredText(presetPatch(c.restored - 1));
            const std::string selectedText = enteredText(presetPatch(c.selected - 1));

            StartLine start(2);
            std::thread host([&] {
                start.arrive();
                p.setStateInformation(chunk.getData(), (int) chunk.getSize());
            });
            start.arrive();
            p.setCurrentProgram(c.selected);
            host.join();

            const std::string sound = soundText(p);
            const int program = p.getCurrentProgram();
            // A result counts only if the sound and the program number come from the same caller;
            // a restored sound showing the selected number fails.
            const bool restoredWhole = sound == restoredText && program == c.restored;
            const bool selectedWhole = sound == selectedText && program == c.selected;
            EXPECT_TRUE(restoredWhole || selectedWhole) << "program " << program;
        }
}

TEST(PatchHandOver, SavesDuringWholePatchChangesHoldOneSound)
{
    VantikAudioProcessor p;
    // The init text is taken before the host thread starts, so it is the only sound a save can
    // show besides the two presets.
    const std::string init = soundText(p);
    const std::string a = enteredText(presetPatch(10));
    const std::string b = enteredText(presetPatch(120));
    constexpr int kChanges = 40;
    std::atomic<bool> done{false};
    StartLine start(2);
    std::thread host([&] {
        start.arrive();
        for (int i = 0; i < kChanges; ++i)
            p.applyPatch(presetPatch(i % 2 == 0 ? 10 : 120));
        done.store(true);
    });
    start.arrive();
    int saves = 0;
    int mixed = 0;
    // At least one save is made even if the host thread finishes its changes before the first
    // save.
    while (!done.load() || saves == 0) {
        juce::MemoryBlock chunk;
        p.getStateInformation(chunk);
        // The saved chunk is read back as XML, and its "patch" attribute holds the sound as text.
        const auto element = juce::AudioProcessor::getXmlFromBinary(chunk.getData(), (int) chunk.getSize());
        ASSERT_NE(element, nullptr);
        const std::string text = element->getStringAttribute("patch").toStdString();
        if (text != init && text != a && text != b)
            ++mixed;
        ++saves;
    }
    host.join();
    EXPECT_EQ(mixed, 0) << "of " << saves << " saves";
}

}  // namespace
