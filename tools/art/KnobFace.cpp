// The knob: a machined dark cap on a knurled skirt, lit from the upper left. The pointer is drawn by the editor.

#include "tools/art/Noise.h"
#include "tools/art/Palette.h"
#include "tools/art/Pictures.h"
#include "tools/art/Shapes.h"

#include <cmath>

namespace vantik::art {
namespace {

constexpr Colour skirtDark = rgb(0x0E0907);
constexpr Colour skirtLit = palette::rim;
constexpr Colour capLit = rgb(0x33201A);
constexpr Colour capShadowed = rgb(0x120C09);
constexpr Colour spunLight = palette::peach;
constexpr Colour rimShine = rgb(0xB07A52);
constexpr Colour rimShadow = rgb(0x1E130E);

constexpr float centre = 80.0f;
constexpr float skirtRadius = 74.0f, capRadius = 64.0f, dimpleRadius = 9.0f;
constexpr int knurls = 60;
constexpr float lightAngle = -2.2f;  // upper left, in screen angles (y down)

// 1 facing the light, 0 facing away.
float facing(float angle) { return 0.5f + 0.5f * std::cos(angle - lightAngle); }

}  // namespace

Canvas drawKnobFace()
{
    Canvas canvas(160, 160);
    // The shadow the knob throws on the panel, a little below it.
    canvas.paint([](float px, float py) {
        const float r = std::hypot(px - centre, py - centre - 2.5f);
        const float d = r - (skirtRadius - 1.0f);
        const float alpha = d < 0.0f ? 0.6f : 0.6f * std::exp(-d / 2.5f);
        return Paint{palette::black, alpha * smoothstep(80.0f, 76.0f, std::hypot(px - centre, py - centre))};
    });
    // The knurled skirt.
    canvas.paint([](float px, float py) {
        const float dx = px - centre, dy = py - centre;
        const float r = std::hypot(dx, dy), angle = std::atan2(dy, dx);
        const float ridge = 0.5f + 0.5f * std::cos(float(knurls) * angle);
        const float towardsEdge = smoothstep(capRadius, skirtRadius, r);
        float k = 0.55f + 0.55f * facing(angle);
        k *= 0.82f + 0.3f * ridge * (0.4f + 0.6f * towardsEdge);
        k *= 1.0f - 0.35f * towardsEdge * towardsEdge;
        const Colour c = mix(skirtDark, skirtLit, clamp01(k * 0.7f));
        return Paint{c, coverage(r - skirtRadius)};
    });
    // The cap: spun metal with fine concentric rings and the two bright streaks of a turned surface.
    canvas.paint([](float px, float py) {
        const float dx = px - centre, dy = py - centre;
        const float r = std::hypot(dx, dy), angle = std::atan2(dy, dx);
        const float along = (dx * std::cos(lightAngle) + dy * std::sin(lightAngle)) / capRadius;  // -1..1
        Colour c = mix(capShadowed, capLit, clamp01(0.5f + 0.5f * along));
        const float rings = valueNoise(r * 1.3f, 0.5f, 41u) - 0.5f;
        const float fine = random01(int(r * 4.0f), 7, 43u) - 0.5f;
        c = scaled(c, 1.0f + 0.1f * rings + 0.05f * fine);
        const float streak = std::pow(std::fabs(std::cos(angle - lightAngle)), 10.0f) * smoothstep(6.0f, 50.0f, r);
        c = mix(c, spunLight, 0.16f * streak);
        const float dimple = coverage(r - dimpleRadius);
        c = mix(c, scaled(c, 0.8f), dimple);
        c = mix(c, rimShine, 0.22f * coverage(outline(r - dimpleRadius, 1.0f)) * (1.0f - facing(angle)));
        return Paint{c, coverage(r - capRadius)};
    });
    // The soft rim where the cap meets the skirt: bright towards the light, dark away from it.
    canvas.paint([](float px, float py) {
        const float dx = px - centre, dy = py - centre;
        const float r = std::hypot(dx, dy), angle = std::atan2(dy, dx);
        const float ring = std::exp(-((r - capRadius) / 1.5f) * ((r - capRadius) / 1.5f));
        const float lit = facing(angle);
        return Paint{mix(rimShadow, rimShine, lit * lit), 0.9f * ring};
    });
    return canvas;
}

}  // namespace vantik::art
