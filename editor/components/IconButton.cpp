/*
 * Paints a rounded-rectangle button in one of two forms. When dice is set, it draws five pips:
 * four at corners around a centre pip. Otherwise it draws the shared gear image, stretched into
 * the frame less a 6-px inset. A highlighted button changes both fill and outline colour.
 */
#include "editor/components/IconButton.h"

#include "editor/EditorResources.h"

namespace vantik::ui {

namespace {
constexpr float kPipDiameter = 3.2f;
constexpr float kPipSpacing = 6.0f;  // from the centre; neighbouring pips are twice this apart
}  // namespace

IconButton::IconButton(const juce::String& buttonName) : juce::Button(buttonName) {}

IconButton::~IconButton() = default;

void IconButton::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const auto b = getLocalBounds().toFloat();
    // Inset by 1 px so the 1-px outline stays inside the bounds, clamped at zero for tiny buttons.
    const juce::Rectangle<float> r(b.getX() + 1.0f, b.getY() + 1.0f, std::max(b.getWidth() - 2.0f, 0.0f),
                                   std::max(b.getHeight() - 2.0f, 0.0f));

    g.setColour(juce::Colour(highlighted ? 0xFF2A1812 : 0xFF1A120E));
    g.fillRoundedRectangle(r, 6.0f);
    g.setColour(juce::Colour(highlighted ? 0xFFF5AA64 : 0xFF4A3428));
    g.drawRoundedRectangle(r, 6.0f, 1.0f);

    if (dice) {
        const auto c = r.getCentre();
        const float s = kPipSpacing;
        const juce::Point<float> pips[] = {{-s, -s}, {s, -s}, {0.0f, 0.0f}, {-s, s}, {s, s}};
        g.setColour(juce::Colour(0xFFF0D7B0));
        for (const auto& p : pips)
            g.fillEllipse(c.x + p.x - kPipDiameter / 2.0f, c.y + p.y - kPipDiameter / 2.0f, kPipDiameter, kPipDiameter);
        // Returns so the gear is not drawn over the pips.
        return;
    }

    const auto& gear = loadResources().gear;
    // If the image failed to load, only the frame is drawn.
    if (gear.isValid())
        g.drawImage(gear,
                    juce::Rectangle<float>(r.getX() + 6.0f, r.getY() + 6.0f, std::max(r.getWidth() - 12.0f, 0.0f),
                                           std::max(r.getHeight() - 12.0f, 0.0f)),
                    juce::RectanglePlacement::stretchToFit);
}

}  // namespace vantik::ui
