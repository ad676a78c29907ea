/*
 * A labelled on/off button: clicking toggles its state, and paintButton draws the current state.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantik::ui {

class Pill : public juce::Button {
public:
    explicit Pill(const juce::String& buttonText);
    ~Pill() override;

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};

}  // namespace vantik::ui
