// The edges of a bypass in the processor: bypasses shorter than the fade, blocks of one sample, and a whole-patch
// change still being written when the bypass ends.

#include "plugin/VantikAudioProcessor.h"

#include "tests/plugin/HeldTone.h"
#include "tests/support/ClickMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {
namespace vt = vantik::test;

constexpr double kRate = 48000.0;
constexpr int kFadeLength = 240;
constexpr int kBlock = 64;

struct Recorder {
    explicit Recorder(VantikAudioProcessor& processor) : p(processor) {}

    void play(int samples, bool bypassed, int block = kBlock, juce::MidiBuffer* midi = nullptr)
    {
        juce::MidiBuffer none;
        for (int done = 0; done < samples; done += block) {
            juce::AudioBuffer<float> buffer(2, std::min(block, samples - done));
            auto& m = midi != nullptr && done == 0 ? *midi : none;
            if (bypassed)
                p.processBlockBypassed(buffer, m);
            else
                p.processBlock(buffer, m);
            left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + buffer.getNumSamples());
        }
    }
    int now() const { return (int) left.size(); }

    VantikAudioProcessor& p;
    std::vector<float> left;
};

void prepareWithSine(VantikAudioProcessor& p)
{
    p.applyPatch(testing_tone::heldSine(1));
    p.setRateAndBufferSizeDetails(kRate, kBlock);
    p.prepareToPlay(kRate, kBlock);
}

juce::MidiBuffer chord()
{
    juce::MidiBuffer midi;
    for (int note : {60, 64, 67})
        midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 100), 0);
    return midi;
}

// An instance bypassed from its first block has nothing sounding: a chord played then, at once or under what would
// be the engage fade, never starts, in any block size or oversampling; nothing is heard after the resume either.
TEST(BypassTransitions, BypassedFromTheFirstBlockAChordGivesExactSilence)
{
    struct Case {
        int quality;
        int block;
        int chordAt;  // sample of the chord in the first bypassed block
    };
    const Case cases[] = {{0, 64, 0}, {1, 64, 0}, {1, 512, 0}, {1, 512, 100}, {2, 32, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << ", blocks of " << c.block << ", chord at "
                                        << c.chordAt);
        VantikAudioProcessor p;
        p.applyPatch(testing_tone::heldSine(c.quality));
        p.setRateAndBufferSizeDetails(kRate, c.block);
        p.prepareToPlay(kRate, c.block);
        Recorder r(p);
        juce::MidiBuffer midi;
        for (int note : {60, 64, 67})
            midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 100), c.chordAt);
        r.play((int) (0.1 * kRate), true, c.block, &midi);
        r.play((int) (0.1 * kRate), false, c.block);
        EXPECT_EQ(vt::peakOf(r.left.data(), 0, r.now()), 0.0f);
    }
}

// Under the engage fade of a held note, new notes do not start, while note-offs, the pedal and controllers act as
// they do when playing: the fade with a chord in its first block is the fade without it, and with a note-off not.
TEST(BypassTransitions, UnderTheEngageFadeNotesEndButDoNotStart)
{
    const auto noteOn = [](int note, int velocity) {
        return juce::MidiMessage::noteOn(1, note, (juce::uint8) velocity);
    };
    struct Case {
        const char* what;
        std::vector<juce::MidiMessage> atEngage;
        bool sameAsWithout;
    };
    const Case cases[] = {
        {"a chord", {noteOn(64, 100), noteOn(67, 100), noteOn(72, 127)}, true},
        {"the held note again", {noteOn(60, 100)}, true},
        {"the held note's note-off", {juce::MidiMessage::noteOff(1, 60)}, false},
        {"a note-on of velocity 0", {noteOn(60, 0)}, false},
        {"the pedal down, then the note-off",
         {juce::MidiMessage::controllerEvent(1, 64, 127), juce::MidiMessage::noteOff(1, 60)},
         true},
        {"all notes off", {juce::MidiMessage::controllerEvent(1, 123, 0)}, false},
    };
    const auto fadeOf = [](const std::vector<juce::MidiMessage>& atEngage) {
        VantikAudioProcessor p;
        prepareWithSine(p);
        Recorder r(p);
        juce::MidiBuffer start;
        start.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
        r.play((int) (0.3 * kRate), false, kBlock, &start);
        const int engaged = r.now();
        juce::MidiBuffer midi;
        for (const auto& m : atEngage)
            midi.addEvent(m, 10);
        r.play(4 * kFadeLength, true, kBlock, &midi);
        return std::vector<float>(r.left.begin() + engaged, r.left.end());
    };
    const auto without = fadeOf({});
    EXPECT_GT(vt::peakOf(without.data(), 0, kFadeLength / 2), 0.0f) << "the held note does not fade out";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fadeOf(c.atEngage) == without, c.sameAsWithout);
    }
}

