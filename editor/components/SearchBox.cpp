#include "editor/components/SearchBox.h"

namespace vantik::ui {

namespace {
// The keys the browser handles itself instead of the text: Return, Escape, Up, Down and Ctrl+Z.
bool isBrowserKey(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::escapeKey || code == juce::KeyPress::upKey
        || code == juce::KeyPress::downKey)
        return true;
    const bool onlyCtrl =
        key.getModifiers().withoutMouseButtons() == juce::ModifierKeys(juce::ModifierKeys::ctrlModifier);
    return onlyCtrl && (code == 'z' || code == 'Z');
}
}  // namespace

SearchBox::SearchBox() = default;
SearchBox::~SearchBox() = default;

bool SearchBox::keyPressed(const juce::KeyPress& key)
{
    if (!isBrowserKey(key))
        return juce::TextEditor::keyPressed(key);
    if (onKey)
        onKey(key);
    return true;
}

}  // namespace vantik::ui
