#include "editor/components/NinePatch.h"

namespace vantik::ui {
void drawNinePatch(juce::Graphics&, const juce::Image&, juce::Rectangle<float>, int, int, int, int) {}
}  // namespace vantik::ui
