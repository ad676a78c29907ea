#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class VantikAudioProcessor;

namespace vantik::ui {

// One vertical band fader of the graphic equaliser, bound to "eq.g<band>" (band 1..12). During a user gesture
// without Shift, values within 0.45 dB of the centre snap to 0 dB.
class EqFader : public juce::Component, public juce::SettableTooltipClient {
public:
    EqFader(VantikAudioProcessor& processor, int band, const juce::String& label);
    ~EqFader() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void updateText();

    juce::String label;
    juce::Slider slider;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    std::function<void()> onChange;

private:
    void valueChanged();

    bool userGesture = false;  // between the slider's drag start and end (drags, clicks, wheel, double-click)
};

}  // namespace vantik::ui
