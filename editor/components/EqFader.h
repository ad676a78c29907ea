#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class VantikAudioProcessor;

namespace vantik::ui {

// One vertical band fader of the graphic equaliser, bound to "eq.g<band>" (band 1..12). The user's own moves
// (drag, wheel) that come within 0.45 dB of the centre land on 0 dB unless Shift is held. With Shift a drag moves
// in fine steps from where the fader is, a twelfth of the plain distance, as the knobs' fine drag does.
class EqFader : public juce::Component, public juce::SettableTooltipClient {
public:
    // The framework calls snapValue for the user's moves only, before the value is set; host and program
    // changes through the attachment set the value directly and are shown as they are.
    class BandSlider : public juce::Slider {
    public:
        static constexpr float kFineDragRatio = 1.0f / 12.0f;

        double snapValue(double attemptedValue, DragMode dragMode) override;
        void mouseDown(const juce::MouseEvent& event) override;
        void mouseDrag(const juce::MouseEvent& event) override;
        void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
        juce::String getTooltip() override;

    private:
        // The framework sets the value from the pointer's position along the track. A fine drag hands it a
        // position that moves by the ratio of the pointer's movement from an anchor: at a Shift press the
        // thumb's own position, so the press does not jump; at each change of Shift, where the drag had got to.
        juce::Point<float> dragPosition(juce::Point<float> pointer) const;

        bool fineDrag = false;
        juce::Point<float> anchorPointer, anchorPosition, lastPointer;
    };

    EqFader(VantikAudioProcessor& processor, int band, const juce::String& label);
    ~EqFader() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void updateText();
    juce::String getTooltip() override;

    juce::String label;
    BandSlider slider;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    std::function<void()> onChange;
};

}  // namespace vantik::ui
