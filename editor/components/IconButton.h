#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantik::ui {

// The gear button (gear image) and the dice button (five pips).
class IconButton : public juce::Button {
public:
    explicit IconButton(const juce::String& buttonName);
    ~IconButton() override;

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    bool dice = false;
};

}  // namespace vantik::ui
