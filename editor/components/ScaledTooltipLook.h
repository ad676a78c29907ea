#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantik::ui {

// The framework's tooltip, laid out and drawn at the editor's scale: the tooltip window is a child of the
// window, outside the scaled plate, so without this its text would stay at design size at every window width.
class ScaledTooltipLook : public juce::LookAndFeel_V4 {
public:
    // scale gives the plate's current scale (window pixels per design unit).
    explicit ScaledTooltipLook(std::function<float()> scale);

    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;

private:
    float currentScale() const;

    std::function<float()> scale;
};

}  // namespace vantik::ui
