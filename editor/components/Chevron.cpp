/*
 * Paints the chevron button as the left or right arrow image from the shared resources, 14 by 22
 * pixels centred in its bounds, at 0.9 opacity unless highlighted.
 */
#include "editor/components/Chevron.h"

#include "editor/EditorResources.h"

namespace vantik::ui {

Chevron::Chevron(const juce::String& buttonName, bool pointsRight) : juce::Button(buttonName), right(pointsRight) {}

Chevron::~Chevron() = default;

void Chevron::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const auto& resources = loadResources();
    const auto b = getLocalBounds().toFloat();

    g.setOpacity(highlighted ? 1.0f : 0.9f);
    const auto& image = right ? resources.chevronRight : resources.chevronLeft;
    // A missing image leaves the button blank, but the opacity is still reset for later drawing.
    if (image.isValid())
        g.drawImage(image,
                    juce::Rectangle<float>(b.getX() + b.getWidth() / 2.0f - 7.0f,
                                           b.getY() + b.getHeight() / 2.0f - 11.0f, 14.0f, 22.0f),
                    juce::RectanglePlacement::stretchToFit);
    g.setOpacity(1.0f);
}

}  // namespace vantik::ui
