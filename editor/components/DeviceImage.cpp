/*
 * Draws a component's painting through an off-screen image laid out on device pixels.
 * deviceTransformOf reads the software renderer's current transform. DeviceImageCache::draw uses
 * it to size the image to the covered pixels, paints into it at the same scale and sub-pixel
 * offset, and copies it back so that one image pixel lands on one device pixel.
 * bufferToDeviceImage installs a DeviceCachedComponentImage, which ties a cache to the component's
 * own painting; any invalidation drops the whole picture.
 */
#include "editor/components/DeviceImage.h"

#include <cmath>

namespace vantik::ui {

namespace {

// The software renderer keeps its transform in its state stack, which it does not publish.
struct SoftwareTransform : juce::LowLevelGraphicsSoftwareRenderer {
    static juce::AffineTransform of(juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        // A member pointer taken through the derived type reaches the renderer's protected state
        // stack, whose top holds the user-to-device transform.
        auto& stack = renderer.*(&SoftwareTransform::stack);
        return stack->transform.getTransform();
    }
};

// Drawn a little past the whole pixel, an image with a whole-pixel offset takes the renderer's plain copy
// (float error below the whole pixel would make it resample).
constexpr float kSnap = 1.0f / 32.0f;
constexpr float kSameFraction = 1.0f / 256.0f;

// Values within 1/256 count as equal, so tiny float drift does not force a new render.
bool same(float a, float b) { return std::abs(a - b) < kSameFraction; }

class DeviceCachedComponentImage : public juce::CachedComponentImage {
public:
    explicit DeviceCachedComponentImage(juce::Component& c) : owner(c) {}

    void paint(juce::Graphics& g) override
    {
        cache.draw(
            g, owner.getLocalBounds(), owner.isOpaque(),
            [this](juce::Graphics& ig) { owner.paintEntireComponent(ig, true); }, owner.getAlpha());
    }
    bool invalidateAll() override
    {
        cache.invalidate();
        return true;
    }
    bool invalidate(const juce::Rectangle<int>&) override
    {
        cache.invalidate();
        return true;
    }
    void releaseResources() override { cache.release(); }

private:
    juce::Component& owner;
    DeviceImageCache cache;
};

}  // namespace

std::optional<juce::AffineTransform> deviceTransformOf(juce::Graphics& g)
{
    if (auto* software = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*>(&g.getInternalContext()))
        return SoftwareTransform::of(*software);
    return std::nullopt;
}

void DeviceImageCache::draw(juce::Graphics& g, juce::Rectangle<int> area, bool opaque, const Painter& paint,
                            float opacity)
{
    if (area.isEmpty())
        return;
    const auto transform = deviceTransformOf(g);
    // Anything other than a software context with a positive, axis-aligned scale is painted
    // directly, clipped to area, with no caching.
    if (!transform || transform->mat01 != 0.0f || transform->mat10 != 0.0f || transform->mat00 <= 0.0f
        || transform->mat11 <= 0.0f) {
        juce::Graphics::ScopedSaveState state(g);
        if (g.reduceClipRegion(area))
            paint(g);
        return;
    }

    const float sx = transform->mat00, sy = transform->mat11;
    const float left = sx * (float) area.getX() + transform->mat02;
    const float top = sy * (float) area.getY() + transform->mat12;
    const float pixelX = std::floor(left), pixelY = std::floor(top);
    // Example: scale 2, area x 10 and translation 3.5 give left 23.5, so the image starts at
    // device pixel 23 with fraction 0.5, and a width of 100 needs ceil(0.5 + 200) = 201 pixels.
    const float fx = left - pixelX, fy = top - pixelY;
    const int width = std::max(1, (int) std::ceil(fx + sx * (float) area.getWidth()));
    const int height = std::max(1, (int) std::ceil(fy + sy * (float) area.getHeight()));

    if (!valid || area != renderedArea || !same(sx, scaleX) || !same(sy, scaleY) || !same(fx, fractionX)
        || !same(fy, fractionY) || image.getWidth() != width || image.getHeight() != height) {
        // A new image is made when the size or the presence of an alpha channel no longer matches;
        // a reused transparent image is cleared before painting.
        if (image.getWidth() != width || image.getHeight() != height || image.hasAlphaChannel() == opaque)
            image = juce::Image(opaque ? juce::Image::RGB : juce::Image::ARGB, width, height, !opaque);
        else if (!opaque)
            image.clear(image.getBounds());
        {
            juce::Graphics ig(image);
            // The painter's area origin lands at the fraction inside the image, so the image holds
            // the pixels that direct drawing would cover.
            ig.addTransform(juce::AffineTransform::translation((float) -area.getX(), (float) -area.getY())
                                .scaled(sx, sy)
                                .translated(fx, fy));
            if (ig.reduceClipRegion(area))
                paint(ig);
        }
        renderedArea = area;
        scaleX = sx;
        scaleY = sy;
        fractionX = fx;
        fractionY = fy;
        valid = true;
    }

    juce::Graphics::ScopedSaveState state(g);
    // The image is drawn at the current colour's alpha, so a black colour carries the opacity.
    g.setColour(juce::Colours::black.withAlpha(opacity));
    g.drawImageTransformed(
        image, juce::AffineTransform::translation(pixelX + kSnap, pixelY + kSnap).followedBy(transform->inverted()));
}

void bufferToDeviceImage(juce::Component& component)
{
    component.setCachedComponentImage(new DeviceCachedComponentImage(component));
}

}  // namespace vantik::ui
