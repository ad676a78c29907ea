// A held sine through a state restore at another level and a program change, at every oversampling quality and
// in small and large blocks: the old sound fades out, the new one fades in after the same short gap whatever the
// block size, nothing of the old sound comes through the fade-in, and every block renders whole patches.

#include "plugin/VantikAudioProcessor.h"

#include "engine/host/Engine.h"
#include "tests/common/AllocationCounter.h"
#include "tests/plugin/HeldTone.h"
#include "tests/support/HeldToneThroughChanges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
using testing_tone::heldSine;
namespace vt = vantik::test;

constexpr double kRate = 48000.0;
constexpr int kFadeLength = 240;

vantik::Patch atLevel(int quality, float level)
{
    vantik::Patch p = heldSine(quality);
    p.osc[0].level = level;
    return p;
}

int latencyOf(const vantik::Patch& patch)
{
    return vantik::oversamplingLatency(vantik::oversamplingFactor(patch.global.quality));
}

bool samePatch(const vantik::Patch& a, const vantik::Patch& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(PatchChangeBlockSizes, HeldSineThroughARestoreAndAProgramChange)
{
    const int blockSizes[] = {64, 512, 4096, 8192};
    for (int quality : {0, 1, 2}) {
        std::vector<std::vector<int>> gapsPerBlockSize;
        for (int block : blockSizes) {
            SCOPED_TRACE(testing::Message() << "quality " << quality << ", blocks of " << block);
            VantikAudioProcessor p;
            const int program = vt::programNamed(p, vt::kCleanProgram);
            ASSERT_GT(program, 0);
            const auto loud = vt::stateChunkOf(atLevel(quality, 0.5f));
            const auto soft = vt::stateChunkOf(atLevel(quality, 0.25f));
            p.setStateInformation(loud.getData(), (int) loud.getSize());
            p.setRateAndBufferSizeDetails(kRate, block);
            p.prepareToPlay(kRate, block);

            // The patches every block may render with, in the order they come; each block's patch is one of them.
            std::vector<vantik::Patch> expected{p.snapshotPatch()};
            size_t playing = 0;
            const std::vector<vt::TimedChange> changes = {
                {0.5,
                 [&] {
                     p.setStateInformation(soft.getData(), (int) soft.getSize());
                     expected.push_back(p.snapshotPatch());
                 }},
                {1.0,
                 [&] {
                     p.setCurrentProgram(program);
                     expected.push_back(p.snapshotPatch());
                 }},
            };
            const auto r = vt::holdThroughChanges<float>(p, kRate, block, 1.5, changes, [&](int b) {
                while (playing < expected.size() && !samePatch(p.blockPatch(), expected[playing]))
                    ++playing;
                ASSERT_LT(playing, expected.size()) << "block " << b << " rendered a mixture of patches";
            });
            ASSERT_EQ(r.changedAt.size(), 2u);
            ASSERT_EQ(playing, 2u) << "the program plays at the end";

            gapsPerBlockSize.push_back(
                vt::expectCleanChanges(r, kRate, kFadeLength, {latencyOf(expected[1]), latencyOf(expected[2])}));
        }
        vt::expectSameGapsAtEveryBlockSize(gapsPerBlockSize);
    }
}

// Where a fade-out ends inside a block, a change still under way is not taken: the rest of the block and the
// blocks after stay silent until it is complete, and then the new patch fades in after the decimators' latency.
// A complete change is taken right there, and the block renders in two parts without allocating.
TEST(PatchChangeBlockSizes, AFadeOutEndingInsideALargeBlock)
{
    constexpr int kBlock = 4096;
    VantikAudioProcessor p;
    const auto loud = vt::stateChunkOf(atLevel(1, 0.5f));
    p.setStateInformation(loud.getData(), (int) loud.getSize());
    p.setRateAndBufferSizeDetails(kRate, kBlock);
    p.prepareToPlay(kRate, kBlock);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    p.processBlock(buffer, midi);
    const vantik::Patch before = p.blockPatch();
    auto silentFrom = [&](int from) {
        for (int i = from; i < kBlock; ++i)
            if (buffer.getSample(0, i) != 0.0f)
                return false;
        return true;
    };
    {
        const VantikAudioProcessor::WholePatchChange change(p);
        p.getParameterById("filter.cutoff")->setValueNotifyingHost(0.5f);
        for (int b = 0; b < 2; ++b) {
            p.processBlock(buffer, midi);
            EXPECT_TRUE(samePatch(p.blockPatch(), before)) << "block " << b;
            EXPECT_TRUE(silentFrom(b == 0 ? kFadeLength - 1 : 0)) << "block " << b;
        }
    }
    p.processBlock(buffer, midi);
    EXPECT_FALSE(samePatch(p.blockPatch(), before));
    const int latency = latencyOf(heldSine(1));
    for (int i = 0; i <= latency; ++i)
        ASSERT_EQ(buffer.getSample(0, i), 0.0f) << i;
    EXPECT_NE(buffer.getSample(0, latency + 1), 0.0f);

    p.processBlock(buffer, midi);
    p.applyPatch(atLevel(1, 0.25f));
    int allocations = -1;
    {
        testing_alloc::Scope scope;
        p.processBlock(buffer, midi);
        allocations = scope.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(p.blockPatch().osc[0].level, 0.25f);
    EXPECT_EQ(p.fadeRemaining, 0);
    EXPECT_NE(buffer.getSample(0, kFadeLength + latency + kFadeLength), 0.0f);
}
}  // namespace
