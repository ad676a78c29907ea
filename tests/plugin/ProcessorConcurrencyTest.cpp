#include "plugin/VantikAudioProcessor.h"

#include "tests/plugin/HeldTone.h"

#include <gtest/gtest.h>

#include <array>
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

// Two patches that differ only in their extras: in one, macro 2 turns every oscillator's level down. Change k
// (counted from 1) applies the silent patch when k is odd and the loud one when it is even.
TEST(ProcessorConcurrency, TheBlockThatStartsAFadeInRendersTheNewPatch)
{
    VantikAudioProcessor p;
    p.setRateAndBufferSizeDetails(48000.0, 512);
    p.prepareToPlay(48000.0, 512);
    const vantik::Patch loud = plainLoudPatch();
    vantik::Patch silent = loud;
    for (int n = 0; n < vantik::kOscCount; ++n)
        silent.route[vantik::ModDest::OscLevel + n][0] = {vantik::ModSource::Macro1 + 1, -2.0f};
    constexpr int kChanges = 601;
    p.applyPatch(silent);

    // Each block that starts a fade-in, with the change it acted on.
    struct FadeBlock {
        int change;
        float peakOfSecondHalf;
    };
    std::vector<FadeBlock> fades;
    fades.reserve(kChanges + 1);
    std::atomic<int> fadedIn{0};
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 127), 0);
        while (!stop.load()) {
            const int seen = p.patchChangeSeen;
            p.processBlock(buffer, midi);
            if (p.patchChangeSeen != seen && fades.size() < fades.capacity())
                fades.push_back({p.patchChangeSeen, buffer.getMagnitude(0, 256, 256)});
            fadedIn.store(p.patchChangeSeen);
        }
    });
    // Each change lands wherever the audio thread happens to be; the next one waits for its fade-in, so each
    // fade-in block ends before the next change begins and can only render the change it acted on.
    const auto waitForTheFadeIn = [&](int change) {
        while (fadedIn.load() != change)
            std::this_thread::yield();
    };
    for (int k = 2; k <= kChanges; ++k) {
        waitForTheFadeIn(k - 1);
        p.applyPatch(k % 2 == 0 ? loud : silent);
    }
    waitForTheFadeIn(kChanges);
    stop = true;
    audio.join();

    // The block's second half is at full gain: about 1 for the loud patch, and for the silent one only the
    // filter's ring-down, a few hundredths at most.
    int wrongSound = 0;
    for (const auto& f : fades) {
        const bool expectLoud = f.change % 2 == 0;
        const bool loud = f.peakOfSecondHalf > 0.25f;
        if (loud != expectLoud)
            ++wrongSound;
    }
    EXPECT_EQ(fades.size(), (size_t) kChanges) << "one fade-in per change";
    EXPECT_EQ(wrongSound, 0) << "of " << fades.size() << " fade-in blocks";
}

// Two patches that differ in several host parameters and in the extras; every one of those values says which
// of the two it belongs to.
vantik::Patch markedPatch(int which)
{
    vantik::Patch p = testing_tone::heldSine();
    const bool b = which == 1;
    p.filter.cutoff = b ? 6000.0f : 3000.0f;
    p.osc[0].level = b ? 0.6f : 0.5f;
    p.osc[0].fine = b ? 5.0f : 0.0f;
    p.env[0].s = b ? 0.7f : 0.9f;
    p.unison.detune = b ? 20.0f : 10.0f;
    p.global.master = b ? -3.0f : -6.0f;
    p.route[vantik::ModDest::FilterRes][2] = {vantik::ModSource::Macro8, b ? 0.02f : 0.01f};
    p.seqSemi[0] = b ? 2 : 1;
    p.name[0] = b ? 'B' : 'A';
    return p;
}

std::array<float, 9> marksOf(const vantik::Patch& p)
{
    return {p.filter.cutoff,
            p.osc[0].level,
            p.osc[0].fine,
            p.env[0].s,
            p.unison.detune,
            p.global.master,
            p.route[vantik::ModDest::FilterRes][2].depth,
            (float) p.seqSemi[0],
            (float) p.name[0]};
}

// Two host threads replace the whole patch with one of the two, over and over, while the audio thread renders
// a held note. Whatever the interleaving, a block that sounds was rendered from one of the two patches whole.
TEST(ProcessorConcurrency, NoAudibleBlockMixesTwoPatches)
{
    VantikAudioProcessor p;
    const vantik::Patch patches[2] = {markedPatch(0), markedPatch(1)};
    const std::array<float, 9> marks[2] = {marksOf(patches[0]), marksOf(patches[1])};
    p.applyPatch(patches[0]);
    p.setRateAndBufferSizeDetails(48000.0, 64);
    p.prepareToPlay(48000.0, 64);

    constexpr int kChangesPerThread = 150;
    std::atomic<bool> writersDone{false};
    std::atomic<int> rendered{0};
    int audible = 0;
    int mixed = 0;
    int ofEach[2] = {0, 0};
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
        int audibleAfterTheWriters = 0;
        while (audibleAfterTheWriters == 0) {
            const bool done = writersDone.load();
            p.processBlock(buffer, midi);
            rendered.fetch_add(1);
            if (buffer.getMagnitude(0, 0, 64) == 0.0f)
                continue;
            ++audible;
            audibleAfterTheWriters += done ? 1 : 0;
            const auto m = marksOf(p.blockPatch());
            if (m == marks[0] || m == marks[1])
                ++ofEach[m == marks[1] ? 1 : 0];
            else
                ++mixed;
        }
    });
    std::thread writers[2];
    for (int w = 0; w < 2; ++w)
        writers[w] = std::thread([&, w] {
            for (int k = 0; k < kChangesPerThread; ++k) {
                p.applyPatch(patches[w]);
                // Pauses of 0 to 11 blocks leave room for audible blocks between the changes.
                const int until = rendered.load() + (k * 7 + w * 3) % 12;
                while (rendered.load() < until)
                    std::this_thread::yield();
            }
        });
    for (auto& w : writers)
        w.join();
    writersDone = true;
    audio.join();

    EXPECT_EQ(mixed, 0) << "of " << audible << " audible blocks (" << ofEach[0] << " of the first patch, " << ofEach[1]
                        << " of the second)";
    EXPECT_GT(audible, 0);
    EXPECT_EQ(p.patchChanges(), 1 + 2 * kChangesPerThread);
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
