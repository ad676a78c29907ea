#include "editor/components/SearchBox.h"

#include "editor/EditorResources.h"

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

SearchBox::SearchBox()
{
    setMultiLine(false);
    setTextToShowWhenEmpty("Search presets", juce::Colour(0xffc9a882));
    setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff1a120e));
    setColour(juce::TextEditor::textColourId, juce::Colour(0xfff0d7b0));
    setColour(juce::TextEditor::outlineColourId, juce::Colour(0xffe8683a));
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0xffe8683a));
    setFont(makeFont(loadResources().regular, 15.0f));
}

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
