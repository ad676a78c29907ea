#include "editor/components/EqFader.h"

#include "plugin/VantikAudioProcessor.h"

namespace vantik::ui {
EqFader::EqFader(VantikAudioProcessor& p, int band, const juce::String& l) : label(l)
{
    setName("eq.g" + juce::String(band));
    addAndMakeVisible(slider);
    if (auto* param = p.getParameterById(getName()))
        attachment = std::make_unique<juce::SliderParameterAttachment>(*param, slider, nullptr);
}
EqFader::~EqFader() = default;
void EqFader::paint(juce::Graphics&) {}
void EqFader::resized() { slider.setBounds(getLocalBounds().reduced(2, 10)); }
void EqFader::updateText() {}
}  // namespace vantik::ui
