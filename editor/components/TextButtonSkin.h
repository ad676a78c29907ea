/*
 * Declares a button that paints its own rounded face, outline and label in paintButton.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantik::ui {

class TextButtonSkin : public juce::Button {
public:
    explicit TextButtonSkin(const juce::String& buttonText);
    ~TextButtonSkin() override;

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};

}  // namespace vantik::ui
