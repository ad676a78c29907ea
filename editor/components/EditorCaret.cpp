/*
 * Moves the framework's caret rectangle right by kGapAfterText pixels when the caret of a
 * non-empty text editor sits after its last character, and otherwise leaves the rectangle as
 * given.
 */
#include "editor/components/EditorCaret.h"

namespace vantik::ui {

EditorCaret::EditorCaret(juce::Component* keyFocusOwner) : juce::CaretComponent(keyFocusOwner), owner(keyFocusOwner) {}

EditorCaret::~EditorCaret() = default;

void EditorCaret::setCaretPosition(const juce::Rectangle<int>& characterArea)
{
    // A deleted owner, or one that is not a TextEditor, yields null here, so the plain position is
    // used.
    const auto* field = dynamic_cast<const juce::TextEditor*>(owner.getComponent());
    const bool afterLastLetter =
        field != nullptr && field->getTotalNumChars() > 0 && field->getCaretPosition() >= field->getTotalNumChars();
    juce::CaretComponent::setCaretPosition(afterLastLetter ? characterArea.translated(kGapAfterText, 0)
                                                           : characterArea);
}

}  // namespace vantik::ui
