// How a whole patch enters the processor.

#include "plugin/VantikAudioProcessor.h"

#include "tests/plugin/SoundText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
using testing_sound::soundDifference;
using vantik::Patch;

// Counts what the host would hear about the plug-in's own parameters.
struct HostNotifications : juce::AudioProcessorListener {
    // Only indices below kParamCount are counted, so any further parameters the processor has do
    // not change the total.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        if (index < vantik::kParamCount)
            ++changes;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++gestures; }
    int changes = 0;
    int gestures = 0;
};

TEST(ApplyPatch, SetsEveryParameterThroughTheHostWithoutGestures)
{
    VantikAudioProcessor p;
    HostNotifications host;
    p.addListener(&host);
    // The sound is already Init: every parameter is set and announced all the same.
    p.applyPatch(vantik::makeInitPatch());
    // Every parameter is announced even though each one already holds its Init value.
    EXPECT_EQ(host.changes, vantik::kParamCount);
    EXPECT_EQ(host.gestures, 0);
    p.removeListener(&host);
}

// A three-band gain adds to its graphic band and then reads back as zero. Low 6 dB joins g[2] = 1
// to give 7, mid lands in g[5], and high 20 dB is limited to 12 in g[8].
TEST(ApplyPatch, FoldsTheThreeBandGainsIntoTheGraphicBands)
{
    VantikAudioProcessor p;
    Patch patch = vantik::makeInitPatch();
    patch.eq.low = 6.0f;    // at 140 Hz: the 125 Hz band
    patch.eq.mid = -3.0f;   // at 1200 Hz: the 1 kHz band
    patch.eq.high = 20.0f;  // at 6500 Hz: the 6 kHz band, limited to 12 dB
    patch.eq.g[2] = 1.0f;
    p.applyPatch(patch);
    const Patch sound = p.snapshotPatch();
    EXPECT_EQ(sound.eq.low, 0.0f);
    EXPECT_EQ(sound.eq.mid, 0.0f);
    EXPECT_EQ(sound.eq.high, 0.0f);
    EXPECT_EQ(sound.eq.g[2], 7.0f);
    EXPECT_EQ(sound.eq.g[5], -3.0f);
    EXPECT_EQ(sound.eq.g[8], 12.0f);
    for (const char* id : {"eq.low", "eq.mid", "eq.high"})
        EXPECT_EQ(p.getParameterById(id)->convertFrom0to1(p.getParameterById(id)->getValue()), 0.0f) << id;
}

// Out-of-range values are clamped to their parameter's range, and NaN falls back to Init. In-range
// values come back bit for bit even though the tree stores them normalised.
TEST(ApplyPatch, ValuesEnterClampedAndFiniteAndComeBackExactly)
{
    VantikAudioProcessor p;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Patch patch = vantik::makeInitPatch();
    patch.filter.cutoff = 1e9f;      // above the row: 20000
    patch.osc[3].shape = 99;         // above the row: 31
    patch.global.master = -1e9f;     // below the row
    patch.osc[0].level = nan;        // not finite: the Init value
    patch.env[1].a = 0.0051234567f;  // in range: exactly as given, though the tree holds it normalised
    patch.unison.detune = 33.333333f;
    p.applyPatch(patch);

    const Patch sound = p.snapshotPatch();
    EXPECT_EQ(sound.filter.cutoff, 20000.0f);
    EXPECT_EQ(sound.osc[3].shape, 31);
    EXPECT_EQ(sound.global.master, vantik::getParamSpecs()[(size_t) vantik::findParamSpec("master")].min);
    EXPECT_EQ(sound.osc[0].level, vantik::makeInitPatch().osc[0].level);
    EXPECT_EQ(sound.env[1].a, 0.0051234567f);
    EXPECT_EQ(sound.unison.detune, 33.333333f);
    EXPECT_EQ(soundDifference(p, testing_sound::enteredText(patch)), "");
}

// The extras must match byte for byte both in the copy readExtras returns and in the audio-side
// copy, and the whole apply counts as one patch change.
TEST(ApplyPatch, HandsOverTheExtrasAndCountsOneChange)
{
    VantikAudioProcessor p;
    Patch patch = vantik::makeInitPatch();
    patch.route[vantik::ModDest::FilterRes][2] = {vantik::ModSource::Env3, -0.25f};
    patch.seqOn[3] = 0;
    std::strcpy(patch.group, "Group");
    const int changes = p.patchChanges();
    p.applyPatch(patch);
    EXPECT_EQ(p.patchChanges(), changes + 1);
    const vantik::PatchExtras expected = vantik::extractPatchExtras(patch);
    const vantik::PatchExtras written = p.readExtras();
    EXPECT_EQ(std::memcmp(&written, &expected, sizeof expected), 0);
    const vantik::PatchExtras& audioSide = p.extras.acquire();
    EXPECT_EQ(std::memcmp(&audioSide, &expected, sizeof expected), 0);
}

// A thousand publishes leave patchChanges unchanged and start no fade in the next block. The last
// depth, 999/1000 = 0.999, is the one the snapshot shows.
TEST(PublishExtras, ManyEditsStartNoFade)
{
    VantikAudioProcessor p;
    p.setRateAndBufferSizeDetails(48000.0, 512);
    p.prepareToPlay(48000.0, 512);
    const int changes = p.patchChanges();
    vantik::PatchExtras record = p.readExtras();
    for (int i = 0; i < 1000; ++i) {
        record.route[vantik::ModDest::FilterCutoff][2] = {vantik::ModSource::Macro1, (float) i / 1000.0f};
        p.publishExtras(record);
    }
    EXPECT_EQ(p.patchChanges(), changes);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    EXPECT_EQ(p.fadeRemaining, 0);
    EXPECT_EQ(p.snapshotPatch().route[vantik::ModDest::FilterCutoff][2].depth, 0.999f);
}

}  // namespace
