/*
 * Renders the built plug-in through the host library and checks its sound: a chord starts on time
 * and dies away, single and double precision agree to within a millionth, odd block sizes and
 * sample rates give finite, audible output, bypass passes the input delayed by the latency
 * reported for each quality, and a note in the middle of one long double-precision block starts on
 * its own sample. The helpers take the peak of a sample range over every channel, check that each
 * sample is finite, set the quality parameter from its plain value and build a three-note chord.
 */
#include "tests/integration/HostFixture.h"

#include "patch/ParamSpec.h"

#include <cmath>

namespace {
namespace th = vantik::testing_host;
namespace vh = vantik::host;

// The range is clamped to the buffer, so a window past its end, as up to sr * 5 on a 5-second
// render, reads only what exists; an empty range gives 0.
float peakOf(const juce::AudioBuffer<float>& audio, int from, int to)
{
    float peak = 0.0f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = std::max(0, from); i < std::min(to, audio.getNumSamples()); ++i)
            peak = std::max(peak, std::abs(audio.getSample(c, i)));
    return peak;
}

// Stops at the first NaN or infinity in any channel.
bool allFinite(const juce::AudioBuffer<float>& audio)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (!std::isfinite(audio.getSample(c, i)))
                return false;
    return true;
}

// The spec's min, max and skew turn the plain quality into the parameter's 0 to 1 value.
void setQuality(juce::AudioPluginInstance& p, float quality)
{
    const int row = vantik::findParamSpec("quality");
    const auto& spec = vantik::getParamSpecs()[(size_t) row];
    th::setPlainValue(p, row, spec.min, spec.max, spec.skew, quality);
    vh::pumpMessages(20);
}

// Notes 48, 55 and 64 at velocity 110, all starting together and lasting the same time.
juce::MidiMessageSequence chord(double start, double length)
{
    return vh::notesToSequence({{48, start, length, 110}, {55, start, length, 110}, {64, start, length, 110}});
}

TEST(HostedAudio, NotesSoundAndStop)
{
    auto plugin = th::load();
    ASSERT_NE(plugin.instance, nullptr);
    vh::RenderOptions o;
    o.seconds = 5.0;
    const auto audio = vh::render(*plugin.instance, chord(0.1, 0.5), o);
    ASSERT_TRUE(allFinite(audio));
    // Matches the rate load() uses by default. The windows: samples 0 to 2400 lie before the chord
    // at 0.1 s, 9600 to 24000 while it is held, 216000 to 240000 in the last half second.
    const int sr = 48000;
    EXPECT_EQ(peakOf(audio, 0, sr / 20), 0.0f) << "silent before the first note";
    const float held = peakOf(audio, sr / 5, sr / 2);
    EXPECT_GT(held, 0.01f) << "the chord sounds";
    EXPECT_LT(held, 1.0f);
    EXPECT_LT(peakOf(audio, sr * 9 / 2, sr * 5), held * 0.01f) << "the chord has ended";
}

TEST(HostedAudio, SingleAndDoublePrecisionGiveTheSameSound)
{
    vh::RenderOptions o;
    o.seconds = 1.0;
    // Each precision renders on its own freshly loaded instance, so both start from the same
    // state.
    auto a = th::load();
    auto b = th::load();
    ASSERT_NE(a.instance, nullptr);
    ASSERT_NE(b.instance, nullptr);
    const auto single = vh::render(*a.instance, chord(0.0, 0.6), o);
    o.doublePrecision = true;
    const auto dbl = vh::render(*b.instance, chord(0.0, 0.6), o);
    ASSERT_EQ(single.getNumSamples(), dbl.getNumSamples());
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < single.getNumSamples(); ++i)
            worst = std::max(worst, std::abs(single.getSample(c, i) - dbl.getSample(c, i)));
    EXPECT_LT(worst, 1e-6f);
    EXPECT_GT(peakOf(single, 0, single.getNumSamples()), 0.01f);
}

