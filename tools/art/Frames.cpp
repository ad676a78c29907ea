// The nine-patch frames: every effect stays inside the borders, so a stretched middle stays clean and a frame
// drawn no taller than its two borders (the middle rows left out) still joins up.

#include "tools/art/Palette.h"
#include "tools/art/Pictures.h"
#include "tools/art/Shapes.h"

#include <cmath>

namespace vantik::art {
namespace {

constexpr Colour groove = rgb(0x060403);
constexpr Colour rimShadowed = rgb(0x24160F);
constexpr Colour rimLit = palette::edge;
constexpr Colour lowerLip = palette::ember;
constexpr Colour titleBarTop = rgb(0x26170F);
constexpr Colour titleBarBottom = palette::raised;
constexpr Colour pillHighlight = rgb(0xFFCF8A);
constexpr Colour pillFace = palette::amber;
constexpr Colour pillLower = rgb(0xEC8446);

// 0 at the top edge, 0.5 through the middle rows, 1 at the bottom edge, changing only inside the borders: a
// vertical shade that looks the same at any height.
float borderTone(float py, float height, float top, float bottom)
{
    if (py < top)
        return 0.5f * py / top;
    if (py > height - bottom)
        return 0.5f + 0.5f * (py - (height - bottom)) / bottom;
    return 0.5f;
}

// Shade that reaches at most `reach` pixels in from the edge (d is negative inside).
float insideFalloff(float d, float reach, float softness)
{
    return std::exp(d / softness) * smoothstep(reach, reach * 0.5f, -d);
}

// A recessed field: the name fields and the off pill.
void drawRecessedField(Canvas& canvas, float radius, float border, Colour floor, float floorAlpha)
{
    const float w = float(canvas.width()), h = float(canvas.height());
    canvas.paint([=](float px, float py) {
        const float d = roundedBox(px, py, 1.0f, 1.0f, w - 1.0f, h - 1.0f, radius);
        return Paint{floor, floorAlpha * coverage(d)};
    });
    canvas.paint([=](float px, float py) {
        const float d = roundedBox(px, py, 1.0f, 1.0f, w - 1.0f, h - 1.0f, radius);
        const float fromTop = 0.55f * std::exp(-(py - 1.0f) / 3.5f) * smoothstep(border - 1.0f, border * 0.5f, py);
        const float fromSides = 0.3f * insideFalloff(d, border - 2.0f, 2.5f);
        return Paint{groove, clamp01(fromTop + fromSides) * coverage(d)};
    });
    canvas.paint([=](float px, float py) {
        const float d = roundedBox(px, py, 1.0f, 1.0f, w - 1.0f, h - 1.0f, radius);
        const float lip = coverage(outline(d + 1.6f, 1.0f)) * smoothstep(h - border, h - 4.0f, py);
        return Paint{lowerLip, 0.7f * lip};
    });
    canvas.paint([=](float px, float py) {
        const float d = roundedBox(px, py, 1.0f, 1.0f, w - 1.0f, h - 1.0f, radius);
        const Colour rim = mix(rimShadowed, rimLit, borderTone(py, h, border, border));
        return Paint{rim, coverage(outline(d, 1.2f))};
    });
}

// A short amber corner mark, as on a measuring instrument: an L with arms of the given length.
float cornerMark(float px, float py, float cornerX, float cornerY, float signX, float signY, float arm)
{
    const float horizontal = segment(px, py, cornerX, cornerY, cornerX + signX * arm, cornerY);
    const float vertical = segment(px, py, cornerX, cornerY, cornerX, cornerY + signY * arm);
    return coverage(std::min(horizontal, vertical) - 0.8f);
}

}  // namespace

Canvas drawNameFrame()
{
    Canvas canvas(400, 72);
    drawRecessedField(canvas, 9.0f, 18.0f, palette::ink, 0.92f);
    return canvas;
}

Canvas drawPillOff()
{
    Canvas canvas(160, 77);
    drawRecessedField(canvas, 14.5f, 16.0f, palette::raised, 1.0f);
    return canvas;
}

Canvas drawPillOn()
{
    constexpr float w = 160.0f, h = 78.0f, border = 16.0f, radius = 14.5f;
    Canvas canvas{int(w), int(h)};
    // A faint halo in the margin around the lit pill.
    canvas.paint([](float px, float py) {
        const float d = roundedBox(px, py, 1.5f, 1.5f, w - 1.5f, h - 1.5f, radius);
        return Paint{palette::flame, d > 0.0f ? 0.35f * std::exp(-d / 0.9f) : 0.0f};
    });
    canvas.paint([](float px, float py) {
        const float d = roundedBox(px, py, 1.5f, 1.5f, w - 1.5f, h - 1.5f, radius);
        const float tone = borderTone(py, h, border, border);
        const Colour face =
            tone < 0.5f ? mix(pillHighlight, pillFace, tone * 2.0f) : mix(pillFace, pillLower, tone * 2.0f - 1.0f);
        return Paint{face, coverage(d)};
    });
    canvas.paint([](float px, float py) {
        const float d = roundedBox(px, py, 1.5f, 1.5f, w - 1.5f, h - 1.5f, radius);
        const float shine = coverage(outline(d + 1.8f, 1.2f)) * smoothstep(12.0f, 3.0f, py);
        return Paint{palette::cream, 0.6f * shine};
    });
    canvas.paint([](float px, float py) {
        const float d = roundedBox(px, py, 1.5f, 1.5f, w - 1.5f, h - 1.5f, radius);
        return Paint{palette::gold, 0.9f * coverage(outline(d, 1.0f))};
    });
    return canvas;
}

Canvas drawPanelFrame()
{
    constexpr float w = 1141.0f, h = 682.0f, side = 24.0f, top = 48.0f, radius = 10.0f;  // bottom border as the sides
    constexpr float barBottom = 40.0f;
    Canvas canvas{int(w), int(h)};
    auto shape = [](float px, float py) { return roundedBox(px, py, 0.5f, 0.5f, w - 0.5f, h - 0.5f, radius); };
    // The fades towards the sides stay inside the side borders.
    auto acrossFade = [](float px) { return smoothstep(8.0f, side, px) * smoothstep(w - 8.0f, w - side, px); };

    canvas.paint([&](float px, float py) {
        const float inBar = coverage(shape(px, py)) * coverage(py - barBottom);
        return Paint{mix(titleBarTop, titleBarBottom, py / barBottom), 0.95f * inBar};
    });
    canvas.paint([&](float px, float py) {
        const float lit = coverage(outline(shape(px, py) + 1.5f, 1.0f)) * smoothstep(12.0f, 2.0f, py);
        return Paint{palette::amber, 0.25f * lit};
    });
    canvas.paint([&](float px, float py) {
        const float line = coverage(std::fabs(py - barBottom - 0.5f) - 0.5f);
        return Paint{groove, 0.8f * line * acrossFade(px)};
    });
    canvas.paint([&](float px, float py) {
        const float line = coverage(std::fabs(py - barBottom - 1.5f) - 0.5f);
        return Paint{palette::flame, 0.4f * line * acrossFade(px)};
    });
    // Depth: a shadow under the title bar and along the inside of the other edges, all within the borders.
    canvas.paint([&](float px, float py) {
        const float d = shape(px, py);
        if (py < barBottom + 2.0f)
            return Paint{groove, 0.0f};
        const float underBar = 0.35f * std::exp(-(py - barBottom - 2.0f) / 2.5f) * smoothstep(top, top - 3.0f, py);
        const float alongEdges = 0.35f * insideFalloff(d, side - 4.0f, 4.0f);
        return Paint{groove, clamp01(underBar + alongEdges) * coverage(d)};
    });
    canvas.paint([&](float px, float py) {
        const float marks = std::max(cornerMark(px, py, 8.0f, h - 8.0f, 1.0f, -1.0f, 9.0f),
                                     cornerMark(px, py, w - 8.0f, h - 8.0f, -1.0f, -1.0f, 9.0f));
        return Paint{palette::flame, 0.4f * marks};
    });
    return canvas;
}

Canvas drawWaveFrame()
{
    constexpr float w = 868.0f, h = 397.0f, border = 16.0f, radius = 8.0f;
    Canvas canvas{int(w), int(h)};
    auto shape = [](float px, float py) { return roundedBox(px, py, 0.5f, 0.5f, w - 0.5f, h - 0.5f, radius); };

    // A glass screen: faint amber light along its inside edges and a sheen under the top edge.
    canvas.paint([&](float px, float py) {
        const float d = shape(px, py);
        return Paint{palette::flame, 0.14f * insideFalloff(d + 2.5f, border - 4.0f, 4.0f) * coverage(d + 2.5f)};
    });
    canvas.paint([&](float px, float py) {
        const float sheen = smoothstep(border - 2.0f, 3.0f, py) * coverage(shape(px, py) + 2.5f);
        return Paint{palette::cream, 0.05f * sheen};
    });
    canvas.paint([&](float px, float py) {
        return Paint{groove, 0.75f * coverage(outline(shape(px, py) + 2.0f, 2.2f))};
    });
    canvas.paint([&](float px, float py) {
        const Colour rim = mix(rimShadowed, rimLit, borderTone(py, h, border, border));
        return Paint{rim, coverage(outline(shape(px, py), 1.2f))};
    });
    canvas.paint([&](float px, float py) {
        const float inset = 6.5f, arm = 7.0f;
        float marks = 0.0f;
        marks = std::max(marks, cornerMark(px, py, inset, inset, 1.0f, 1.0f, arm));
        marks = std::max(marks, cornerMark(px, py, w - inset, inset, -1.0f, 1.0f, arm));
        marks = std::max(marks, cornerMark(px, py, inset, h - inset, 1.0f, -1.0f, arm));
        marks = std::max(marks, cornerMark(px, py, w - inset, h - inset, -1.0f, -1.0f, arm));
        return Paint{palette::amber, 0.55f * marks};
    });
    return canvas;
}

}  // namespace vantik::art
