#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantik::ui {

// The preset search field. Return, Escape, Up, Down and Ctrl+Z go to onKey instead of the text.
class SearchBox : public juce::TextEditor {
public:
    SearchBox();
    ~SearchBox() override;

    bool keyPressed(const juce::KeyPress& key) override;

    std::function<void(const juce::KeyPress&)> onKey;
};

}  // namespace vantik::ui