// A bypass released before the fade has silenced the chord lets it rise again from where it was, still held; one
// that lasts the fade or longer silences it for good, whatever the blocks.
TEST(BypassTransitions, ShortBypassesAndBlocksOfOneSample)
{
    struct Case {
        const char* what;
        int bypassedSamples;
        int bypassedBlock;
        bool chordSurvives;
    };
    const Case cases[] = {
        {"one sample", 1, 1, true},
        {"shorter than the fade", 100, 100, true},
        {"shorter than the fade, in blocks of one", 100, 1, true},
        {"one sample short of the fade", kFadeLength - 1, kBlock, true},
        {"the whole fade", kFadeLength, kFadeLength, false},
        {"longer than the fade, in blocks of one", 300, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VantikAudioProcessor p;
        prepareWithSine(p);
        Recorder r(p);
        auto midi = chord();
        r.play((int) (0.3 * kRate), false, kBlock, &midi);
        const int engaged = r.now();
        r.play(c.bypassedSamples, true, c.bypassedBlock);
        const int released = r.now();
        r.play((int) (0.2 * kRate), false);

        const auto highPass = vt::highPassed(r.left.data(), r.now(), kRate);
        const auto steady = vt::clickFigures(r.left.data(), highPass, engaged - (int) (0.1 * kRate), engaged);
        const auto around = vt::clickFigures(r.left.data(), highPass, engaged - 1, released + 2 * kFadeLength);
        EXPECT_LE(around.largestStep, 1.5f * steady.largestStep);
        const double before = vt::rmsOf(r.left.data(), engaged - (int) (0.1 * kRate), engaged);
        const double after = vt::rmsOf(r.left.data(), r.now() - (int) (0.1 * kRate), r.now());
        if (c.chordSurvives)
            EXPECT_NEAR(vt::decibels(after / before), 0.0, 0.5);
        else
            EXPECT_EQ(after, 0.0);
    }
}

// While a whole-patch change is still being written at the resume, nothing is heard, also of notes played then;
// once it is complete the new sound fades in.
TEST(BypassTransitions, AChangeBeingWrittenAtTheResumeIsWaitedFor)
{
    VantikAudioProcessor p;
    prepareWithSine(p);
    Recorder r(p);
    auto midi = chord();
    r.play((int) (0.2 * kRate), false, kBlock, &midi);
    r.play(4 * kFadeLength, true);

    std::optional<VantikAudioProcessor::WholePatchChange> change(p);
    const int resumed = r.now();
    auto again = chord();
    r.play((int) (0.05 * kRate), false, kBlock, &again);
    EXPECT_EQ(vt::peakOf(r.left.data(), resumed, r.now()), 0.0f) << "a half-written patch is heard";

    change.reset();
    const int completed = r.now();
    r.play((int) (0.2 * kRate), false);
    const auto highPass = vt::highPassed(r.left.data(), r.now(), kRate);
    const auto steady = vt::clickFigures(r.left.data(), highPass, r.now() - (int) (0.1 * kRate), r.now());
    const auto fadeIn = vt::clickFigures(r.left.data(), highPass, completed - 1, completed + 4 * kFadeLength);
    EXPECT_GT(steady.largestStep, 0.0f) << "the chord played during the change does not sound";
    EXPECT_LE(fadeIn.largestStep, 1.5f * steady.largestStep);
}

// Factory programs with effects and long tails: the chord fades out as the bypass engages, and nothing of it or
// of its effects is heard after the resume.
TEST(BypassTransitions, FactoryProgramsFadeOutAndResumeSilent)
{
    for (int program : {1, 12, 40}) {
        SCOPED_TRACE(testing::Message() << "program " << program);
        VantikAudioProcessor p;
        p.setCurrentProgram(program);
        p.setRateAndBufferSizeDetails(kRate, 512);
        p.prepareToPlay(kRate, 512);
        Recorder r(p);
        auto midi = chord();
        r.play((int) (0.5 * kRate), false, 512, &midi);
        const int engaged = r.now();
        r.play((int) (0.1 * kRate), true, 512);
        r.play((int) (0.2 * kRate), false, 512);

        const auto highPass = vt::highPassed(r.left.data(), r.now(), kRate);
        const auto steady = vt::clickFigures(r.left.data(), highPass, engaged - (int) (0.1 * kRate), engaged);
        const auto engage = vt::clickFigures(r.left.data(), highPass, engaged - 1, engaged + 2 * kFadeLength);
        EXPECT_LE(engage.largestStep, 1.5f * steady.largestStep);
        EXPECT_EQ(vt::peakOf(r.left.data(), engaged + kFadeLength, r.now()), 0.0f)
            << "the program sounds on in bypass or after it";
    }
}
}  // namespace
