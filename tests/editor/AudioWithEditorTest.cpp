// The audio callback while the editor shows and refreshes: the editor's work stays on the message thread and
// never makes the audio thread allocate, lock or wait. Counted at processor level: through VST3 hosting the host
// cannot count what happens inside the bundle.

#include "tests/editor/EditorFixture.h"
#include "tests/editor/LockCounter.h"
#include "tests/common/AllocationCounter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace vantik::test {
namespace {

class AudioWithEditor : public EditorFixture {};

// The counters themselves see what they are meant to see, so a zero below means something.
TEST(AudioThreadCounters, SeeTheLocksWaitsAndAllocationsOfTheirThread)
{
    std::mutex plain;
    juce::CriticalSection section;
    juce::WaitableEvent event;
    std::unique_ptr<int> allocated;
    testing_alloc::Scope allocations;
    testing_locks::Scope locks;
    {
        const std::lock_guard<std::mutex> hold(plain);
    }
    {
        const juce::ScopedLock hold(section);
    }
    (void) event.wait(1);
    allocated = std::make_unique<int>(1);
    EXPECT_GE(locks.count(), 3);
    EXPECT_EQ(allocations.count(), 1);
}

TEST_F(AudioWithEditor, TheCallbackNeitherAllocatesNorLocksWhileTheEditorRefreshes)
{
    constexpr int kBlock = 256;
    processor.setRateAndBufferSizeDetails(48000.0, kBlock);
    processor.prepareToPlay(48000.0, kBlock);
    auto& e = openEditor();

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    int allocations = 0, locks = 0;
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        midi.ensureSize(1024);
        const int notes[] = {48, 55, 60, 64, 67};
        for (int block = 0; !stop; ++block) {
            midi.clear();
            if (block % 32 == 0) {
                midi.addEvent(juce::MidiMessage::noteOff(1, notes[(block / 32 + 4) % 5]), 0);
                midi.addEvent(juce::MidiMessage::noteOn(1, notes[(block / 32) % 5], (juce::uint8) 110), 3);
            }
            if (block == 0) {  // the first block may set up what it lazily needs
                processor.processBlock(buffer, midi);
                continue;
            }
            testing_alloc::Scope allocated;
            testing_locks::Scope locked;
            processor.processBlock(buffer, midi);
            allocations += allocated.count();
            locks += locked.count();
            ++blocks;
        }
    });

    // Meanwhile the editor refreshes: its own timer, frames forced as if sound were playing, every page, resizes.
    const int sizes[][2] = {{1280, 720}, {1920, 1080}, {768, 432}, {2560, 1440}};
    for (int round = 0; round < 48 || blocks.load() < 400; ++round) {
        pumpMessages(10);
        (void) e.measureFrameTime(2, true);
        e.showPage(round % 12);
        if (round % 6 == 0)
            e.setSize(sizes[(round / 6) % 4][0], sizes[(round / 6) % 4][1]);
    }
    stop = true;
    audio.join();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
    EXPECT_GT(processor.meterValue(0), 0.0f) << "the notes sounded";
}

}  // namespace
}  // namespace vantik::test
