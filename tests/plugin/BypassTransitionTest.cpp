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
