#include "editor/components/ScaledTooltipLook.h"

#include "editor/EditorResources.h"
#include "editor/components/EditorLook.h"

#include <algorithm>
#include <cmath>

namespace vantik::ui {

namespace {
constexpr float kMinScale = 0.05f;

juce::TextLayout layoutTip(const juce::String& text)
{
    juce::AttributedString s;
    s.setJustification(juce::Justification::centred);
    s.append(text, makeFont(loadResources().medium, ScaledTooltipLook::kFontHeight),
             juce::Colour(EditorLook::kMenuText));
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(s, (float) ScaledTooltipLook::kMaxTextWidth);
    return layout;
}
}  // namespace

ScaledTooltipLook::ScaledTooltipLook(std::function<float()> scaleOfPlate) : scale(std::move(scaleOfPlate)) {}

float ScaledTooltipLook::currentScale() const { return scale ? std::max(scale(), kMinScale) : 1.0f; }

// The tip is placed as the framework places it, in design units around the pointer (right of and below it, or
// left of and above it in the far half), then scaled to the window.
juce::Rectangle<int> ScaledTooltipLook::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                                         juce::Rectangle<int> parentArea)
{
    const float s = currentScale();
    const auto toDesign = juce::AffineTransform::scale(1.0f / s);
    const auto pointer = screenPos.toFloat().transformedBy(toDesign).roundToInt();
    const auto area = parentArea.toFloat().transformedBy(toDesign).getSmallestIntegerContainer();

    const auto layout = layoutTip(tipText);
    const int w = (int) std::ceil(layout.getWidth()) + 2 * kPaddingX;
    const int h = (int) std::ceil(layout.getHeight()) + 2 * kPaddingY;
    const juce::Rectangle<int> designBounds(pointer.x > area.getCentreX() ? pointer.x - (w + 12) : pointer.x + 24,
                                            pointer.y > area.getCentreY() ? pointer.y - (h + 6) : pointer.y + 6, w, h);
    return designBounds.constrainedWithin(area)
        .toFloat()
        .transformedBy(juce::AffineTransform::scale(s))
        .getSmallestIntegerContainer();
}

void ScaledTooltipLook::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The window is opaque: every pixel is filled, square like a menu's.
    g.fillAll(juce::Colour(EditorLook::kMenuBackground));
    const float s = currentScale();
    g.addTransform(juce::AffineTransform::scale(s));
    const float w = (float) width / s, h = (float) height / s;
    g.setColour(juce::Colour(EditorLook::kMenuOutline));
    g.drawRect(juce::Rectangle<float>(w, h), 1.0f);
    layoutTip(text).draw(g, juce::Rectangle<float>(w, h).reduced((float) kPaddingX, (float) kPaddingY));
}

}  // namespace vantik::ui
