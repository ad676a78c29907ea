#include "editor/components/OscButton.h"

namespace vantik::ui {
OscButton::OscButton(int i) : juce::Button({}), index(i) {}
OscButton::~OscButton() = default;
void OscButton::paintButton(juce::Graphics&, bool, bool) {}
}  // namespace vantik::ui
