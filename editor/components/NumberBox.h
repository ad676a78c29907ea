#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantik::ui {

// A slider's number box as the framework makes it, but typed into through a TextField, whose right-click menu
// opens beside the pointer.
class NumberBox : public juce::Label {
public:
    NumberBox();
    ~NumberBox() override;

    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    juce::TextEditor* createEditorComponent() override;
};

}  // namespace vantik::ui
