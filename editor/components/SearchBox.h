#pragma once

#include "editor/components/TextField.h"

#include <functional>

namespace vantik::ui {

// The preset search field. Return, Escape, Up, Down and Ctrl+Z go to onKey instead of the text. Its hint shows
// whenever the text is empty, also while the field has the keyboard focus, which it keeps while its page is open;
// it starts just after the caret, so the blinking caret never covers its first letter.
class SearchBox : public TextField {
public:
    SearchBox();
    ~SearchBox() override;

    void setHint(const juce::String& text, juce::Colour colour);

    bool keyPressed(const juce::KeyPress& key) override;
    void paintOverChildren(juce::Graphics& g) override;

    std::function<void(const juce::KeyPress&)> onKey;

private:
    juce::String hint;
    juce::Colour hintColour;
};

}  // namespace vantik::ui
