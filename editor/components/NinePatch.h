#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace vantik::ui {

// One cell of a nine-patch: where it comes from in the image and where it lands, both in whole pixels.
struct NinePatchCell {
    juce::Rectangle<int> source;
    juce::Rectangle<int> destination;
};

// The cells to draw, columns left to right and, within a column, top to bottom.
struct NinePatchCells {
    std::array<NinePatchCell, 9> cells{};
    int count = 0;
};

// The cells of an image of imageWidth x imageHeight drawn into area with the given borders (in image pixels).
// When area is smaller than two opposite borders together, both shrink in proportion and the middle goes.
NinePatchCells ninePatchCells(int imageWidth, int imageHeight, juce::Rectangle<float> area, int left, int top,
                              int right, int bottom);

// Draws a frame image into a rectangle with fixed borders (in image pixels): corners unscaled, edges stretched
// one way, the middle both ways; borders shrink in proportion when the rectangle is smaller than them.
// An invalid image draws nothing.
void drawNinePatch(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, int left, int top,
                   int right, int bottom);

}  // namespace vantik::ui
