#include "editor/components/Meter.h"

namespace vantik::ui {
Meter::Meter() = default;
Meter::~Meter() = default;
void Meter::paint(juce::Graphics&) {}
}  // namespace vantik::ui
