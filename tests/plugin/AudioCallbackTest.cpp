/*
 * Checks the processor's audio callbacks by driving them block by block and reading its fields
 * directly afterwards. It covers how incoming MIDI becomes engine events, the fades around
 * whole-patch changes, mono and double-precision output, freedom from heap allocation, and what
 * the processor does in bypass and once it is marked not alive. Most tests build their processor
 * through PreparedProcessor, render with renderStereo or processBlock, then compare counters such
 * as events, fadeRemaining and patchChangeSeen against values traced from the block lengths.
 */
#include "plugin/VantikAudioProcessor.h"

#include "tests/common/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
using vantik::EventType;

// Gives the processor a rate and block size before prepareToPlay; the test without a rate shows
// fades collapsing to one sample when this step is skipped.
struct PreparedProcessor {
    explicit PreparedProcessor(double rate = 48000.0, int block = 512)
    {
        p.setRateAndBufferSizeDetails(rate, block);
        p.prepareToPlay(rate, block);
    }
    VantikAudioProcessor p;
};

void renderStereo(VantikAudioProcessor& p, juce::MidiBuffer& midi, int n)
{
    juce::AudioBuffer<float> buffer(2, n);
    // processBlock consumes the MIDI buffer, leaving it empty, so callers that need the same
    // events twice must copy it first.
    p.processBlock(buffer, midi);
}

TEST(BlockRenderMidi, MessagesBecomeEngineEvents)
{
    PreparedProcessor fixture;
    auto& p = fixture.p;
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    // A note-on of velocity 0 stays a NoteOn with velocity 0 and is not turned into a NoteOff.
    midi.addEvent(juce::MidiMessage::noteOn(2, 61, (juce::uint8) 0), 1);
    midi.addEvent(juce::MidiMessage::noteOff(3, 62), 2);
    // Pitch-wheel values come out centred: raw 0 gives -8192, 8192 gives 0 and 16383 gives 8191.
    midi.addEvent(juce::MidiMessage::pitchWheel(1, 0), 3);
    midi.addEvent(juce::MidiMessage::pitchWheel(1, 8192), 4);
    midi.addEvent(juce::MidiMessage::pitchWheel(1, 16383), 5);
    midi.addEvent(juce::MidiMessage::controllerEvent(16, 123, 0), 6);
    // Aftertouch and program change make no event, so the expected list skips positions 7 and 8.
    midi.addEvent(juce::MidiMessage::aftertouchChange(1, 60, 50), 7);
    midi.addEvent(juce::MidiMessage::programChange(1, 5), 8);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, 99), 9);
    renderStereo(p, midi, 64);

    struct Expected {
        int pos, type, note, velocity, value, controller;
    };
    const Expected expected[] = {
        {0, EventType::NoteOn, 60, 100, 0, 0},    {1, EventType::NoteOn, 61, 0, 0, 0},
        {2, EventType::NoteOff, 62, 0, 0, 0},     {3, EventType::PitchWheel, 0, 0, -8192, 0},
        {4, EventType::PitchWheel, 0, 0, 0, 0},   {5, EventType::PitchWheel, 0, 0, 8191, 0},
        {6, EventType::Controller, 0, 0, 0, 123}, {9, EventType::Controller, 0, 0, 99, 1},
    };
    // An exact size match proves the two ignored kinds left no entries.
    ASSERT_EQ(p.events.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = p.events[i];
        const auto& x = expected[i];
        EXPECT_EQ(e.samplePos, x.pos) << i;
        EXPECT_EQ(e.type, x.type) << i;
        EXPECT_EQ(e.note, x.note) << i;
        EXPECT_EQ(e.velocity, x.velocity) << i;
        EXPECT_EQ(e.value, x.value) << i;
        EXPECT_EQ(e.controller, x.controller) << i;
    }
    EXPECT_TRUE(midi.isEmpty()) << "the processor produces no MIDI";
}

