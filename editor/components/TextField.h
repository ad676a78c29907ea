#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantik::ui {

// A text field whose right-click menu (Cut, Copy, Paste and the rest) opens just beside the pointer, in the
// field's look, so that a right press held and let go without moving leaves the text as it is.
class TextField : public juce::TextEditor {
public:
    explicit TextField(const juce::String& name = {});
    ~TextField() override;

    void mouseDown(const juce::MouseEvent& event) override;
};

}  // namespace vantik::ui
