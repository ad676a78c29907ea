#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantik::ui {

// A wide framed field showing a name (the current preset, the selected oscillator's wave).
class NameButton : public juce::Button {
public:
    explicit NameButton(const juce::String& buttonName);
    ~NameButton() override;

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    juce::String text;  // the name shown; its users repaint after setting it
};

}  // namespace vantik::ui
