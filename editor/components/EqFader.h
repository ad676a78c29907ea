#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class VantikAudioProcessor;

namespace vantik::ui {

// One vertical band fader of the graphic equaliser, bound to "eq.g<band>" (band 1..12). The user's own moves
// (drag, wheel) that come within 0.45 dB of the centre land on 0 dB unless Shift is held.
class EqFader : public juce::Component, public juce::SettableTooltipClient {
public:
    // The framework calls snapValue for the user's moves only, before the value is set; host and program
    // changes through the attachment set the value directly and are shown as they are.
    class BandSlider : public juce::Slider {
    public:
        double snapValue(double attemptedValue, DragMode dragMode) override;
    };

    EqFader(VantikAudioProcessor& processor, int band, const juce::String& label);
    ~EqFader() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void updateText();

    juce::String label;
    BandSlider slider;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    std::function<void()> onChange;
};

}  // namespace vantik::ui
