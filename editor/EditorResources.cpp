#include "editor/EditorResources.h"

#include <VantikBinaryData.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace vantik::ui {
namespace {

juce::Image decode(const char* data, int size) { return juce::ImageCache::getFromMemory(data, size); }

juce::Typeface::Ptr typefaceFrom(const char* data, int size)
{
    auto typeface = juce::Typeface::createSystemTypefaceFor(data, size_t(size));
    // FreeType hands back a typeface object even for bytes it cannot read; such a one has no name.
    if (typeface == nullptr || typeface->getName().isEmpty())
        return nullptr;
    return typeface;
}

EditorResources decodeAll()
{
    using namespace VantikBinary;
    EditorResources r;
    r.background = decode(background_png, background_pngSize);
    r.corner = decode(corner_png, corner_pngSize);
    r.glow = decode(glow_png, glow_pngSize);
    r.logo = decode(logo_png, logo_pngSize);
    r.nameFrame = decode(name_frame_png, name_frame_pngSize);
    r.gear = decode(gear_png, gear_pngSize);
    r.chevronLeft = decode(chevron_left_png, chevron_left_pngSize);
    r.chevronRight = decode(chevron_right_png, chevron_right_pngSize);
    r.panelFrame = decode(panel_frame_png, panel_frame_pngSize);
    r.pillOff = decode(pill_off_png, pill_off_pngSize);
    r.pillOn = decode(pill_on_png, pill_on_pngSize);
    r.waveFrame = decode(wave_frame_png, wave_frame_pngSize);
    r.knobFace = decode(knob_face_png, knob_face_pngSize);
    r.knobGlow = decode(knob_glow_png, knob_glow_pngSize);
    r.glow = blackToAlpha(r.glow);
    r.knobGlow = blackToAlpha(r.knobGlow);
    r.regular = typefaceFrom(Jost_400Regular_ttf, Jost_400Regular_ttfSize);
    r.medium = typefaceFrom(Jost_500Medium_ttf, Jost_500Medium_ttfSize);
    return r;
}

// The store is released when the framework shuts down (the last plug-in instance going, or the library
// unloading), before the framework's leak detectors look for live images; a later start fills it anew.
class Store : private juce::DeletedAtShutdown {
public:
    explicit Store(EditorResources decoded) : resources(std::move(decoded)) {}
    ~Store() override;

    const EditorResources resources;
};

std::mutex storeMutex;
std::atomic<Store*> store{nullptr};

Store::~Store()
{
    const std::lock_guard<std::mutex> lock(storeMutex);
    store.store(nullptr, std::memory_order_release);
}

std::uint8_t toByte(float value) { return std::uint8_t(std::clamp(std::lround(value * 255.0f), 0L, 255L)); }

// The framework keeps ARGB pixels premultiplied; rounding to nearest keeps the read-back colour within a step.
std::uint8_t premultiplied(std::uint8_t channel, std::uint8_t alpha)
{
    return std::uint8_t((unsigned(channel) * unsigned(alpha) + 127u) / 255u);
}

}  // namespace

const EditorResources& loadResources()
{
    if (const Store* filled = store.load(std::memory_order_acquire))
        return filled->resources;
    const std::lock_guard<std::mutex> lock(storeMutex);
    if (const Store* filled = store.load(std::memory_order_relaxed))
        return filled->resources;
    // Decoding first registers the framework's image cache and font list for shutdown before the store, so the
    // store goes first.
    auto decoded = decodeAll();
    auto* created = new Store(std::move(decoded));
    store.store(created, std::memory_order_release);
    return created->resources;
}

juce::Image blackToAlpha(const juce::Image& source)
{
    if (!source.isValid())
        return {};
    const auto argb = source.convertedToFormat(juce::Image::ARGB);
    juce::Image result(juce::Image::ARGB, argb.getWidth(), argb.getHeight(), true);
    const juce::Image::BitmapData in(argb, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out(result, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < argb.getHeight(); ++y)
        for (int x = 0; x < argb.getWidth(); ++x) {
            const auto c = in.getPixelColour(x, y);
            const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
            const float m = std::max({r, g, b});
            if (m < 0.004f)
                continue;
            const auto alpha = toByte(m);
            auto* pixel = reinterpret_cast<juce::PixelARGB*>(out.getPixelPointer(x, y));
            pixel->setARGB(alpha, premultiplied(toByte(r / m), alpha), premultiplied(toByte(g / m), alpha),
                           premultiplied(toByte(b / m), alpha));
        }
    return result;
}

juce::Font makeFont(const juce::Typeface::Ptr& typeface, float height)
{
    if (typeface == nullptr)
        return juce::Font(height);
    return juce::Font(typeface).withHeight(height);
}

}  // namespace vantik::ui
