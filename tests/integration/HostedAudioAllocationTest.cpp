// The audio call through VST3 hosting allocates nothing, the framework's wrapper around the processor included.
// This program replaces the C++ and the C allocation functions (tests/common/) and the bundle's own calls resolve
// to them, so the count covers the host's side, the wrapper and the processor. The blocks run on a thread of their
// own, as a host's audio thread, and carry what a host sends while playing: notes, the pitch wheel, controllers and
// a burst of parameter changes, in float and in double, played and bypassed.

#include "tests/integration/HostFixture.h"

#include "tests/common/AllocationCounter.h"

#include <thread>

namespace {
namespace th = vantik::testing_host;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kBlocks = 32;
constexpr int kParametersPerBurst = 40;
constexpr int kNudgedParameters = 600;  // of the plug-in's own, before the framework's

juce::MidiBuffer blockMidi(int b)
{
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 48 + b % 24, (juce::uint8) 100), 0);
    midi.addEvent(juce::MidiMessage::pitchWheel(1, 8192 + 300 * (b % 5)), kBlock / 4);
    for (int i = 0; i < kBlock; i += 8)
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 1 + i % 3, (i + b) % 128), i);
    midi.addEvent(juce::MidiMessage::noteOff(1, 48 + (b + 12) % 24), kBlock / 2);
    return midi;
}

// Nudges a run of the plug-in's own parameters, so the next block brings their changes from the host.
void nudgeParameters(juce::AudioPluginInstance& p, int b)
{
    const auto& params = p.getParameters();
    for (int i = 0; i < kParametersPerBurst; ++i) {
        auto* param = params[(b * kParametersPerBurst + i) % kNudgedParameters];
        const float v = param->getValue();
        param->setValueNotifyingHost(v > 0.5f ? v - 0.001f : v + 0.001f);
    }
}

// Plays the blocks; with `counting`, returns the allocations of the audio calls.
template <typename Sample>
int playBlocks(juce::AudioPluginInstance& p, bool bypassed, std::vector<juce::MidiBuffer>& midi, bool counting)
{
    juce::AudioBuffer<Sample> buffer(2, kBlock);
    int counted = 0;
    for (int b = 0; b < kBlocks; ++b) {
        if (b == kBlocks / 4)
            p.getBypassParameter()->setValueNotifyingHost(bypassed ? 1.0f : 0.0f);
        nudgeParameters(p, b);
        buffer.clear();
        const testing_alloc::Scope scope;
        p.processBlock(buffer, midi[(size_t) b]);
        if (counting)
            counted += scope.count();
    }
    return counted;
}

// The allocations of every audio call made on a new thread, after the same blocks once on this one: the host's
// side of the test keeps growing containers until it has seen the largest block, and is not under test.
template <typename Sample>
int allocationsOnAnAudioThread(juce::AudioPluginInstance& p, bool bypassed)
{
    std::vector<juce::MidiBuffer> midi;
    for (int b = 0; b < kBlocks; ++b)
        midi.push_back(blockMidi(b));
    playBlocks<Sample>(p, bypassed, midi, false);
    int counted = 0;
    std::thread audio([&] { counted = playBlocks<Sample>(p, bypassed, midi, true); });
    audio.join();
    return counted;
}

TEST(HostedAudioCall, AllocatesNothingWithNotesControllersAndParameterBursts)
{
    struct Case {
        const char* what;
        bool doublePrecision, bypassed;
    };
    const Case cases[] = {{"float", false, false},
                          {"double", true, false},
                          {"float, bypassed", false, true},
                          {"double, bypassed", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto plugin = th::load(kRate, kBlock);
        ASSERT_NE(plugin.instance, nullptr);
        auto& p = *plugin.instance;
        th::activate(p, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled(), c.doublePrecision, kRate,
                     kBlock);
        const int counted = c.doublePrecision ? allocationsOnAnAudioThread<double>(p, c.bypassed)
                                              : allocationsOnAnAudioThread<float>(p, c.bypassed);
        EXPECT_EQ(counted, 0);
        p.releaseResources();
    }
}
}  // namespace
