/*
 * Blends colours into the canvas's premultiplied float pixels and turns them into 8-bit bytes.
 * over does premultiplied source-over, while add accumulates light and makes the pixel opaque.
 * toBytes walks rows top to bottom, using one position-seeded dither per pixel, and for four
 * channels divides colour by alpha before quantising.
 */
#include "tools/art/Canvas.h"

#include "tools/art/Noise.h"

#include <algorithm>
#include <cmath>

namespace vantik::art {

void Canvas::over(int x, int y, Colour c, float alpha)
{
    // Out-of-range coverage from a painter is clamped, so the stored alpha stays within 0..1.
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    Pixel& p = ref(x, y);
    const float keep = 1.0f - alpha;
    p.r = c.r * alpha + p.r * keep;
    p.g = c.g * alpha + p.g * keep;
    p.b = c.b * alpha + p.b * keep;
    p.a = alpha + p.a * keep;
}

void Canvas::add(int x, int y, Colour c, float amount)
{
    Pixel& p = ref(x, y);
    // Sums may exceed 1; toByte later clamps them to 255.
    p.r += c.r * amount;
    p.g += c.g * amount;
    p.b += c.b * amount;
    p.a = 1.0f;
}

namespace {

std::uint8_t toByte(float value, float dither)
{
    if (value <= 0.0f)
        return 0;
    // Example: 0.5 gives 127.5, and a dither of -0.3 makes it 127.2, which rounds to 127.
    return std::uint8_t(std::clamp(std::lround(value * 255.0f + dither), 0L, 255L));
}

}  // namespace

std::vector<std::uint8_t> toBytes(const Canvas& canvas, int channels, std::uint32_t ditherSeed)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::size_t(canvas.width()) * std::size_t(canvas.height()) * std::size_t(channels));
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const Pixel& p = canvas.at(x, y);
            const float d = random01(x, y, ditherSeed) - 0.5f;
            if (channels == 3) {
                bytes.push_back(toByte(p.r, d));
                bytes.push_back(toByte(p.g, d));
                bytes.push_back(toByte(p.b, d));
                continue;
            }
            const std::uint8_t alpha = toByte(p.a, d);
            // With zero alpha there is no colour to recover, so the pixel is written as four zero
            // bytes.
            const float unpremultiply = p.a > 0.0f ? 1.0f / p.a : 0.0f;
            bytes.push_back(alpha == 0 ? 0 : toByte(p.r * unpremultiply, d));
            bytes.push_back(alpha == 0 ? 0 : toByte(p.g * unpremultiply, d));
            bytes.push_back(alpha == 0 ? 0 : toByte(p.b * unpremultiply, d));
            bytes.push_back(alpha);
        }
    return bytes;
}

}  // namespace vantik::art
