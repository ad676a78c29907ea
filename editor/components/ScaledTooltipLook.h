#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantik::ui {

// The editor's tooltip: framed and filled like its menus, in its typeface, laid out and drawn at the editor's
// scale. The tooltip window is a child of the window, outside the scaled plate, so without this its text would
// stay at design size at every window width.
class ScaledTooltipLook : public juce::LookAndFeel_V4 {
public:
    static constexpr float kFontHeight = 14.0f;
    static constexpr int kMaxTextWidth = 400;
    // Around the text, in design units: the text inset of the editor's fields at the sides.
    static constexpr int kPaddingX = 8;
    static constexpr int kPaddingY = 4;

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
