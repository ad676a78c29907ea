// Bypass through VST3 hosting. With notes held, the instrument fades out, and then the output is silence without an
// input bus, whatever the host's buffers held before; with an input bus enabled the input comes through delayed by
// the latency. Each bypass starts with an empty line, and the delayed input fades out when the bypass ends.

#include "tests/integration/StateChunk.h"

#include "tests/plugin/HeldTone.h"
#include "tests/support/ClickMeasure.h"
#include "tests/support/HeldToneThroughChanges.h"

#include <cmath>
#include <numbers>

namespace {
namespace th = vantik::testing_host;
namespace vh = vantik::host;

// Rate of every run. inputSine divides by a literal 48000 rather than by this, so changing only
// kRate would move its pitch off 440 Hz.
constexpr double kRate = 48000.0;
// The fade length in samples, 5 ms at 48 kHz. It bounds both the chord's fade-out after the bypass
// engages and the delayed input's fade-out after the bypass ends.
constexpr int kFadeLength = 240;
constexpr int kBlock = 512;
// 20 blocks of 512 (10240 samples) of the chord before the bypass, then 30 bypassed blocks (15360
// samples) that are collected and checked.
constexpr int kPlayedBlocks = 20;
constexpr int kBypassedBlocks = 30;

// A `disabled()` input set means no input bus, so the bypassed output is expected to be silence on
// every channel.
struct Layout {
    const char* what;
    juce::AudioChannelSet output, input;
};

// A deterministic per-channel signal, so the check can recompute the exact expected sample.
// Channel 0 is a slow sine of amplitude 0.5. Other channels step through (i * 37) % 101 scaled to
// -0.25..0.25 for non-negative i. Indices are counted from the first bypassed sample, so the
// played blocks feed negative i.
float inputSample(int channel, int i)
{
    return channel == 0 ? std::sin(0.01f * (float) i) * 0.5f : (float) ((i * 37) % 101) / 200.0f - 0.25f;
}

// Plays a chord for kPlayedBlocks, then bypasses with the chord still held; returns every output channel of the
// bypassed blocks. The input channels carry inputSample all along.
template <typename Sample>
std::vector<std::vector<float>> bypassWithChordHeld(juce::AudioPluginInstance& p)
{
    // One buffer shared by input and output, as a host processes in place, so it is as wide as the
    // larger bus.
    const int channels = std::max(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::AudioBuffer<Sample> buffer(channels, kBlock);
    std::vector<std::vector<float>> out((size_t) p.getTotalNumOutputChannels());
    juce::MidiBuffer midi;
    for (int b = 0; b < kPlayedBlocks + kBypassedBlocks; ++b) {
        // Set just before the first collected block, so out[c][0] is the first sample of the
        // bypass.
        if (b == kPlayedBlocks)
            p.getBypassParameter()->setValueNotifyingHost(1.0f);
        // The chord goes in only at block 0 and no note-off ever follows, so it is still held when
        // the bypass engages.
        midi.clear();
        if (b == 0)
            for (int note : {48, 55, 64})
                midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 110), 0);
        // The host hands over its buffer as it is: the input channels filled, the others as they were left.
        for (int c = 0; c < p.getTotalNumInputChannels(); ++c)
            for (int i = 0; i < kBlock; ++i)
                buffer.setSample(c, i, (Sample) inputSample(c, (b - kPlayedBlocks) * kBlock + i));
        p.processBlock(buffer, midi);
        // Only bypassed blocks are kept: 15360 samples per output channel.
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
    // The first two layouts have no input bus and must go silent. The last two must pass their
    // input through.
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
            // The Init patch renders at 2x.
            th::activate(p, layout.output, layout.input, doublePrecision, kRate, kBlock);
            const int latency = p.getLatencySamples();
            // Holds only because the freshly loaded Init patch renders at 2x. Another default
            // patch would change this figure.
            ASSERT_EQ(latency, 46);

            const auto out = doublePrecision ? bypassWithChordHeld<double>(p) : bypassWithChordHeld<float>(p);
            p.releaseResources();
            ASSERT_EQ(out.size(), (size_t) layout.output.size());
            const int inputs = layout.input.size();
            // Once the chord has faded out.
            const int crossed = std::max(latency, kFadeLength);
            for (size_t c = 0; c < out.size(); ++c) {
                int wrong = 0;
                double energy = 0.0;
                for (int i = crossed; i < (int) out[c].size(); ++i) {
                    // Exact comparison. In double runs the input was a float widened to double, so
                    // narrowing back must give the same value. At i = 240 the expected value is
                    // inputSample(c, 194).
                    const float expected = (int) c < inputs ? inputSample((int) c, i - latency) : 0.0f;
                    energy += (double) out[c][(size_t) i] * out[c][(size_t) i];
                    // Counts every mismatch but reports only the first three, so a broken channel
                    // does not flood the log.
                    if (out[c][(size_t) i] != expected && wrong++ < 3)
                        ADD_FAILURE() << "channel " << c << ", sample " << i << " of bypass: " << out[c][(size_t) i]
                                      << " where " << expected << " was expected";
                }
                // The RMS over the 15120 checked samples is reported to show how far off a failing
                // channel is.
                EXPECT_EQ(wrong, 0) << "channel " << c << ": RMS "
                                    << std::sqrt(energy / (double) (out[c].size() - (size_t) crossed));
            }
        }
}

