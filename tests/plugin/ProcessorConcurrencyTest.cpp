#include "plugin/VantikAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// Whole-patch changes on the message thread while the audio thread renders, and host automation that lands
// in the middle of a whole-patch change. Both are races, so each runs many rounds and counts bad outcomes.
namespace {
vantik::Patch plainLoudPatch()
{
    vantik::Patch p = vantik::makeInitPatch();
    p.global.quality = 0;
    p.global.master = 0.0f;
    p.env[0] = {0.0f, 0.1f, 1.0f, 1.0f};
    p.macro[1] = 1.0f;
    for (auto& fx : p.fx)
        fx.mix = 0.0f;
    for (auto& row : p.route)
        for (auto& cell : row)
            cell = {-1, 0.0f};
    return p;
}

// Lets the audio thread finish a whole block that began after the caller's last change.
void waitForTwoBlocks(const std::atomic<int>& rendered)
{
    const int target = rendered.load() + 2;
    while (rendered.load() < target)
        std::this_thread::yield();
}

// Two patches that differ only in their extras: in one, macro 2 turns every oscillator's level down. Change k
// (counted from 1) applies the silent patch when k is odd and the loud one when it is even.
TEST(ProcessorConcurrency, TheBlockThatStartsAFadeRendersTheNewPatch)
{
    VantikAudioProcessor p;
    p.setRateAndBufferSizeDetails(48000.0, 512);
    p.prepareToPlay(48000.0, 512);
    const vantik::Patch loud = plainLoudPatch();
    vantik::Patch silent = loud;
    for (int n = 0; n < vantik::kOscCount; ++n)
        silent.route[vantik::ModDest::OscLevel + n][0] = {vantik::ModSource::Macro1 + 1, -2.0f};
    constexpr int kChanges = 601;
    std::atomic<int> changesBegun{1};
    p.applyPatch(silent);

    // Each block that starts a fade, with the change it acted on and how many changes had begun by its end.
    struct FadeBlock {
        int change;
        int begunByTheEnd;
        float peakOfSecondHalf;
    };
    std::vector<FadeBlock> fades;
    fades.reserve(kChanges + 1);
    std::atomic<int> rendered{0};
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 127), 0);
        while (!stop.load()) {
            const int seen = p.patchChangeSeen;
            p.processBlock(buffer, midi);
            const int begun = changesBegun.load();
            if (p.patchChangeSeen != seen && fades.size() < fades.capacity())
                fades.push_back({p.patchChangeSeen, begun, buffer.getMagnitude(0, 256, 256)});
            rendered.fetch_add(1);
        }
    });
    // Each change lands wherever the audio thread happens to be; the next one waits until a block has seen it,
    // so every change gets a fade block of its own.
    for (int k = 2; k <= kChanges; ++k) {
        waitForTwoBlocks(rendered);
        changesBegun.fetch_add(1);
        p.applyPatch(k % 2 == 0 ? loud : silent);
    }
    waitForTwoBlocks(rendered);
    stop = true;
    audio.join();

    // A fade block that ended before the next change began can only have rendered the change it acted on (a
    // block that overlaps a later change may legitimately render that one instead). The block's second half is
    // at full gain: about 1 for the loud patch, and for the silent one only the filter's ring-down, a few
    // hundredths at most.
    int judged = 0;
    int wrongSound = 0;
    for (const auto& f : fades) {
        if (f.begunByTheEnd != f.change)
            continue;
        ++judged;
        const bool expectLoud = f.change % 2 == 0;
        const bool loud = f.peakOfSecondHalf > 0.25f;
        if (loud != expectLoud)
            ++wrongSound;
    }
    EXPECT_EQ(judged, kChanges) << "every change gets a fade block that ends before the next change begins";
    EXPECT_EQ(wrongSound, 0) << "of " << judged << " fade blocks";
}

TEST(ProcessorConcurrency, HostAutomationDuringAWholePatchChangeIsNotOverridden)
{
    VantikAudioProcessor p;
    p.setRateAndBufferSizeDetails(48000.0, 512);
    p.prepareToPlay(48000.0, 512);
    auto* cutoff = p.getParameterById("filter.cutoff");
    const float hostNormalised = cutoff->convertTo0to1(5000.0f);
    vantik::Patch patch = vantik::makeInitPatch();
    patch.filter.cutoff = 1000.0f;
    int mismatched = 0;
    for (int round = 0; round < 200; ++round) {
        std::atomic<bool> stop{false};
        std::thread host([&] {
            while (!stop.load())
                cutoff->setValue(hostNormalised);  // automation applied on the host's audio thread
        });
        p.applyPatch(patch);
        stop = true;
        host.join();
        // Whatever won, the sound and the parameter the host shows must agree.
        const float tree = p.parameterTree.getRawParameterValue("filter.cutoff")->load();
        if (std::fabs(p.snapshotPatch().filter.cutoff - tree) > 1.0f)
            ++mismatched;
    }
    EXPECT_EQ(mismatched, 0);
}
}  // namespace
