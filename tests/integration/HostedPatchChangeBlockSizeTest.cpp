// A held sine through a state restore at another level and a program change, made the way a host makes them, at
// every oversampling quality and in small and large host blocks: the old sound fades out, the new one fades in
// after the same short gap whatever the block size, and nothing of the old sound comes through the fade-in.

#include "tests/integration/StateChunk.h"

#include "patch/FactoryPreset.h"
#include "tests/plugin/HeldTone.h"
#include "tests/support/HeldToneThroughChanges.h"

#include <vector>

namespace {
namespace th = vantik::testing_host;
namespace vt = vantik::test;

constexpr double kRate = 48000.0;
constexpr int kFadeLength = 240;
constexpr int kLatencyOfQuality[] = {0, 46, 69};

vantik::Patch sineAt(int quality, float level)
{
    vantik::Patch p = testing_tone::heldSine(quality);
    p.osc[0].level = level;
    return p;
}

struct HostRun {
    int block;
    bool doublePrecision;
};

TEST(HostedPatchChangeBlockSizes, HeldSineThroughARestoreAndAProgramChange)
{
    const HostRun runs[] = {{64, false}, {512, false}, {4096, false}, {8192, false}, {8192, true}};
    for (int quality : {0, 1, 2}) {
        std::vector<std::vector<int>> gapsPerBlockSize;
        for (const auto& run : runs) {
            SCOPED_TRACE(testing::Message() << "quality " << quality << ", blocks of " << run.block
                                            << (run.doublePrecision ? " in double" : " in float"));
            auto plugin = th::load(kRate, run.block);
            ASSERT_NE(plugin.instance, nullptr);
            auto& p = *plugin.instance;
            const int program = vt::programNamed(p, vt::kCleanProgram);
            ASSERT_GT(program, 0);
            th::restorePluginChunk(p, vt::stateChunkOf(sineAt(quality, 0.5f)));
            const auto soft = vt::stateChunkOf(sineAt(quality, 0.25f));
            p.setProcessingPrecision(run.doublePrecision ? juce::AudioProcessor::doublePrecision
                                                         : juce::AudioProcessor::singlePrecision);
            p.setRateAndBufferSizeDetails(kRate, run.block);
            // The host reads the latency when it activates the plug-in: one prepare lets it see the restored one.
            p.prepareToPlay(kRate, run.block);
            p.releaseResources();
            p.prepareToPlay(kRate, run.block);
            ASSERT_EQ(p.getLatencySamples(), kLatencyOfQuality[quality]);

            const int programQuality = vantik::getFactoryPresets()[(size_t) program - 1].patch.global.quality;
            const std::vector<vt::TimedChange> changes = {
                {0.5, [&] { th::restorePluginChunk(p, soft, 1); }},
                {1.0, [&] { p.setCurrentProgram(program); }},
            };
            const auto r = run.doublePrecision ? vt::holdThroughChanges<double>(p, kRate, run.block, 1.5, changes)
                                               : vt::holdThroughChanges<float>(p, kRate, run.block, 1.5, changes);
            p.releaseResources();
            ASSERT_EQ(r.changedAt.size(), 2u);
            ASSERT_EQ(p.getCurrentProgram(), program);

            gapsPerBlockSize.push_back(vt::expectCleanChanges(
                r, kRate, kFadeLength, {kLatencyOfQuality[quality], kLatencyOfQuality[programQuality]}));
        }
        vt::expectSameGapsAtEveryBlockSize(gapsPerBlockSize);
    }
}
}  // namespace
