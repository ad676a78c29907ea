#include "editor/components/NinePatch.h"

#include <cmath>

namespace vantik::ui {

namespace {

constexpr float kMinSpan = 0.01f;

// Nearest integer, halves to even (the default floating-point rounding mode).
int roundHalfEven(float v) { return (int) std::nearbyint(v); }

float borderScale(float size, int before, int after)
{
    const int sum = before + after;
    return (sum > 0 && size < (float) sum) ? size / (float) sum : 1.0f;
}

}  // namespace

NinePatchCells ninePatchCells(int imageWidth, int imageHeight, juce::Rectangle<float> area, int left, int top,
                              int right, int bottom)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float sx = borderScale(w, left, right);
    const float sy = borderScale(h, top, bottom);

    const float dx[4] = {x, x + (float) left * sx, x + w - (float) right * sx, x + w};
    const float dy[4] = {y, y + (float) top * sy, y + h - (float) bottom * sy, y + h};
    const int srcX[4] = {0, left, imageWidth - right, imageWidth};
    const int srcY[4] = {0, top, imageHeight - bottom, imageHeight};
    const bool rowWanted[3] = {top > 0, top<imageHeight - bottom, bottom> 0};

    NinePatchCells result;
    for (int c = 0; c < 3; ++c) {
        if (dx[c + 1] - dx[c] <= kMinSpan || srcX[c + 1] - srcX[c] <= 0)
            continue;
        for (int r = 0; r < 3; ++r) {
            if (dy[r + 1] <= dy[r] + kMinSpan || !rowWanted[r])
                continue;
            auto& cell = result.cells[(size_t) result.count++];
            cell.source = {srcX[c], srcY[r], srcX[c + 1] - srcX[c], srcY[r + 1] - srcY[r]};
            cell.destination = {roundHalfEven(dx[c]), roundHalfEven(dy[r]), roundHalfEven(dx[c + 1] - dx[c]),
                                roundHalfEven(dy[r + 1] - dy[r])};
        }
    }
    return result;
}

void drawNinePatch(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, int left, int top,
                   int right, int bottom)
{
    if (!image.isValid())
        return;
    const auto layout = ninePatchCells(image.getWidth(), image.getHeight(), area, left, top, right, bottom);
    for (int i = 0; i < layout.count; ++i) {
        const auto& cell = layout.cells[(size_t) i];
        g.drawImage(image, cell.destination.getX(), cell.destination.getY(), cell.destination.getWidth(),
                    cell.destination.getHeight(), cell.source.getX(), cell.source.getY(), cell.source.getWidth(),
                    cell.source.getHeight());
    }
}

}  // namespace vantik::ui
