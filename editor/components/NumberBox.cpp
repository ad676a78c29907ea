#include "editor/components/NumberBox.h"

#include "editor/components/TextField.h"

namespace vantik::ui {

NumberBox::NumberBox() : juce::Label({}, {}) {}
NumberBox::~NumberBox() = default;

std::unique_ptr<juce::AccessibilityHandler> NumberBox::createAccessibilityHandler()
{
    // The slider speaks for its box, as it does for the framework's.
    return createIgnoredAccessibilityHandler(*this);
}

juce::TextEditor* NumberBox::createEditorComponent()
{
    // The framework's field for the box, its font and colours taken over by a TextField. The typed text stands
    // where the resting number stands, in its colour.
    const std::unique_ptr<juce::TextEditor> stock(juce::Label::createEditorComponent());
    auto* field = new TextField(getName());
    field->applyFontToAllText(stock->getFont());
    stock->copyAllExplicitColoursTo(*field);
    field->setColour(juce::TextEditor::textColourId, findColour(juce::Label::textColourId));
    field->setJustification(getJustificationType());
    return field;
}

}  // namespace vantik::ui
