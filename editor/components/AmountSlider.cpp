#include "editor/components/AmountSlider.h"

#include "editor/components/TypedNumber.h"

namespace vantik::ui {

AmountSlider::AmountSlider(juce::Component& owner)
    : juce::Slider(juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight), keysOwner(owner)
{
    followNumberBox();
}

AmountSlider::~AmountSlider()
{
    if (numberBox != nullptr)
        numberBox->removeListener(this);
}

void AmountSlider::lookAndFeelChanged()
{
    // The slider makes its number box anew whenever its look or its text box style changes.
    juce::Slider::lookAndFeelChanged();
    followNumberBox();
}

// The slider sets what this returns, within its range, only when it differs from the value, and then shows the
// value's text: the current value itself keeps everything as it was.
double AmountSlider::getValueFromText(const juce::String& text) { return typedNumber(text).value_or(getValue()); }

void AmountSlider::followNumberBox()
{
    juce::Label* box = nullptr;
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            box = label;
    // A new box may take the old one's address: listening is asked for again every time (once per box).
    numberBox = box;
    if (numberBox != nullptr)
        numberBox->addListener(this);
}

void AmountSlider::editorShown(juce::Label*, juce::TextEditor& typing) { typing.addKeyListener(this); }

bool AmountSlider::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    if (numberBox == nullptr)
        return false;
    // The typing text editor goes with hideEditor: nothing of it is touched afterwards.
    if (key.getKeyCode() == juce::KeyPress::escapeKey) {
        numberBox->hideEditor(true);
        keysOwner.grabKeyboardFocus();
        return keysOwner.keyPressed(key);
    }
    if (key.getKeyCode() == juce::KeyPress::returnKey) {
        numberBox->hideEditor(false);
        keysOwner.grabKeyboardFocus();
        return true;
    }
    if (key == juce::KeyPress('z', juce::ModifierKeys::ctrlModifier, 0))
        return keysOwner.keyPressed(key);
    return false;
}

}  // namespace vantik::ui
