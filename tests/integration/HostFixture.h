#pragma once

#include "tools/host/lib/HostedPlugin.h"

#include <gtest/gtest.h>

namespace vantik::testing_host {
inline juce::String bundlePath() { return VANTIK_BUNDLE_PATH; }

// A freshly loaded instance of the built bundle.
inline vantik::host::LoadedPlugin load(double sampleRate = 48000.0, int blockSize = 512)
{
    juce::String error;
    auto plugin = vantik::host::loadPlugin(bundlePath(), sampleRate, blockSize, error);
    EXPECT_NE(plugin.instance, nullptr) << error;
    return plugin;
}

// Sets the main buses and the precision, then activates the instance as a host does. The host reads the latency
// when it activates the plug-in, so a second activation lets it see the latency of a patch restored before.
inline void activate(juce::AudioPluginInstance& p, const juce::AudioChannelSet& output,
                     const juce::AudioChannelSet& input, bool doublePrecision, double sampleRate, int blockSize)
{
    auto buses = p.getBusesLayout();
    buses.outputBuses.getReference(0) = output;
    buses.inputBuses.getReference(0) = input;
    ASSERT_TRUE(p.setBusesLayout(buses));
    p.setProcessingPrecision(doublePrecision ? juce::AudioProcessor::doublePrecision
                                             : juce::AudioProcessor::singlePrecision);
    p.setRateAndBufferSizeDetails(sampleRate, blockSize);
    p.prepareToPlay(sampleRate, blockSize);
    p.releaseResources();
    p.prepareToPlay(sampleRate, blockSize);
}

// Sets a hosted parameter from a plain value, through the parameter's own text conversion.
inline void setPlainValue(juce::AudioPluginInstance& p, int index, float min, float max, float skew, float value)
{
    auto* param = p.getParameters()[index];
    const juce::NormalisableRange<float> range(min, max, 0.0f, skew);
    param->setValueNotifyingHost(range.convertTo0to1(value));
}
}  // namespace vantik::testing_host
