#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace vantik::ui {

// The transform from g's user space to its device pixels, when g draws in software (every context here);
// nothing for other contexts.
std::optional<juce::AffineTransform> deviceTransformOf(juce::Graphics& g);

// A picture of part of a component kept at the device's own resolution and sub-pixel position, so that
// drawing it again is a plain copy of pixels that look as the direct drawing would. It renders anew when
// invalidated or when the device scale or position within a pixel changes; under a rotating or skewing
// transform it draws directly every time.
class DeviceImageCache {
public:
    using Painter = std::function<void(juce::Graphics&)>;

    // Draws what paint draws inside area (user space of g), from the cache where it is valid. opacity is
    // applied when the picture is copied.
    void draw(juce::Graphics& g, juce::Rectangle<int> area, bool opaque, const Painter& paint, float opacity = 1.0f);
    void invalidate() { valid = false; }
    void release()
    {
        image = {};
        valid = false;
    }

private:
    juce::Image image;
    juce::Rectangle<int> renderedArea;
    float scaleX = 0.0f, scaleY = 0.0f, fractionX = 0.0f, fractionY = 0.0f;
    bool valid = false;
};

// Keeps a component and its children as a device-resolution picture, redrawn only after repaint() (of it
// or a child) or a change of scale or sub-pixel position.
void bufferToDeviceImage(juce::Component& component);

}  // namespace vantik::ui
