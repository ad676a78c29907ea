// A held tone through whole-patch changes: the sound fades out and in, so a change does not click.

#include "plugin/VantikAudioProcessor.h"

#include "patch/Randomizer.h"
#include "tests/plugin/HeldTone.h"
#include "tests/support/ClickMeasure.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {
using testing_tone::heldSine;
using vantik::test::clickFigures;
using vantik::test::decibels;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// A randomisation this small keeps the one sine (the seed is one whose draws give it no new voice).
constexpr std::uint32_t kGentleSeed = 12345u;
constexpr float kGentleAmount = 0.02f;

struct Recording {
    std::vector<float> left;
    std::vector<int> changes;  // first sample of the block after each change
};

// Holds middle C from the start and runs `changes[k]` between blocks at 0.5 s, 1.0 s, 1.5 s ...
Recording holdThrough(VantikAudioProcessor& p, const std::vector<std::function<void()>>& changes)
{
    p.setRateAndBufferSizeDetails(kRate, kBlock);
    p.prepareToPlay(kRate, kBlock);
    const int blocks = (int) ((0.5 * (double) changes.size() + 0.5) * kRate) / kBlock;
    Recording r;
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    size_t next = 0;
    for (int b = 0; b < blocks; ++b) {
        const int start = b * kBlock;
        if (next < changes.size() && start >= (int) ((0.5 * (double) (next + 1)) * kRate)) {
            changes[next++]();
            r.changes.push_back(start);
        }
        p.processBlock(buffer, midi);
        r.left.insert(r.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
    }
    return r;
}

TEST(PatchChangeClick, HeldToneThroughARandomisationAnUndoAndAProgramChange)
{
    {
        vantik::Patch check = heldSine(0);
        std::uint32_t seed = kGentleSeed;
        vantik::mutatePatch(check, vantik::RandomizeScope::Oscillators, kGentleAmount, seed);
        ASSERT_EQ(check.osc[0].type, vantik::OscType::Analog);
        ASSERT_EQ(check.osc[0].shape, vantik::AnalogShape::Sine);
        for (int n = 1; n < vantik::kOscCount; ++n)
            ASSERT_EQ(check.osc[n].enabled, 0) << n;
    }
    for (int quality : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "quality " << quality);
        VantikAudioProcessor p;
        p.applyPatch(heldSine(quality));
        p.randomState = kGentleSeed;
        const auto r = holdThrough(p, {
                                          [&] { p.mutateWithUndo(vantik::RandomizeScope::Oscillators, kGentleAmount); },
                                          [&] { ASSERT_TRUE(p.undoPatch()); },
                                          [&] { p.setCurrentProgram(1); },
                                      });
        ASSERT_EQ(r.changes.size(), 3u);
        const float* x = r.left.data();
        const int n = (int) r.left.size();
        const auto highPass = vantik::test::highPassed(x, n, kRate);
        const int steadyFrom = (int) (0.25 * kRate);
        const auto steady = clickFigures(x, highPass, steadyFrom, r.changes[0]);
        const float toneLevel = vantik::test::peakOf(x, steadyFrom, r.changes[0]);
        ASSERT_GT(toneLevel, 0.05f);

        struct Case {
            const char* what;
            int from, to;
        };
        // The randomisation and the undo keep the sine, so their windows run through the fade-in; the program
        // change brings another sound, whose own content starts with its fade-in.
        const int window = (int) (0.03 * kRate);
        const Case cases[] = {
            {"randomise", r.changes[0] - 1, r.changes[0] + window},
            {"undo", r.changes[1] - 1, r.changes[1] + window},
            {"program change", r.changes[2] - 1, vantik::test::fadeInStart(x, n, r.changes[2])},
        };
        for (const auto& c : cases) {
            const auto atChange = clickFigures(x, highPass, c.from, c.to);
            EXPECT_LE(atChange.largestStep, 1.5f * steady.largestStep)
                << c.what << ": step " << atChange.largestStep << " against " << steady.largestStep << " steady";
            EXPECT_LE(decibels(atChange.highPassedPeak / toneLevel), -40.0)
                << c.what << ": above 3 kHz " << decibels(atChange.highPassedPeak / toneLevel)
                << " dB against the tone (steady " << decibels(steady.highPassedPeak / toneLevel) << " dB)";
        }
    }
}
}  // namespace
