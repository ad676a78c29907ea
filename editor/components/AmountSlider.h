#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantik::ui {

// A horizontal slider with an editable number box to its right that leaves the window's keys working while the
// box is being typed in: Escape drops the typing and goes on to the window, Ctrl+Z goes to the window and keeps
// the typing, and Return takes the number and gives the keyboard back to the window. A typed text that is no
// number leaves the value as it was and the box shows it again; a number outside the range is clamped to it.
class AmountSlider : public juce::Slider, private juce::Label::Listener, private juce::KeyListener {
public:
    // keysOwner: the component whose keys these are (the editor window); it outlives the slider.
    explicit AmountSlider(juce::Component& keysOwner);
    ~AmountSlider() override;

    void lookAndFeelChanged() override;
    double getValueFromText(const juce::String& text) override;
    using juce::Slider::keyPressed;  // the slider's own keys, beside the typing box's listener below

private:
    void followNumberBox();
    void labelTextChanged(juce::Label*) override {}
    void editorShown(juce::Label* box, juce::TextEditor& typing) override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;

    juce::Component& keysOwner;
    juce::Label* numberBox = nullptr;
};

}  // namespace vantik::ui
