#include "tests/integration/HostFixture.h"

#include "patch/ParamSpec.h"

#include <cmath>
#include <string>

namespace {
namespace th = vantik::testing_host;
namespace vh = vantik::host;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kHoldSeconds = 1.0;
constexpr double kMinimumTailSeconds = 8.0;
constexpr float kSilence = 1e-6f;  // -120 dBFS

// The tail as a VST3 host reads it: in samples at the processing rate, once the plug-in is set up.
double reportedTail(juce::AudioPluginInstance& p)
{
    p.setRateAndBufferSizeDetails(kRate, kBlock);
    p.prepareToPlay(kRate, kBlock);
    const double tail = p.getTailLengthSeconds();
    p.releaseResources();
    return tail;
}

// Seconds after the release at which the output last rose above the tail's silence level; -1 if never.
double lastAudibleAfterRelease(const juce::AudioBuffer<float>& audio)
{
    const int release = (int) std::lround(kHoldSeconds * kRate);
    int last = -1;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = release; i < audio.getNumSamples(); ++i)
            if (std::abs(audio.getSample(c, i)) > kSilence)
                last = std::max(last, i);
    return last < 0 ? -1.0 : (last - release) / kRate;
}

void setPlain(juce::AudioPluginInstance& p, const char* id, float value)
{
    const int row = vantik::findParamSpec(id);
    const auto& spec = vantik::getParamSpecs()[(size_t) row];
    th::setPlainValue(p, row, spec.min, spec.max, spec.skew, value);
    vh::pumpMessages(20);
}

// Init, the two programs that ring longest (1 and 12), an arpeggiator and a sequencer program: played loud,
// each is silent before the tail it reports has passed, also at the other qualities, block sizes, double
// precision and a mono output. The engine tests hear the rest of the list.
TEST(HostedTail, ProgramsFallSilentBeforeTheTailTheyReport)
{
    struct Case {
        int program;
        int quality;  // -1: the program's own
        int block;
        bool doublePrecision;
        bool mono;
    };
    const Case cases[] = {
        {0, -1, 512, false, false},  {1, -1, 512, false, false},  {12, -1, 512, false, false},
        {51, -1, 512, false, false}, {93, -1, 512, false, false}, {51, 0, 64, true, true},
        {93, 2, 4096, false, true},  {51, 2, 4096, true, false},
    };
    const auto chord = vh::notesToSequence({{36, 0.0, kHoldSeconds, 127},
                                            {48, 0.0, kHoldSeconds, 127},
                                            {55, 0.0, kHoldSeconds, 127},
                                            {64, 0.0, kHoldSeconds, 127}});
    for (const Case& c : cases) {
        auto plugin = th::load(kRate, c.block);
        ASSERT_NE(plugin.instance, nullptr);
        auto& p = *plugin.instance;
        if (c.mono) {
            auto layout = p.getBusesLayout();
            layout.outputBuses.getReference(0) = juce::AudioChannelSet::mono();
            ASSERT_TRUE(p.setBusesLayout(layout));
        }
        p.setCurrentProgram(c.program);
        vh::pumpMessages(20);
        if (c.quality >= 0)
            setPlain(p, "quality", (float) c.quality);
        const double tail = reportedTail(p);
        EXPECT_GE(tail, kMinimumTailSeconds) << c.program;

        vh::RenderOptions o;
        o.blockSize = c.block;
        o.doublePrecision = c.doublePrecision;
        o.seconds = kHoldSeconds + tail + 0.5;
        const auto audio = vh::render(p, chord, o);
        const auto what = "program " + std::to_string(c.program) + " quality " + std::to_string(c.quality) + " block "
                          + std::to_string(c.block) + (c.doublePrecision ? " double" : " float")
                          + (c.mono ? " mono" : " stereo") + ", tail " + std::to_string(tail) + " s";
        EXPECT_GT(audio.getMagnitude(0, audio.getNumSamples()), 0.01f) << what;
        EXPECT_LT(lastAudibleAfterRelease(audio), tail) << what;
    }
}

// A host asking again after a program change or an edit hears the new tail.
TEST(HostedTail, TheReportedTailFollowsProgramsAndEdits)
{
    auto plugin = th::load(kRate, kBlock);
    ASSERT_NE(plugin.instance, nullptr);
    auto& p = *plugin.instance;
    EXPECT_DOUBLE_EQ(reportedTail(p), kMinimumTailSeconds);
    p.setCurrentProgram(12);
    vh::pumpMessages(20);
    EXPECT_GT(reportedTail(p), 40.0);
    p.setCurrentProgram(0);
    vh::pumpMessages(20);
    EXPECT_DOUBLE_EQ(reportedTail(p), kMinimumTailSeconds);

    setPlain(p, "env1.r", 12.0f);
    EXPECT_GT(reportedTail(p), 130.0);
}
}  // namespace
