// Bypass with notes held, through VST3 hosting: the instrument has no input, so after the latency the output is
// silence, whatever the host's buffers held before; with an input bus enabled the input comes through delayed by
// the latency.

#include "tests/integration/HostFixture.h"

#include <cmath>

namespace {
namespace th = vantik::testing_host;
namespace vh = vantik::host;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kPlayedBlocks = 20;
constexpr int kBypassedBlocks = 30;

struct Layout {
    const char* what;
    juce::AudioChannelSet output, input;
};

float inputSample(int channel, int i)
{
    return channel == 0 ? std::sin(0.01f * (float) i) * 0.5f : (float) ((i * 37) % 101) / 200.0f - 0.25f;
}

// Plays a chord for kPlayedBlocks, then bypasses with the chord still held; returns every output channel of the
// bypassed blocks. The input channels carry inputSample all along.
template <typename Sample>
std::vector<std::vector<float>> bypassWithChordHeld(juce::AudioPluginInstance& p)
{
    const int channels = std::max(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::AudioBuffer<Sample> buffer(channels, kBlock);
    std::vector<std::vector<float>> out((size_t) p.getTotalNumOutputChannels());
    juce::MidiBuffer midi;
    for (int b = 0; b < kPlayedBlocks + kBypassedBlocks; ++b) {
        if (b == kPlayedBlocks)
            p.getBypassParameter()->setValueNotifyingHost(1.0f);
        midi.clear();
        if (b == 0)
            for (int note : {48, 55, 64})
                midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 110), 0);
        // The host hands over its buffer as it is: the input channels filled, the others as they were left.
        for (int c = 0; c < p.getTotalNumInputChannels(); ++c)
            for (int i = 0; i < kBlock; ++i)
                buffer.setSample(c, i, (Sample) inputSample(c, (b - kPlayedBlocks) * kBlock + i));
        p.processBlock(buffer, midi);
        if (b >= kPlayedBlocks)
            for (size_t c = 0; c < out.size(); ++c)
                for (int i = 0; i < kBlock; ++i)
                    out[c].push_back((float) buffer.getSample((int) c, i));
    }
    return out;
}

TEST(HostedBypass, SilenceWithoutInputAndTheDelayedInputWithIt)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();
    const auto none = juce::AudioChannelSet::disabled();
    const Layout layouts[] = {
        {"stereo output", stereo, none},
        {"mono output", mono, none},
        {"stereo output and input", stereo, stereo},
        {"mono output and input", mono, mono},
    };
    for (const auto& layout : layouts)
        for (bool doublePrecision : {false, true}) {
            SCOPED_TRACE(testing::Message() << layout.what << (doublePrecision ? " in double" : " in float"));
            auto plugin = th::load(kRate, kBlock);
            ASSERT_NE(plugin.instance, nullptr);
            auto& p = *plugin.instance;
            auto buses = p.getBusesLayout();
            buses.outputBuses.getReference(0) = layout.output;
            buses.inputBuses.getReference(0) = layout.input;
            ASSERT_TRUE(p.setBusesLayout(buses));
            p.setProcessingPrecision(doublePrecision ? juce::AudioProcessor::doublePrecision
                                                     : juce::AudioProcessor::singlePrecision);
            // The Init patch renders at 2x; the host reads the latency when it activates the plug-in.
            p.prepareToPlay(kRate, kBlock);
            p.releaseResources();
            p.setRateAndBufferSizeDetails(kRate, kBlock);
            p.prepareToPlay(kRate, kBlock);
            const int latency = p.getLatencySamples();
            ASSERT_EQ(latency, 46);

            const auto out = doublePrecision ? bypassWithChordHeld<double>(p) : bypassWithChordHeld<float>(p);
            p.releaseResources();
            ASSERT_EQ(out.size(), (size_t) layout.output.size());
            const int inputs = layout.input.size();
            for (size_t c = 0; c < out.size(); ++c) {
                int wrong = 0;
                double energy = 0.0;
                for (int i = latency; i < (int) out[c].size(); ++i) {
                    const float expected = (int) c < inputs ? inputSample((int) c, i - latency) : 0.0f;
                    energy += (double) out[c][(size_t) i] * out[c][(size_t) i];
                    if (out[c][(size_t) i] != expected && wrong++ < 3)
                        ADD_FAILURE() << "channel " << c << ", sample " << i << " of bypass: " << out[c][(size_t) i]
                                      << " where " << expected << " was expected";
                }
                EXPECT_EQ(wrong, 0) << "channel " << c << ": RMS "
                                    << std::sqrt(energy / (double) (out[c].size() - (size_t) latency));
            }
        }
}
}  // namespace
