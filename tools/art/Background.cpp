// The plate behind every control: a dark, brushed, warm metal panel with a few engraved sections.

#include "tools/art/Noise.h"
#include "tools/art/Palette.h"
#include "tools/art/Pictures.h"
#include "tools/art/Shapes.h"

#include <cmath>

namespace vantik::art {
namespace {

constexpr Colour surfaceTop = rgb(0x18110D);
constexpr Colour surfaceBottom = rgb(0x0F0B09);
constexpr Colour engraveDark = rgb(0x060403);
constexpr Colour engraveLight = palette::ember;
constexpr Colour bevelLight = palette::rim;

constexpr float width = 1280.0f, height = 720.0f;

// The sections, in plate pixels: the header strip, the oscillator well and the main knob deck.
constexpr float headerBottom = 56.5f;
constexpr float wellLeft = 14.0f, wellTop = 303.0f, wellRight = 1266.0f, wellBottom = 553.0f, wellRadius = 12.0f;
constexpr float deckLeft = 14.0f, deckTop = 560.0f, deckRight = 1266.0f, deckBottom = 708.0f, deckRadius = 12.0f;
constexpr float displayLeft = 20.0f, displayTop = 64.0f, displayRight = 1208.0f, displayBottom = 300.0f;
constexpr float meterLeft = 1216.0f, meterTop = 144.0f, meterRight = 1252.0f, meterBottom = 252.0f;
constexpr float ledX = 1112.0f, ledY = 34.0f, ledBezel = 11.0f;

Colour brushedMetal(float px, float py)
{
    const float t = smoothstep(0.0f, height, py);
    const Colour base = mix(surfaceTop, surfaceBottom, t);
    const float streaks = valueNoise(px * 0.006f, py * 0.9f, 11u) - 0.5f;
    const float fineStreaks = valueNoise(px * 0.03f, py * 1.7f, 17u) - 0.5f;
    const float mottle = fractalNoise(px / 240.0f, py / 240.0f, 12u, 4) - 0.5f;
    const float grain = random01(int(px), int(py), 13u) - 0.5f;
    float k = 1.0f + 0.05f * streaks + 0.03f * fineStreaks + 0.07f * mottle + 0.03f * grain;
    const float vx = (px - width * 0.5f) / (width * 0.5f), vy = (py - height * 0.45f) / (height * 0.55f);
    k *= 1.0f - 0.3f * smoothstep(0.55f, 1.5f, std::sqrt(vx * vx * 0.85f + vy * vy));
    return scaled(base, k);
}

// A horizontal engraved line: a dark groove with a lit lower lip, fading out towards the plate's sides.
Colour engraveLine(Colour c, float px, float py, float y)
{
    const float fade = smoothstep(0.0f, 80.0f, px) * smoothstep(width, width - 80.0f, px);
    c = mix(c, engraveDark, 0.65f * fade * coverage(std::fabs(py - y) - 0.5f));
    return mix(c, engraveLight, 0.55f * fade * coverage(std::fabs(py - y - 1.0f) - 0.5f));
}

// A recess: darker floor, shadow under its upper edge, a dark rim and a lit lower lip.
Colour recess(Colour c, float py, float d, float top, float depth)
{
    const float inside = coverage(d);
    const float shadow = 0.5f * std::exp(-(py - top) / 7.0f) + 0.3f * std::exp(d / 4.0f);
    c = mix(c, scaled(c, depth * (1.0f - clamp01(shadow))), inside);
    c = mix(c, engraveDark, 0.7f * coverage(outline(d, 1.0f)));
    const float lowerLip = coverage(outline(d - 1.2f, 1.0f)) * smoothstep(top + 20.0f, top + 60.0f, py);
    return mix(c, engraveLight, 0.6f * lowerLip);
}

// A raised plate: a lighter top with a lit upper edge and a shadow under it.
Colour raisedPlate(Colour c, float py, float d, float top, float bottom)
{
    const float inside = coverage(d);
    const float lift = 1.16f - 0.1f * smoothstep(top, bottom, py);
    c = mix(c, scaled(c, lift), inside);
    const float upperEdge = coverage(outline(d + 1.0f, 1.0f)) * smoothstep(top + 14.0f, top + 2.0f, py);
    c = mix(c, bevelLight, 0.45f * upperEdge);
    c = mix(c, engraveDark, 0.55f * coverage(outline(d, 1.0f)) * smoothstep(top + 10.0f, bottom, py));
    const float below = (1.0f - inside) * std::exp(-std::max(d, 0.0f) / 3.0f) * smoothstep(bottom - 20.0f, bottom, py);
    return mix(c, engraveDark, 0.45f * below);
}

// A soft shadow around the display window, a little lower than the window, so it sits in the plate.
Colour displayShadow(Colour c, float px, float py)
{
    const float d = roundedBox(px, py - 2.0f, displayLeft, displayTop, displayRight, displayBottom, 8.0f);
    if (d <= 0.0f)
        return c;
    return mix(c, engraveDark, 0.5f * std::exp(-d / 6.0f));
}

Colour ledBezelRing(Colour c, float px, float py)
{
    const float d = circle(px, py, ledX, ledY, ledBezel);
    c = mix(c, scaled(c, 0.55f), coverage(d));
    c = mix(c, engraveDark, 0.7f * coverage(outline(d, 1.0f)));
    const float lowerLip = coverage(outline(d - 1.2f, 1.0f)) * smoothstep(ledY - 2.0f, ledY + 8.0f, py);
    return mix(c, engraveLight, 0.7f * lowerLip);
}

}  // namespace

Canvas drawBackground()
{
    Canvas canvas{int(width), int(height)};
    canvas.paint([](float px, float py) {
        Colour c = brushedMetal(px, py);
        if (py < headerBottom)
            c = scaled(c, 1.06f);
        c = engraveLine(c, px, py, headerBottom);
        c = displayShadow(c, px, py);
        c = recess(c, py, roundedBox(px, py, wellLeft, wellTop, wellRight, wellBottom, wellRadius), wellTop, 0.8f);
        c = raisedPlate(c, py, roundedBox(px, py, deckLeft, deckTop, deckRight, deckBottom, deckRadius), deckTop,
                        deckBottom);
        c = recess(c, py, roundedBox(px, py, meterLeft, meterTop, meterRight, meterBottom, 5.0f), meterTop, 0.7f);
        c = ledBezelRing(c, px, py);
        return Paint{c, 1.0f};
    });
    return canvas;
}

}  // namespace vantik::art
