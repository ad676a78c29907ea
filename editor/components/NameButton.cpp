#include "editor/components/NameButton.h"

namespace vantik::ui {
NameButton::NameButton(const juce::String& n) : juce::Button(n) {}
NameButton::~NameButton() = default;
void NameButton::paintButton(juce::Graphics& g, bool, bool)
{
    g.setColour(juce::Colour(0xfff0d7b0));
    g.drawText(text, getLocalBounds(), juce::Justification::centred);
}
}  // namespace vantik::ui
