#include "plugin/VantikAudioProcessor.h"

// The audio callbacks.

void VantikAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

void VantikAudioProcessor::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

void VantikAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

void VantikAudioProcessor::processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

void VantikAudioProcessor::renderBlock(float*, float*, int, const juce::MidiBuffer&) noexcept {}