TEST(HostedAudio, AnyBlockSizeAndSampleRateRendersFiniteSound)
{
    struct Case {
        double rate;
        int block;
    };
    // Block sizes of 1 and 17 samples and blocks of 8192 at rates from 44.1 to 192 kHz.
    const Case cases[] = {{48000.0, 1},    {48000.0, 17},   {44100.0, 512},
                          {96000.0, 8192}, {192000.0, 512}, {48000.0, 8192}};
    for (const auto& c : cases) {
        auto plugin = th::load(c.rate, c.block);
        ASSERT_NE(plugin.instance, nullptr);
        vh::RenderOptions o;
        o.sampleRate = c.rate;
        o.blockSize = c.block;
        // One-sample blocks render only a quarter second: 12000 calls at 48 kHz instead of 24000.
        o.seconds = c.block == 1 ? 0.25 : 0.5;
        const auto audio = vh::render(*plugin.instance, chord(0.0, 0.2), o);
        EXPECT_TRUE(allFinite(audio)) << c.rate << " / " << c.block;
        EXPECT_GT(peakOf(audio, 0, audio.getNumSamples()), 0.01f) << c.rate << " / " << c.block;
    }
}

TEST(HostedAudio, BypassDelaysTheInputByTheReportedLatency)
{
    struct Case {
        float quality;
        int latency;
    };
    // With latency 0 every output sample is expected to be exactly 0.
    const Case cases[] = {{1.0f, 46}, {2.0f, 69}, {0.0f, 0}};
    for (const auto& c : cases) {
        auto plugin = th::load();
        ASSERT_NE(plugin.instance, nullptr);
        auto& p = *plugin.instance;
        auto layout = p.getBusesLayout();
        layout.inputBuses.getReference(0) = juce::AudioChannelSet::stereo();
        ASSERT_TRUE(p.setBusesLayout(layout));
        setQuality(p, c.quality);
        // The host reads the latency when it activates the plug-in: one prepare lets it see the new one.
        p.prepareToPlay(48000.0, 512);
        p.releaseResources();

        // Two different signals, so a swapped or mixed channel shows: a sine on channel 0, and on
        // channel 1 steps of (i * 37) % 101 / 200 - 0.25, for i = 3 that is 10 / 200 - 0.25 =
        // -0.2.
        const int n = 2000;
        juce::AudioBuffer<float> input(2, n);
        for (int i = 0; i < n; ++i) {
            input.setSample(0, i, std::sin(0.01f * (float) i) * 0.5f);
            input.setSample(1, i, (float) ((i * 37) % 101) / 200.0f - 0.25f);
        }
        vh::RenderOptions o;
        o.bypassed = true;
        // Exactly n samples at the options' rate.
        o.seconds = (double) n / o.sampleRate;
        const auto out = vh::renderWithInput(p, input, {}, o);
        ASSERT_EQ(p.getLatencySamples(), c.latency);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i) {
                // For quality 1, samples 0 to 45 must be 0 and sample 46 must equal input sample
                // 0, bit for bit: bypass is a pure delay.
                const float expected =
                    c.latency == 0 ? 0.0f : (i < c.latency ? 0.0f : input.getSample(ch, i - c.latency));
                ASSERT_EQ(out.getSample(ch, i), expected)
                    << "quality " << c.quality << " channel " << ch << " sample " << i;
            }
    }
}

TEST(HostedAudio, ALongDoubleBlockPlaysItsNoteOnTime)
{
    auto plugin = th::load(48000.0, 20000);
    ASSERT_NE(plugin.instance, nullptr);
    setQuality(*plugin.instance, 0.0f);  // no decimator latency, so the note starts exactly on its sample
    vh::RenderOptions o;
    o.blockSize = 20000;
    o.doublePrecision = true;
    o.seconds = 20000.0 / 48000.0;
    juce::MidiMessageSequence seq;
    // Sample 10000, the middle of the single 20000-sample block.
    seq.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 120), 10000.0 / 48000.0);
    const auto audio = vh::render(*plugin.instance, seq, o);
    // Silent up to the note's sample, sounding within 200 samples after it, and audible over the
    // rest.
    EXPECT_EQ(peakOf(audio, 0, 10000), 0.0f);
    EXPECT_GT(peakOf(audio, 10000, 10200), 0.0f);
    EXPECT_GT(peakOf(audio, 10000, 20000), 0.01f);
}
}  // namespace
