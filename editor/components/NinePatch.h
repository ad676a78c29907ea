#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vantik::ui {

// Draws a frame image into a rectangle with fixed borders (in image pixels): corners unscaled, edges stretched
// one way, the middle both ways; borders shrink in proportion when the rectangle is smaller than them.
void drawNinePatch(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, int left, int top,
                   int right, int bottom);

}  // namespace vantik::ui
