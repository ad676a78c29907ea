#include "editor/components/Chevron.h"

namespace vantik::ui {
Chevron::Chevron(const juce::String& n, bool pointsRight) : juce::Button(n), right(pointsRight) {}
Chevron::~Chevron() = default;
void Chevron::paintButton(juce::Graphics&, bool, bool) {}
}  // namespace vantik::ui
