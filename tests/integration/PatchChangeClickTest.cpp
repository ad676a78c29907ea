// A held tone through whole-patch changes made the way a host makes them: a program change and a state restore.

#include "tests/integration/StateChunk.h"

#include "patch/PatchText.h"
#include "tests/support/ClickMeasure.h"

#include <functional>
#include <vector>

namespace {
namespace th = vantik::testing_host;
using vantik::test::clickFigures;
using vantik::test::decibels;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// The plug-in's chunk for one sine oscillator at level 0.5 and nothing else that sounds, as program 5.
juce::MemoryBlock heldSineChunk(int quality)
{
    vantik::Patch p = vantik::makeInitPatch();
    for (auto& osc : p.osc)
        osc.enabled = 0;
    p.osc[0].enabled = 1;
    p.osc[0].type = vantik::OscType::Analog;
    p.osc[0].shape = vantik::AnalogShape::Sine;
    p.osc[0].level = 0.5f;
    p.global.quality = quality;
    juce::XmlElement element("VANTIK2");
    element.setAttribute("version", 3);
    element.setAttribute("patch", th::fromStd(vantik::patchToText(p)));
    element.setAttribute("program", 5);
    return th::chunkOf(element);
}

TEST(HostedPatchChanges, HeldToneThroughAStateRestoreAndAProgramChange)
{
    for (int quality : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "quality " << quality);
        auto plugin = th::load(kRate, kBlock);
        ASSERT_NE(plugin.instance, nullptr);
        auto& p = *plugin.instance;
        const auto chunk = heldSineChunk(quality);
        th::restorePluginChunk(p, chunk);

        // Middle C held from the start; the same sound restored at 0.5 s, program 1 selected at 1.0 s.
        const std::vector<std::function<void()>> changes = {
            [&] { th::restorePluginChunk(p, chunk, 1); },
            [&] { p.setCurrentProgram(1); },
        };
        p.setRateAndBufferSizeDetails(kRate, kBlock);
        p.prepareToPlay(kRate, kBlock);
        juce::AudioBuffer<float> buffer(std::max(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), kBlock);
        juce::MidiBuffer midi;
        std::vector<float> left;
        std::vector<int> changedAt;
        const int blocks = (int) (1.5 * kRate) / kBlock;
        for (int b = 0; b < blocks; ++b) {
            const int start = b * kBlock;
            if (changedAt.size() < changes.size() && start >= (int) (0.5 * (double) (changedAt.size() + 1) * kRate)) {
                changes[changedAt.size()]();
                changedAt.push_back(start);
            }
            buffer.clear();
            midi.clear();
            if (b == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
            p.processBlock(buffer, midi);
            left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
        }
        p.releaseResources();
        ASSERT_EQ(changedAt.size(), 2u);
        ASSERT_EQ(p.getCurrentProgram(), 1);

        const float* x = left.data();
        const int n = (int) left.size();
        const auto highPass = vantik::test::highPassed(x, n, kRate);
        const int steadyFrom = (int) (0.25 * kRate);
        const auto steady = clickFigures(x, highPass, steadyFrom, changedAt[0]);
        const float toneLevel = vantik::test::peakOf(x, steadyFrom, changedAt[0]);
        ASSERT_GT(toneLevel, 0.05f);

        struct Case {
            const char* what;
            int from, to;
        };
        // The restore keeps the sine, so its window runs through the fade-in; the program brings another sound,
        // whose own content starts with its fade-in.
        const Case cases[] = {
            {"state restore", changedAt[0] - 1, changedAt[0] + (int) (0.03 * kRate)},
            {"program change", changedAt[1] - 1, vantik::test::fadeInStart(x, n, changedAt[1])},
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