// A sine on the input, bypassed twice with nothing played. Returns every output channel; events fall on multiples
// of the largest block, so every block size sees them at the same samples.
constexpr int kUnit = 4096;
// Bypass 0 spans samples 8192 to 16384 and bypass 1 spans 24576 to 32768, with 8192 samples of
// plain processing between them.
constexpr int kEngage[] = {2 * kUnit, 6 * kUnit};
constexpr int kRelease[] = {4 * kUnit, 8 * kUnit};
constexpr int kEnd = 10 * kUnit;

// A 440 Hz sine of amplitude 0.3 on the absolute sample index. Each channel is offset by its index
// in radians so that channels differ.
float inputSine(int channel, int i)
{
    return 0.3f * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f * (float) i / 48000.0f + (float) channel);
}

template <typename Sample>
std::vector<std::vector<float>> bypassTwiceWithInput(juce::AudioPluginInstance& p, int block)
{
    const int channels = std::max(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::AudioBuffer<Sample> buffer(channels, block);
    std::vector<std::vector<float>> out((size_t) p.getTotalNumOutputChannels());
    juce::MidiBuffer midi;
    for (int start = 0; start < kEnd; start += block) {
        // The bypass flips between blocks, at block starts that are multiples of 4096. Blocks of
        // 64, 512 and 4096 therefore all meet it at the same sample.
        for (int k = 0; k < 2; ++k) {
            if (start == kEngage[k])
                p.getBypassParameter()->setValueNotifyingHost(1.0f);
            if (start == kRelease[k])
                p.getBypassParameter()->setValueNotifyingHost(0.0f);
        }
        for (int c = 0; c < p.getTotalNumInputChannels(); ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample(c, i, (Sample) inputSine(c, start + i));
        midi.clear();
        p.processBlock(buffer, midi);
        for (size_t c = 0; c < out.size(); ++c)
            for (int i = 0; i < block; ++i)
                out[c].push_back((float) buffer.getSample((int) c, i));
    }
    return out;
}

TEST(HostedBypass, EachBypassStartsEmptyAndTheInputFadesOutAfterIt)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();
    // Only qualities with latency are run, because the checks need a delay line for the bypass to
    // fill.
    for (int quality : {1, 2})
        for (int block : {64, 512, 4096})
            for (bool doublePrecision : {false, true})
                for (const auto& layout : {stereo, mono}) {
                    SCOPED_TRACE(testing::Message()
                                 << "quality " << quality << ", blocks of " << block
                                 << (doublePrecision ? " in double, " : " in float, ") << layout.getDescription());
                    auto plugin = th::load(kRate, block);
                    ASSERT_NE(plugin.instance, nullptr);
                    auto& p = *plugin.instance;
                    // Restored before activate, so the latency of the chosen quality is in place
                    // when the host reads it.
                    th::restorePluginChunk(p, vantik::test::stateChunkOf(testing_tone::heldSine(quality)));
                    th::activate(p, layout, layout, doublePrecision, kRate, block);
                    const int latency = p.getLatencySamples();
                    ASSERT_EQ(latency, quality == 1 ? 46 : 69);

                    const auto out = doublePrecision ? bypassTwiceWithInput<double>(p, block)
                                                     : bypassTwiceWithInput<float>(p, block);
                    p.releaseResources();
                    for (size_t c = 0; c < out.size(); ++c) {
                        SCOPED_TRACE(testing::Message() << "channel " << c);
                        const float* x = out[c].data();
                        const auto highPass = vantik::test::highPassed(x, kEnd, kRate);
                        // The reference step: the largest sample-to-sample step of the settled
                        // delayed sine inside the first bypass, past its first latency samples.
                        const float steadyStep =
                            vantik::test::clickFigures(x, highPass, kEngage[0] + latency + 1, kRelease[0]).largestStep;
                        for (int k = 0; k < 2; ++k) {
                            SCOPED_TRACE(testing::Message() << "bypass " << k);
                            // The delay line must start empty at each engage. In bypass 1 this
                            // catches input left over from bypass 0.
                            EXPECT_EQ(vantik::test::peakOf(x, kEngage[k], kEngage[k] + latency), 0.0f)
                                << "the line gives out what an earlier bypass left in it";
                            int wrong = 0;
                            // From engage + latency until release, every sample must equal the
                            // input from latency samples earlier.
                            for (int i = kEngage[k] + latency; i < kRelease[k]; ++i)
                                wrong += x[i] != inputSine((int) c, i - latency);
                            EXPECT_EQ(wrong, 0) << "the input does not come through delayed by the latency";
                            // Window from one sample before the release through the fade plus 16
                            // samples, so it covers the whole fade-out.
                            const float release =
                                vantik::test::clickFigures(x, highPass, kRelease[k] - 1, kRelease[k] + kFadeLength + 16)
                                    .largestStep;
                            EXPECT_LE(release, 1.5f * steadyStep);
                            // Nothing is played, so once the fade has ended, a full unit of output
                            // must be exactly zero.
                            const int silentFrom = kRelease[k] + kFadeLength;
                            EXPECT_EQ(vantik::test::peakOf(x, silentFrom, kRelease[k] + kUnit), 0.0f)
                                << "the delayed input goes on after the bypass";
                        }
                    }
                }
}
}  // namespace
