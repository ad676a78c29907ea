// The three-band equaliser settings as a host meets them: set while a sound plays, saved with the session and
// restored into a new instance, the sound comes back as it was heard before the save.

#include "tests/integration/HostedRender.h"

#include "tests/support/ClickMeasure.h"

namespace {
namespace th = vantik::testing_host;
namespace vh = vantik::host;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kLength = (int) (0.3 * kRate);

// A1 and A3 on a saw: something for each band to act on, and nothing random.
th::RenderedStereo play(juce::AudioPluginInstance& p)
{
    using M = juce::MidiMessage;
    return th::renderTimed(p, kRate, kBlock, kLength,
                           {{0, M::noteOn(1, 33, (juce::uint8) 100)}, {0, M::noteOn(1, 57, (juce::uint8) 100)}});
}

// The largest difference between two renders against the first one's peak, in dB.
double differenceDb(const th::RenderedStereo& a, const th::RenderedStereo& b)
{
    float peak = 0.0f, difference = 0.0f;
    for (size_t i = 0; i < a.left.size(); ++i) {
        peak = std::max({peak, std::abs(a.left[i]), std::abs(a.right[i])});
        difference = std::max({difference, std::abs(a.left[i] - b.left[i]), std::abs(a.right[i] - b.right[i])});
    }
    return vantik::test::decibels(difference / std::max(peak, 1e-9f));
}

TEST(HostedThreeBandState, EachBandSoundsTheSameAfterASaveAndRestore)
{
    struct Case {
        const char* gain;
        float decibels;
        const char* frequency;
        float hertz;
    };
    const Case cases[] = {
        {"eq.low", 12.0f, "eq.lowF", 55.0f},
        {"eq.mid", -9.0f, "eq.midF", 2000.0f},
        {"eq.high", 12.0f, "eq.highF", 9000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        auto first = th::load(kRate, kBlock);
        ASSERT_NE(first.instance, nullptr);
        th::restorePluginChunk(*first.instance, th::singleOscillatorChunk(vantik::AnalogShape::Saw, 0.5f));
        th::setPlainById(*first.instance, c.gain, c.decibels);
        th::setPlainById(*first.instance, c.frequency, c.hertz);
        vh::pumpMessages(20);
        const auto heard = play(*first.instance);
        const juce::MemoryBlock saved = th::pluginChunk(*first.instance);
        ASSERT_NE(th::savedPatchText(*first.instance).find(std::string(c.gain) + " "), std::string::npos);

        auto second = th::load(kRate, kBlock);
        ASSERT_NE(second.instance, nullptr);
        th::restorePluginChunk(*second.instance, saved);
        const auto restored = play(*second.instance);
        EXPECT_LE(differenceDb(heard, restored), -90.0) << "the restored sound against the one saved";
        EXPECT_EQ(th::chunkDifference(th::pluginChunk(*second.instance), saved), "") << "what was saved comes back";
    }
}
}  // namespace
