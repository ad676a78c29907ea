#include "editor/components/Pill.h"

namespace vantik::ui {
Pill::Pill(const juce::String& t) : juce::Button(t) {}
Pill::~Pill() = default;
void Pill::paintButton(juce::Graphics& g, bool, bool) { g.fillAll(juce::Colour(0xff24160f)); }
}  // namespace vantik::ui