TEST(BlockRenderMidi, AtMost4096EventsAndIgnoredKindsTakeNoRoom)
{
    PreparedProcessor fixture;
    auto& p = fixture.p;
    juce::MidiBuffer many;
    for (int i = 0; i < 5000; ++i)
        many.addEvent(juce::MidiMessage::noteOn(1, i % 128, (juce::uint8) 90), i % 512);
    renderStereo(p, many, 512);
    EXPECT_EQ(p.events.size(), 4096u);

    juce::MidiBuffer mixed;
    for (int i = 0; i < 3000; ++i)
        mixed.addEvent(juce::MidiMessage::aftertouchChange(1, 60, i % 128), i % 512);
    for (int i = 0; i < 10; ++i)
        mixed.addEvent(juce::MidiMessage::noteOn(1, 60 + i, (juce::uint8) 90), 500);
    renderStereo(p, mixed, 512);
    EXPECT_EQ(p.events.size(), 10u);
}

TEST(BlockRenderFade, WholePatchChangesFadeOutAndInAndEditsDoNot)
{
    struct Case {
        double rate;
        int fadeLength;
    };
    // Fade length is 5 ms of samples: 48000 gives 240, 96000 gives 480, and 44100 gives 220.5,
    // which is expected as 221.
    const Case cases[] = {{48000.0, 240}, {44100.0, 221}, {96000.0, 480}};
    for (const auto& c : cases) {
        PreparedProcessor fixture(c.rate);
        auto& p = fixture.p;
        juce::MidiBuffer midi;
        p.applyPatch(vantik::makeInitPatch());
        // What played fades out first, over one fade length; inside the same block the new patch follows, silent
        // while the decimators give out what they held of the old one (the Init patch renders at 2x), then
        // fading in.
        const int delay = p.getLatencySamples();
        // 46 samples are what the Init patch's decimators still hold of the old sound; the fade-in
        // waits that long.
        ASSERT_EQ(delay, 46);
        renderStereo(p, midi, 100);
        // After 100 samples at 48000, 240 - 100 = 140 samples of fade-out remain and no fade-in
        // has begun.
        EXPECT_EQ(p.fadeOutRemaining, c.fadeLength - 100) << c.rate;
        EXPECT_EQ(p.fadeRemaining, 0) << c.rate;
        renderStereo(p, midi, c.fadeLength);
        EXPECT_EQ(p.fadeOutRemaining, 0) << c.rate;
        EXPECT_FALSE(p.silentUntilChange) << c.rate;
        EXPECT_EQ(p.fadeInDelay, 0) << c.rate;
        EXPECT_EQ(p.fadeLength, c.fadeLength) << c.rate;
        // Of this block's 240 samples, 140 finish the fade-out and 100 follow; 46 of those are
        // silent, so 54 fade-in samples are done and 240 - 54 = 186 remain.
        EXPECT_EQ(p.fadeRemaining, c.fadeLength - (100 - delay)) << c.rate;
        renderStereo(p, midi, 100);
        EXPECT_EQ(p.fadeRemaining, c.fadeLength - (200 - delay)) << c.rate;
        // Changes during the fade-in fade out from the gain reached.
        p.applyPatch(vantik::makeInitPatch());
        p.applyPatch(vantik::makeInitPatch());
        renderStereo(p, midi, 10);
        EXPECT_EQ(p.fadeOutLength, 200 - delay) << c.rate;
        EXPECT_EQ(p.fadeOutRemaining, 200 - delay - 10) << c.rate;
        EXPECT_EQ(p.fadeRemaining, 0) << c.rate;
        // 2000 more samples finish both fades. patchChangeSeen then catches up with patchChanges,
        // showing every change was taken.
        renderStereo(p, midi, 1000);
        renderStereo(p, midi, 1000);
        EXPECT_EQ(p.fadeRemaining, 0);
        EXPECT_FALSE(p.silentUntilChange);
        EXPECT_EQ(p.patchChangeSeen, p.patchChanges());

        // A parameter edit and an extras edit start no fade and are heard in the next block.
        auto* cutoff = p.getParameterById("filter.cutoff");
        // The edit goes through the host-notifying path like an automation change.
        cutoff->setValueNotifyingHost(0.3f);
        vantik::PatchExtras routed = p.readExtras();
        routed.route[vantik::ModDest::FilterRes][2] = {vantik::ModSource::Macro8, 0.5f};
        p.publishExtras(routed);
        renderStereo(p, midi, 64);
        EXPECT_EQ(p.fadeRemaining, 0);
        EXPECT_EQ(p.fadeOutRemaining, 0);
        EXPECT_FALSE(p.silentUntilChange);
        // The cutoff is compared in plain units after convertFrom0to1, within 0.01.
        EXPECT_NEAR(p.blockPatch().filter.cutoff, cutoff->convertFrom0to1(0.3f), 0.01f);
        EXPECT_EQ(p.blockPatch().route[vantik::ModDest::FilterRes][2].depth, 0.5f);
    }
}

