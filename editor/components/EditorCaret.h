#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantik::ui {

// The text caret of the editor's fields. After the last letter it stands a little clear of it, so that it never
// touches the letter's last stroke; between letters it stands where the framework puts it.
class EditorCaret : public juce::CaretComponent {
public:
    static constexpr int kGapAfterText = 2;

    explicit EditorCaret(juce::Component* keyFocusOwner);
    ~EditorCaret() override;

    void setCaretPosition(const juce::Rectangle<int>& characterArea) override;

private:
    juce::Component::SafePointer<juce::Component> owner;
};

}  // namespace vantik::ui
