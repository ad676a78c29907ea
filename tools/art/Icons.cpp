// The small pictures: the logo badge, the gear and the two arrows.

#include "tools/art/Palette.h"
#include "tools/art/Pictures.h"
#include "tools/art/Shapes.h"

#include <cmath>

namespace vantik::art {
namespace {

constexpr Colour badgeTop = palette::ember;
constexpr Colour badgeBottom = palette::ink;
constexpr Colour badgeRimTop = rgb(0x7A4A30);
constexpr Colour badgeRimBottom = palette::ember;
constexpr Colour markTop = palette::gold;
constexpr Colour markBottom = palette::flame;
constexpr Colour iconTop = palette::cream;
constexpr Colour iconBottom = palette::peach;
constexpr Colour arrowTop = palette::amber;
constexpr Colour arrowBottom = rgb(0xEE8A4E);

constexpr float pi = 3.14159265358979f;

// The logo's mark: a V drawn as one stroke of a wave, with a dot above its opening.
float logoMark(float px, float py)
{
    const float stroke =
        std::min(segment(px, py, 18.0f, 20.0f, 32.0f, 45.0f), segment(px, py, 32.0f, 45.0f, 46.0f, 20.0f));
    return std::min(stroke - 3.6f, circle(px, py, 32.0f, 16.0f, 3.2f));
}

float chevron(float px, float py, bool right)
{
    const float tipX = right ? 11.0f : 5.0f, tailX = right ? 5.5f : 10.5f;
    return std::min(segment(px, py, tailX, 6.0f, tipX, 14.0f), segment(px, py, tipX, 14.0f, tailX, 22.0f)) - 1.9f;
}

Canvas drawChevron(bool right)
{
    Canvas canvas(16, 28);
    // A dark shadow a pixel lower, so the arrow sits on the plate.
    canvas.paint([=](float px, float py) {
        return Paint{palette::black, 0.45f * coverage(chevron(px, py - 1.0f, right) - 0.5f)};
    });
    canvas.paint([=](float px, float py) {
        return Paint{mix(arrowTop, arrowBottom, smoothstep(6.0f, 22.0f, py)), coverage(chevron(px, py, right))};
    });
    return canvas;
}

}  // namespace

Canvas drawLogo()
{
    Canvas canvas(64, 64);
    auto badge = [](float px, float py) { return roundedBox(px, py, 1.0f, 1.0f, 63.0f, 63.0f, 14.0f); };
    canvas.paint([&](float px, float py) {
        return Paint{mix(badgeTop, badgeBottom, smoothstep(0.0f, 64.0f, py)), coverage(badge(px, py))};
    });
    // The mark's glow on the badge, then the mark.
    canvas.paint([&](float px, float py) {
        const float d = std::max(logoMark(px, py), 0.0f);
        return Paint{palette::flame, 0.45f * std::exp(-d / 3.5f) * coverage(badge(px, py) + 2.0f)};
    });
    canvas.paint([&](float px, float py) {
        return Paint{mix(markTop, markBottom, smoothstep(14.0f, 48.0f, py)), coverage(logoMark(px, py))};
    });
    canvas.paint([&](float px, float py) {
        const Colour rim = mix(badgeRimTop, badgeRimBottom, smoothstep(4.0f, 60.0f, py));
        return Paint{rim, coverage(outline(badge(px, py) + 0.8f, 1.6f))};
    });
    return canvas;
}

Canvas drawGear()
{
    constexpr float centre = 24.0f, outer = 21.5f, root = 16.5f, hole = 6.5f;
    constexpr int teeth = 8;
    Canvas canvas(48, 48);
    canvas.paint([](float px, float py) {
        const float dx = px - centre, dy = py - centre;
        const float r = std::hypot(dx, dy);
        // Trapezoid teeth: u runs 0..1 across one tooth's period of the circle.
        const float u = std::atan2(dy, dx) / (2.0f * pi) * float(teeth) + 16.0f;
        const float f = u - std::floor(u);
        const float tooth = smoothstep(0.08f, 0.2f, f) * smoothstep(0.62f, 0.5f, f);
        const float body = r - lerp(root, outer, tooth);
        const float d = std::max(body, hole - r);
        return Paint{mix(iconTop, iconBottom, smoothstep(4.0f, 44.0f, py)), coverage(d)};
    });
    return canvas;
}

Canvas drawChevronLeft() { return drawChevron(false); }
Canvas drawChevronRight() { return drawChevron(true); }

}  // namespace vantik::art
