#include "editor/components/TextField.h"

#include "editor/components/MenuBesidePointer.h"

namespace vantik::ui {

TextField::TextField(const juce::String& name) : juce::TextEditor(name) {}
TextField::~TextField() = default;

void TextField::mouseDown(const juce::MouseEvent& event)
{
    if (!isPopupMenuEnabled() || !event.mods.isPopupMenu()) {
        juce::TextEditor::mouseDown(event);
        return;
    }
    // The framework's own menu opens with an item under the pointer. This one keeps the caret and the selection
    // where they are, as the framework's does.
    juce::PopupMenu menu;
    menu.setLookAndFeel(&getLookAndFeel());
    addPopupMenuItems(menu, &event);
    menu.showMenuAsync(menuBesidePointer(*this), [field = juce::Component::SafePointer<TextField>(this)](int result) {
        if (field == nullptr || result == 0)
            return;
        // The keyboard stays with the field after a choice, so that typing goes on where it was.
        if (field->isShowing())
            field->grabKeyboardFocus();
        field->performPopupMenuAction(result);
    });
}

}  // namespace vantik::ui
