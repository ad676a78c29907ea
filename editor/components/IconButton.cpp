#include "editor/components/IconButton.h"

namespace vantik::ui {
IconButton::IconButton(const juce::String& n) : juce::Button(n) {}
IconButton::~IconButton() = default;
void IconButton::paintButton(juce::Graphics&, bool, bool) {}
}  // namespace vantik::ui
