#include "editor/components/VoiceLed.h"

namespace vantik::ui {
VoiceLed::VoiceLed() = default;
VoiceLed::~VoiceLed() = default;
void VoiceLed::paint(juce::Graphics&) {}
}  // namespace vantik::ui
