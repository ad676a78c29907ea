#pragma once

// A floating-point picture with premultiplied alpha, painted pixel by pixel.

#include <cstdint>
#include <vector>

namespace vantik::art {

struct Colour {
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

// #RRGGBB as a colour with channels 0..1.
constexpr Colour rgb(std::uint32_t hex)
{
    return {float((hex >> 16) & 0xFFu) / 255.0f, float((hex >> 8) & 0xFFu) / 255.0f, float(hex & 0xFFu) / 255.0f};
}

constexpr Colour mix(Colour a, Colour b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

constexpr Colour scaled(Colour c, float k) { return {c.r * k, c.g * k, c.b * k}; }

// What a painter function returns for one pixel: a colour and how much of it covers the pixel.
struct Paint {
    Colour colour;
    float alpha = 0.0f;
};

struct Pixel {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;  // premultiplied
};

class Canvas {
public:
    Canvas(int width, int height) : w(width), h(height), pixels(std::size_t(width) * std::size_t(height)) {}

    int width() const { return w; }
    int height() const { return h; }
    const Pixel& at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }

    // Source-over: the colour at the given opacity on top of what is there.
    void over(int x, int y, Colour c, float alpha);
    // Light added on top (pictures drawn on black); the pixel becomes opaque.
    void add(int x, int y, Colour c, float amount);

    // Calls painter(px, py) with the centre of every pixel and paints the returned Paint over it.
    template <class Painter>
    void paint(Painter&& painter)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Paint p = painter(float(x) + 0.5f, float(y) + 0.5f);
                if (p.alpha > 0.0f)
                    over(x, y, p.colour, p.alpha);
            }
    }

    // Calls painter(px, py) for every pixel and adds the returned light (colour times alpha).
    template <class Painter>
    void light(Painter&& painter)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Paint p = painter(float(x) + 0.5f, float(y) + 0.5f);
                if (p.alpha > 0.0f)
                    add(x, y, p.colour, p.alpha);
            }
    }

private:
    Pixel& ref(int x, int y) { return pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }

    int w, h;
    std::vector<Pixel> pixels;
};

// 8-bit channels, row by row: RGB (alpha dropped, the picture must be opaque) or RGBA (straight alpha).
// A fixed, position-seeded dither of half a step keeps smooth dark gradients from banding.
std::vector<std::uint8_t> toBytes(const Canvas& canvas, int channels, std::uint32_t ditherSeed);

}  // namespace vantik::art
