#include "editor/components/ScaledTooltipLook.h"

#include <algorithm>

namespace vantik::ui {

namespace {
constexpr float kMinScale = 0.05f;
}

ScaledTooltipLook::ScaledTooltipLook(std::function<float()> scaleOfPlate) : scale(std::move(scaleOfPlate)) {}

float ScaledTooltipLook::currentScale() const { return scale ? std::max(scale(), kMinScale) : 1.0f; }

// The tip is placed as the framework places it, in design units around the pointer, then scaled to the window.
juce::Rectangle<int> ScaledTooltipLook::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                                         juce::Rectangle<int> parentArea)
{
    const float s = currentScale();
    const auto toDesign = juce::AffineTransform::scale(1.0f / s);
    const auto designBounds = juce::LookAndFeel_V4::getTooltipBounds(
        tipText, screenPos.toFloat().transformedBy(toDesign).roundToInt(),
        parentArea.toFloat().transformedBy(toDesign).getSmallestIntegerContainer());
    return designBounds.toFloat().transformedBy(juce::AffineTransform::scale(s)).getSmallestIntegerContainer();
}

void ScaledTooltipLook::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    const float s = currentScale();
    g.addTransform(juce::AffineTransform::scale(s));
    juce::LookAndFeel_V4::drawTooltip(g, text, juce::roundToInt((float) width / s),
                                      juce::roundToInt((float) height / s));
}

}  // namespace vantik::ui
