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

void SearchBox::setHint(const juce::String& text, juce::Colour colour)
{
    hintColour = colour;
    setTextToShowWhenEmpty(text, colour);
}

bool SearchBox::keyPressed(const juce::KeyPress& key)
{
    if (!isBrowserKey(key))
        return juce::TextEditor::keyPressed(key);
    if (onKey)
        onKey(key);
    return true;
}

void SearchBox::paintOverChildren(juce::Graphics& g)
{
    // The framework draws the hint only without the focus; with it, the hint is drawn here in the same place.
    const auto hint = getTextToShowWhenEmpty();
    if (hint.isNotEmpty() && hasKeyboardFocus(false) && getTotalNumChars() == 0) {
        const int textWidth = getWidth() - getBorder().getLeftAndRight();
        const juce::Rectangle<int> bounds(getLeftIndent(), getTopIndent(), textWidth - getLeftIndent(),
                                          getHeight() - getTopIndent());
        if (!bounds.isEmpty()) {
            g.setColour(hintColour);
            g.setFont(getFont());
            g.drawText(hint, bounds, getJustificationType(), true);
        }
    }
    juce::TextEditor::paintOverChildren(g);
}

}  // namespace vantik::ui
