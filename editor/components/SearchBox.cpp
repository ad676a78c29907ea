#include "editor/components/SearchBox.h"

namespace vantik::ui {

namespace {
constexpr int kHintGap = 2;  // between the caret and the hint's first letter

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
    // Drawn here rather than by the framework, which draws it only without the focus and where the caret stands.
    hint = text;
    hintColour = colour;
    repaint();
}

bool SearchBox::keyPressed(const juce::KeyPress& key)
{
    if (!isBrowserKey(key))
        return TextField::keyPressed(key);
    if (onKey)
        onKey(key);
    return true;
}

void SearchBox::paintOverChildren(juce::Graphics& g)
{
    if (hint.isNotEmpty() && getTotalNumChars() == 0) {
        const int left = getCaretRectangle().getRight() + kHintGap;
        const int right = getWidth() - getBorder().getRight();
        const juce::Rectangle<int> bounds(left, getTopIndent(), right - left, getHeight() - getTopIndent());
        if (!bounds.isEmpty()) {
            g.setColour(hintColour);
            g.setFont(getFont());
            g.drawText(hint, bounds, getJustificationType(), true);
        }
    }
    TextField::paintOverChildren(g);
}

}  // namespace vantik::ui