TEST(BlockRenderFade, WithoutASampleRateTheFadesAreOneSilentSampleEach)
{
    VantikAudioProcessor p;  // never given a rate by a host
    p.applyPatch(vantik::makeInitPatch());
    juce::MidiBuffer midi;
    renderStereo(p, midi, 64);  // the fade-out's one sample, 46 while the decimators empty, the fade-in's one
    // Both fade lengths fall to 1 when no rate was set, so the whole change fits in this one
    // 64-sample block.
    EXPECT_EQ(p.fadeOutLength, 1);
    EXPECT_EQ(p.fadeOutRemaining, 0);
    EXPECT_FALSE(p.silentUntilChange);
    EXPECT_EQ(p.fadeLength, 1);
    EXPECT_EQ(p.fadeInDelay, 0);
    EXPECT_EQ(p.fadeRemaining, 0);
    EXPECT_EQ(p.patchChangeSeen, p.patchChanges());
}

// Two processors fed the same MIDI render the same sound; one of them through a one-channel buffer.
TEST(AudioCallbacks, MonoOutputIsTheMeanOfLeftAndRight)
{
    // 8192 + 300 makes a block longer than 8192 samples, and the second note at 8200 falls past
    // that mark.
    for (int n : {512, 8192 + 300}) {
        PreparedProcessor stereoFixture(48000.0, 512), monoFixture(48000.0, 512);
        juce::MidiBuffer a, b;
        a.addEvent(juce::MidiMessage::noteOn(1, 48, (juce::uint8) 120), 3);
        a.addEvent(juce::MidiMessage::noteOn(1, 55, (juce::uint8) 120), 8200);
        // A copy, because each processBlock empties the MIDI buffer it is given.
        b = a;
        juce::AudioBuffer<float> stereo(2, n), mono(1, n);
        stereoFixture.p.processBlock(stereo, a);
        monoFixture.p.processBlock(mono, b);
        float peak = 0.0f;
        for (int i = 0; i < n; ++i) {
            const float expected = (stereo.getSample(0, i) + stereo.getSample(1, i)) * 0.5f;
            // The mono sample must be the mean of left and right to within float rounding, for
            // every sample.
            ASSERT_FLOAT_EQ(mono.getSample(0, i), expected) << "sample " << i << " of " << n;
            peak = std::max(peak, std::abs(expected));
        }
        // Guards against both outputs matching only because both are silent.
        EXPECT_GT(peak, 0.001f) << "the notes sound";
    }
}

TEST(AudioCallbacks, DoubleBlocksRenderInChunksWithRebasedMidi)
{
    PreparedProcessor floatFixture(48000.0, 512), doubleFixture(48000.0, 512);
    // 20000 = 8192 + 8192 + 3616, so the double block renders as three chunks, with the first note
    // in the second chunk.
    const int n = 20000;
    juce::MidiBuffer a;
    a.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 110), 10000);
    a.addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 110), 20000);  // beyond the block: dropped
    juce::MidiBuffer b = a;
    juce::AudioBuffer<float> f(2, n);
    juce::AudioBuffer<double> d(2, n);
    floatFixture.p.processBlock(f, a);
    doubleFixture.p.processBlock(d, b);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(d.getSample(c, i), (double) f.getSample(c, i), 1e-6) << c << ":" << i;
    // The last chunk (3616 samples) saw no event: the note at sample 20000 lies beyond the block.
    EXPECT_EQ(doubleFixture.p.events.size(), 0u);
}

