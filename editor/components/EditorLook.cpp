/*
 * Gives the editor its look and feel. The constructor sets the palette on the framework's menu,
 * caret and text editor colour ids. The overrides give menus the medium typeface, a fallback row
 * height and an outlined background. Slider number boxes become a NumberBox in the regular
 * typeface, and every caret becomes an EditorCaret.
 */
#include "editor/components/EditorLook.h"

#include "editor/EditorResources.h"
#include "editor/components/EditorCaret.h"
#include "editor/components/NumberBox.h"

namespace vantik::ui {

EditorLook::EditorLook()
{
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(kMenuBackground));
    setColour(juce::PopupMenu::textColourId, juce::Colour(kMenuText));
    setColour(juce::PopupMenu::headerTextColourId, juce::Colour(kMenuText));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(kMenuHighlight));
    setColour(juce::PopupMenu::highlightedTextColourId, juce::Colour(kMenuHighlightedText));
    setColour(juce::CaretComponent::caretColourId, juce::Colour(kCaret));
    setColour(juce::TextEditor::highlightColourId, juce::Colour(kSelection));
    setColour(juce::TextEditor::highlightedTextColourId, juce::Colour(kSelectedText));
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(kFocusedOutline));
    // The slider's number box copies this into the text editor it opens for typing.
    setColour(juce::Slider::textBoxHighlightColourId, juce::Colour(kSelection));
}

EditorLook::~EditorLook() = default;

juce::Font EditorLook::getPopupMenuFont() { return makeFont(loadResources().medium, kMenuFontHeight); }

void EditorLook::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                           int& idealWidth, int& idealHeight)
{
    // Rows a little taller than the framework makes them for the font, easier to hit.
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize(
        text, isSeparator, standardMenuItemHeight > 0 ? standardMenuItemHeight : kMenuItemHeight, idealWidth,
        idealHeight);
}

void EditorLook::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
    g.setColour(juce::Colour(kMenuOutline));
    // A one-pixel frame is drawn inside the menu's bounds, over the fill.
    g.drawRect(0, 0, width, height, 1);
}

juce::Label* EditorLook::createSliderTextBox(juce::Slider& slider)
{
    // The framework's box, its justification and colours taken over by a NumberBox.
    const std::unique_ptr<juce::Label> stock(juce::LookAndFeel_V4::createSliderTextBox(slider));
    // The stock label is deleted on return; the slider keeps the returned NumberBox.
    auto* box = new NumberBox();
    box->setJustificationType(stock->getJustificationType());
    // Touch devices offer a decimal keypad for typing a value.
    box->setKeyboardType(juce::TextInputTarget::decimalKeyboard);
    stock->copyAllExplicitColoursTo(*box);
    box->setFont(makeFont(loadResources().regular, kNumberBoxFontHeight));
    return box;
}

juce::CaretComponent* EditorLook::createCaretComponent(juce::Component* keyFocusOwner)
{
    // Each caret the framework creates for the editor's fields is an EditorCaret tied to the
    // focused component.
    return new EditorCaret(keyFocusOwner);
}

}  // namespace vantik::ui
