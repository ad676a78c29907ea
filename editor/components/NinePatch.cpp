#include "editor/components/NinePatch.h"

#include "editor/components/DeviceImage.h"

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

// The unrounded edges of the destination columns and rows and the matching edges in the image.
struct NinePatchGrid {
    float dx[4];
    float dy[4];
    int srcX[4];
    int srcY[4];
    bool rowWanted[3];
};

NinePatchGrid gridFor(int imageWidth, int imageHeight, juce::Rectangle<float> area, int left, int top, int right,
                      int bottom)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float sx = borderScale(w, left, right);
    const float sy = borderScale(h, top, bottom);
    return {{x, x + (float) left * sx, x + w - (float) right * sx, x + w},
            {y, y + (float) top * sy, y + h - (float) bottom * sy, y + h},
            {0, left, imageWidth - right, imageWidth},
            {0, top, imageHeight - bottom, imageHeight},
            {top > 0, top<imageHeight - bottom, bottom> 0}};
}

// Calls visit(column, row) for each cell that is drawn, columns left to right, rows top to bottom.
template <typename Visit>
void forEachCell(const NinePatchGrid& grid, Visit&& visit)
{
    for (int c = 0; c < 3; ++c) {
        if (grid.dx[c + 1] - grid.dx[c] <= kMinSpan || grid.srcX[c + 1] - grid.srcX[c] <= 0)
            continue;
        for (int r = 0; r < 3; ++r)
            if (grid.dy[r + 1] > grid.dy[r] + kMinSpan && grid.rowWanted[r])
                visit(c, r);
    }
}

juce::Rectangle<int> sourceOf(const NinePatchGrid& grid, int c, int r)
{
    return {grid.srcX[c], grid.srcY[r], grid.srcX[c + 1] - grid.srcX[c], grid.srcY[r + 1] - grid.srcY[r]};
}

// Moves each edge onto the nearest whole device pixel, so that neighbouring cells meet on a pixel boundary:
// an edge inside a pixel would leave that pixel partly covered by both cells, and the background would show
// through as a thin line.
void snapToDevicePixels(NinePatchGrid& grid, const juce::AffineTransform& device)
{
    for (auto& x : grid.dx)
        x = ((float) roundHalfEven(device.mat00 * x + device.mat02) - device.mat02) / device.mat00;
    for (auto& y : grid.dy)
        y = ((float) roundHalfEven(device.mat11 * y + device.mat12) - device.mat12) / device.mat11;
}

bool scalesAndMovesOnly(const juce::AffineTransform& t)
{
    return t.mat01 == 0.0f && t.mat10 == 0.0f && t.mat00 > 0.0f && t.mat11 > 0.0f;
}

}  // namespace

NinePatchCells ninePatchCells(int imageWidth, int imageHeight, juce::Rectangle<float> area, int left, int top,
                              int right, int bottom)
{
    const auto grid = gridFor(imageWidth, imageHeight, area, left, top, right, bottom);
    NinePatchCells result;
    forEachCell(grid, [&](int c, int r) {
        auto& cell = result.cells[(size_t) result.count++];
        cell.source = sourceOf(grid, c, r);
        cell.destination = {roundHalfEven(grid.dx[c]), roundHalfEven(grid.dy[r]),
                            roundHalfEven(grid.dx[c + 1] - grid.dx[c]), roundHalfEven(grid.dy[r + 1] - grid.dy[r])};
    });
    return result;
}

void drawNinePatch(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, int left, int top,
                   int right, int bottom)
{
    if (!image.isValid())
        return;

    // Under a scaled context (the window at any size but the design's) the cells are placed on the device's
    // pixel grid; elsewhere on whole pixels of the context's own space.
    const auto device = deviceTransformOf(g);
    if (!device || !scalesAndMovesOnly(*device)) {
        const auto layout = ninePatchCells(image.getWidth(), image.getHeight(), area, left, top, right, bottom);
        for (int i = 0; i < layout.count; ++i) {
            const auto& cell = layout.cells[(size_t) i];
            g.drawImage(image, cell.destination.getX(), cell.destination.getY(), cell.destination.getWidth(),
                        cell.destination.getHeight(), cell.source.getX(), cell.source.getY(), cell.source.getWidth(),
                        cell.source.getHeight());
        }
        return;
    }

    const auto grid = gridFor(image.getWidth(), image.getHeight(), area, left, top, right, bottom);
    auto snapped = grid;
    snapToDevicePixels(snapped, *device);
    forEachCell(grid, [&](int c, int r) {
        const float x = snapped.dx[c], y = snapped.dy[r];
        const float w = snapped.dx[c + 1] - x, h = snapped.dy[r + 1] - y;
        if (w <= 0.0f || h <= 0.0f)
            return;
        const auto source = sourceOf(grid, c, r);
        g.drawImageTransformed(
            image.getClippedImage(source),
            juce::AffineTransform::scale(w / (float) source.getWidth(), h / (float) source.getHeight())
                .translated(x, y));
    });
}

}  // namespace vantik::ui
