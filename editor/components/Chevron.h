#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantik::ui {

// A left or right arrow beside a name field.
class Chevron : public juce::Button {
public:
    Chevron(const juce::String& buttonName, bool pointsRight);
    ~Chevron() override;

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    bool right = false;
};

}  // namespace vantik::ui
