// Soft amber light: the decoration and the glow of the plate's top-right corner, and the halo of a touched knob.

#include "tools/art/Noise.h"
#include "tools/art/Palette.h"
#include "tools/art/Pictures.h"
#include "tools/art/Shapes.h"

#include <cmath>

namespace vantik::art {
namespace {

constexpr Colour hotLight = palette::gold;
constexpr Colour warmLight = palette::flame;
constexpr Colour scaleMarks = palette::amber;

constexpr float pi = 3.14159265358979f;

// The corner decoration is drawn stretched into (860, -20, 460, 460) of the plate: its own pixels are 0.535
// plate pixels, and the plate's top-right corner lies at (785, 37) of the picture.
constexpr float cornerScale = 460.0f / 860.0f;
constexpr float cornerSourceX = (1280.0f - 860.0f) / cornerScale;
constexpr float cornerSourceY = 20.0f / cornerScale;

// Arcs of dial marks around the corner, as on a front panel: radius in picture pixels, marks per quarter turn.
struct MarkRing {
    float radius;
    int marks;
    float length;
};
constexpr MarkRing markRings[] = {{250.0f, 24, 14.0f}, {430.0f, 48, 10.0f}};
constexpr float ringRadii[] = {160.0f, 330.0f, 520.0f};

// How far a point lies inside the quarter turn that opens from the corner towards the plate (left and down).
float quarterWeight(float dx, float dy)
{
    const float angle = std::atan2(dy, -dx);  // 0 pointing left, pi / 2 pointing down
    return smoothstep(-0.15f, 0.2f, angle) * smoothstep(pi * 0.5f + 0.15f, pi * 0.5f - 0.2f, angle);
}

float dialMarks(float dx, float dy, float r)
{
    float total = 0.0f;
    for (const MarkRing& ring : markRings) {
        const float radial = std::fabs(r - ring.radius) - ring.length * 0.5f;
        if (radial > 2.0f)
            continue;
        const float step = (pi * 0.5f) / float(ring.marks);
        const float angle = std::atan2(dy, -dx);
        const float nearest = std::round(angle / step) * step;
        const float across = std::fabs(angle - nearest) * r - 1.4f;  // marks 2.8 picture pixels wide
        total = std::max(total, coverage(std::max(radial, across)));
    }
    return total;
}

float thinRings(float r)
{
    float total = 0.0f;
    for (float radius : ringRadii)
        total = std::max(total, coverage(outline(r - radius, 2.4f)));
    return total;
}

}  // namespace

Canvas drawCorner()
{
    Canvas canvas(860, 860);
    canvas.paint([](float px, float py) {
        const float dx = px - cornerSourceX, dy = py - cornerSourceY;
        const float r = std::hypot(dx, dy);
        const float edges = smoothstep(0.0f, 240.0f, px) * smoothstep(860.0f, 620.0f, py);
        const float haze =
            0.42f * std::exp(-(r / 210.0f) * (r / 210.0f)) + 0.1f * std::exp(-(r / 420.0f) * (r / 420.0f));
        const float fade = std::exp(-r / 420.0f) * quarterWeight(dx, dy);
        const float lines = std::max(0.16f * thinRings(r), 0.3f * dialMarks(dx, dy, r)) * fade;
        const float alpha = (haze + lines * (1.0f - haze)) * edges;
        const Colour hazeColour = mix(hotLight, warmLight, smoothstep(40.0f, 420.0f, r));
        const Colour colour = mix(hazeColour, scaleMarks, lines / std::max(alpha, 1e-6f) * edges);
        return Paint{colour, alpha};
    });
    return canvas;
}

Canvas drawGlow()
{
    // Drawn stretched into (760, -40, 560, 420) of the plate: the light is shaped in plate pixels so that it is
    // round on screen, centred just inside the plate's top-right corner.
    constexpr float sx = 560.0f / 1280.0f, sy = 420.0f / 720.0f;
    constexpr float centreX = 1262.0f, centreY = 6.0f;
    Canvas canvas(1280, 720);
    canvas.light([](float px, float py) {
        const float plateX = 760.0f + px * sx, plateY = -40.0f + py * sy;
        const float r = std::hypot(plateX - centreX, plateY - centreY);
        const float brightness =
            0.34f * std::exp(-(r / 120.0f) * (r / 120.0f)) + 0.14f * std::exp(-(r / 290.0f) * (r / 290.0f));
        const float edges = smoothstep(0.0f, 180.0f, px) * smoothstep(720.0f, 560.0f, py);
        const float shimmer = 1.0f + 0.04f * (valueNoise(px / 40.0f, py / 40.0f, 31u) - 0.5f);
        const Colour colour = mix(warmLight, hotLight, std::exp(-(r / 150.0f) * (r / 150.0f)));
        return Paint{colour, brightness * edges * shimmer};
    });
    return canvas;
}

Canvas drawKnobGlow()
{
    // Drawn into a square of 1.55 knob faces around a face: the face covers the inner 65 % of the radius, so the
    // light peaks just outside it and dies out before the picture's edge.
    constexpr float centre = 128.0f, faceEdge = 84.0f;
    Canvas canvas(256, 256);
    canvas.light([](float px, float py) {
        const float r = std::hypot(px - centre, py - centre);
        const float outside = std::max(r - faceEdge, 0.0f);
        const float ring = 0.85f * std::exp(-(outside / 16.0f) * (outside / 16.0f));
        const float tail = 0.3f * std::exp(-(outside / 30.0f) * (outside / 30.0f));
        const float edge = smoothstep(127.5f, 104.0f, r);
        const Colour colour = mix(warmLight, palette::amber, std::exp(-(outside / 14.0f) * (outside / 14.0f)));
        return Paint{colour, (ring + tail) * edge};
    });
    return canvas;
}

}  // namespace vantik::art
