/*
 * Loads the plug-in through the test host fixture and checks what a host sees before any audio
 * runs. It covers the description, the buses and MIDI flags, the parameter list against the spec
 * table and the Init patch, the latency each quality setting reports after prepare, and the marker
 * file written on load. Each test calls th::load for its own instance, so no plug-in state passes
 * between tests. The marker file on disk is the only thing shared.
 */
#include "tests/integration/HostFixture.h"

#include "patch/ParamSpec.h"

namespace {
namespace th = vantik::testing_host;

TEST(HostedPlugin, IdentityAndBuses)
{
    auto plugin = th::load();
    ASSERT_NE(plugin.instance, nullptr);
    const auto& d = plugin.description;
    EXPECT_EQ(d.name, "VANTIK 2");
    EXPECT_EQ(d.manufacturerName, "Vantik Revevedodid");
    EXPECT_EQ(d.version, "1.0.0");
    EXPECT_EQ(d.category, "Instrument|Synth");
    EXPECT_TRUE(d.isInstrument);
    EXPECT_EQ(d.pluginFormatName, "VST3");

    auto& p = *plugin.instance;
    // There is exactly one input bus, and it must start disabled, so by default only the stereo
    // output is active.
    ASSERT_EQ(p.getBusCount(false), 1);
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(p.getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(p.getBus(false, 0)->isEnabled());
    ASSERT_EQ(p.getBusCount(true), 1);
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
    EXPECT_FALSE(p.getBus(true, 0)->isEnabled());
    EXPECT_TRUE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    // The tail length is what the host uses to keep processing after input stops; 8 seconds is
    // expected exactly.
    EXPECT_DOUBLE_EQ(p.getTailLengthSeconds(), 8.0);
    EXPECT_TRUE(p.supportsDoublePrecisionProcessing());

    // Mono output is accepted; more than two channels are refused.
    auto layout = p.getBusesLayout();
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::mono();
    // Only the output bus is changed; the disabled input stays as getBusesLayout returned it.
    EXPECT_TRUE(p.checkBusesLayoutSupported(layout));
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE(p.checkBusesLayoutSupported(layout));
}

TEST(HostedPlugin, ParametersInTableOrderWithNamesRangesAndDefaults)
{
    auto plugin = th::load();
    ASSERT_NE(plugin.instance, nullptr);
    auto& p = *plugin.instance;
    const auto& params = p.getParameters();
    const auto& specs = vantik::getParamSpecs();
    // The framework adds bypass, program and the MIDI-mapping parameters after ours.
    ASSERT_GE(params.size(), 679);
    const vantik::Patch init = vantik::makeInitPatch();
    // Host parameter i must be spec row i, because hosts store automation by index.
    for (int i = 0; i < 679; ++i) {
        const auto& s = specs[(size_t) i];
        auto* param = params[i];
        // The host knows parameters by number; the order and the names are what it shows.
        EXPECT_EQ(param->getName(100), juce::String(s.name)) << i;
        EXPECT_TRUE(param->isAutomatable()) << s.id;
        // Range ends and the default come back through the plug-in's own value text.
        EXPECT_NEAR(param->getText(0.0f, 32).getFloatValue(), s.min, 1e-3f) << s.id;
        // The tolerance grows with the size of max. A max of 20000 allows 20 of rounding in the
        // printed text, while a max below 1 keeps 0.001.
        EXPECT_NEAR(param->getText(1.0f, 32).getFloatValue(), s.max, 1e-3f * std::max(1.0f, std::abs(s.max))) << s.id;
        const juce::NormalisableRange<float> range(s.min, s.max, 0.0f, s.skew);
        // The expected default is the Init value read from this row, normalised with the row's own
        // skew. For a linear row from 0 to 10 with an Init value of 2.5, convertTo0to1 gives 0.25.
        EXPECT_NEAR(param->getDefaultValue(), range.convertTo0to1(vantik::readParamValue(init, s)), 1e-5f) << s.id;
    }
    EXPECT_EQ(params[9]->getName(100), "Osc 1 Level");
    EXPECT_EQ(params[575]->getName(100), "Osc 32 FM Grit");

    // 49 groups of our own, in order of first appearance.
    const auto groups = p.getParameterTree().getSubgroups(false);
    // getSubgroups(false) lists top-level groups only. Groups the framework adds may follow the 49
    // checked here.
    ASSERT_GE(groups.size(), 49);
    EXPECT_EQ(groups[0]->getName(), "Osc 1");
    EXPECT_EQ(groups[32]->getName(), "Unison");
    EXPECT_EQ(groups[33]->getName(), "Amp Env");
    EXPECT_EQ(groups[48]->getName(), "Arp");
}

TEST(HostedPlugin, LatencyFollowsQualityAtPrepare)
{
    struct Case {
        float quality;
        int latency;
    };
    // Plain quality values paired with the latency in samples expected at 48 kHz; quality 0 adds
    // no latency.
    const Case cases[] = {{0.0f, 0}, {1.0f, 46}, {2.0f, 69}};
    const int qualityRow = vantik::findParamSpec("quality");
    ASSERT_GE(qualityRow, 0);
    const auto& spec = vantik::getParamSpecs()[(size_t) qualityRow];
    for (const auto& c : cases) {
        auto plugin = th::load();
        ASSERT_NE(plugin.instance, nullptr);
        auto& p = *plugin.instance;
        // setPlainValue takes the row's range and skew, so the cases can list plain quality values
        // instead of normalised ones.
        th::setPlainValue(p, qualityRow, spec.min, spec.max, spec.skew, c.quality);
        // Lets the parameter change be delivered before prepareToPlay reads it.
        vantik::host::pumpMessages(20);
        p.prepareToPlay(48000.0, 512);
        p.releaseResources();
        // A second prepare after a release must report the same latency, so the value has to come
        // from the current quality and not from state left by the first prepare.
        p.prepareToPlay(48000.0, 512);
        EXPECT_EQ(p.getLatencySamples(), c.latency) << "quality " << c.quality;
        p.releaseResources();
    }
}

TEST(HostedPlugin, MarkerFileWrittenWithItsExactBytes)
{
    const auto marker = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                            .getChildFile("Vantik Revevedodid/VANTIK 2/plugin.txt");
    // The marker path must lie in the integration test's own data directory before anything is
    // deleted.
    ASSERT_TRUE(marker.getFullPathName().contains("vantik-integration"));
    marker.deleteFile();
    {
        auto plugin = th::load();
        ASSERT_NE(plugin.instance, nullptr);
    }
    juce::MemoryBlock bytes;
    ASSERT_TRUE(marker.loadFileAsData(bytes));
    ASSERT_EQ(bytes.getSize(), 10u);
    // The file holds exactly the plug-in's name followed by CR LF, ten bytes in all.
    EXPECT_EQ(std::memcmp(bytes.getData(), "VANTIK 2\r\n", 10), 0);
    const auto written = marker.getLastModificationTime();
    {
        auto again = th::load();
    }
    // Loading again while the marker exists must not rewrite it, so its modification time stays as
    // it was.
    EXPECT_EQ(marker.getLastModificationTime(), written);
}
}  // namespace