TEST(AudioCallbacks, NoAllocationInAnyCallback)
{
    PreparedProcessor fixture(48000.0, 512);
    auto& p = fixture.p;
    juce::AudioBuffer<float> stereo(2, 512), mono(1, 512);
    juce::AudioBuffer<double> wide(2, 9000);
    juce::MidiBuffer midi, empty;
    // Reserving room before the counting scope keeps addEvent inside the loop from allocating.
    midi.ensureSize(4096);
    int allocations = -1;
    {
        // Counts heap allocations only while this scope is alive.
        testing_alloc::Scope scope;
        for (int block = 0; block < 8; ++block) {
            midi.clear();
            midi.addEvent(juce::MidiMessage::noteOn(1, 60 + block, (juce::uint8) 100), 5);
            // A pitch-wheel value off centre, so the callbacks also handle a wheel change.
            midi.addEvent(juce::MidiMessage::pitchWheel(1, 9000), 100);
            p.processBlock(stereo, midi);
            p.processBlock(mono, empty);
            p.processBlockBypassed(stereo, empty);
        }
        allocations = scope.count();
    }
    EXPECT_EQ(allocations, 0) << "float callbacks";
    // Building the MIDI buffer for the double block may allocate; the callback itself may not.
    juce::MidiBuffer wideMidi;
    wideMidi.addEvent(juce::MidiMessage::noteOn(1, 72, (juce::uint8) 100), 8500);
    {
        testing_alloc::Scope scope;
        // 9000 samples exceed 8192, so this block is split into chunks, and the note at 8500 lands
        // in the second one.
        p.processBlock(wide, wideMidi);
        p.processBlockBypassed(wide, wideMidi);
        allocations = scope.count();
    }
    EXPECT_EQ(allocations, 0) << "double callbacks";
}

TEST(AudioCallbacks, AfterTheDestructorStartsCallbacksOnlyClear)
{
    PreparedProcessor fixture;
    auto& p = fixture.p;
    // Marks the processor as going away. From then on a callback only clears its buffer and leaves
    // callbacksInFlight back at 0.
    p.alive.store(false);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.applyGain(0.0f);
    // The buffer is filled with 0.5 so that a zero magnitude proves the callback cleared it.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            buffer.setSample(c, i, 0.5f);
    juce::MidiBuffer midi;
    p.processBlockBypassed(buffer, midi);
    EXPECT_EQ(buffer.getMagnitude(0, 64), 0.0f);
    EXPECT_EQ(p.callbacksInFlight.load(), 0);
    // Restored so the fixture's processor is destroyed in its normal state.
    p.alive.store(true);
}

TEST(AudioCallbacks, BypassSilencesHeldNotesForGood)
{
    PreparedProcessor fixture;
    auto& p = fixture.p;
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    renderStereo(p, midi, 512);
    // The note is held through the bypass; its note-off comes after the fade, where the engine no longer runs.
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer off;
    // At 400 the note-off comes after the 240-sample bypass fade has ended, so the engine never
    // sees it.
    off.addEvent(juce::MidiMessage::noteOff(1, 60), 400);
    p.processBlockBypassed(buffer, off);
    // Back from bypass the engine starts from rest: nothing of the note comes back.
    juce::MidiBuffer none;
    // Ten full blocks of exact silence show the held note did not survive the bypass.
    for (int i = 0; i < 10; ++i) {
        juce::AudioBuffer<float> resumed(2, 512);
        p.processBlock(resumed, none);
        EXPECT_EQ(resumed.getMagnitude(0, 512), 0.0f) << "block " << i;
    }
}
}  // namespace
