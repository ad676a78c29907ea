#include "plugin/VantikAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

// Whole-patch changes on the message thread while the audio thread renders, and host automation that lands
// in the middle of a whole-patch change. Both are races, so each runs many rounds and counts bad outcomes.
namespace
{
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

// Two patches that differ only in their extras: in one, macro 2 turns every oscillator's level down.
TEST(ProcessorConcurrency, TheBlockThatStartsAFadeRendersTheNewPatch)
{
    VantikAudioProcessor p;
    p.setRateAndBufferSizeDetails(48000.0, 512);
    p.prepareToPlay(48000.0, 512);
    const vantik::Patch loud = plainLoudPatch();
    vantik::Patch silent = loud;
    for (int n = 0; n < vantik::kOscCount; ++n)
        silent.route[vantik::ModDest::OscLevel + n][0] = {vantik::ModSource::Macro1 + 1, -2.0f};
    p.applyPatch(silent);

    struct Block
    {
        bool fadeStarted;
        float peak;
    };
    std::vector<Block> blocks;
    blocks.reserve(200000);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        bool first = true;
        while (!stop.load())
        {
            midi.clear();
            if (first)
                midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 127), 0);
            first = false;
            const int seen = p.patchChangeSeen;
            p.processBlock(buffer, midi);
            float peak = 0.0f;
            for (int i = 0; i < 512; ++i)
                peak = std::max(peak, std::fabs(buffer.getSample(0, i)));
            if (blocks.size() < blocks.capacity())
                blocks.push_back({p.patchChangeSeen != seen, peak});
        }
    });
    for (int k = 0; k < 300; ++k)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        p.applyPatch(loud);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        p.applyPatch(silent);
    }
    stop = true;
    audio.join();

    // A fade block that stays silent while the next block sounds at once rendered the old patch: the new one
    // then arrives at full gain without a fade.
    int fadeOnOldSound = 0;
    for (size_t b = 1; b + 1 < blocks.size(); ++b)
        if (blocks[b].fadeStarted && blocks[b].peak < 1e-4f && blocks[b + 1].peak > 0.05f)
            ++fadeOnOldSound;
    EXPECT_EQ(fadeOnOldSound, 0);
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
    for (int round = 0; round < 200; ++round)
    {
        std::atomic<bool> stop{false};
        std::thread host([&] {
            while (!stop.load())
                cutoff->setValue(hostNormalised); // automation applied on the host's audio thread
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
} // namespace
