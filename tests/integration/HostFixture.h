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

// Sets a hosted parameter from a plain value, through the parameter's own text conversion.
inline void setPlainValue(juce::AudioPluginInstance& p, int index, float min, float max, float skew, float value)
{
    auto* param = p.getParameters()[index];
    const juce::NormalisableRange<float> range(min, max, 0.0f, skew);
    param->setValueNotifyingHost(range.convertTo0to1(value));
}
}  // namespace vantik::testing_host
