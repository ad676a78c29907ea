/*
 * Paints a toggle button that flips its own state on each click, drawing the on or off frame image
 * with dark or light text.
 */
#include "editor/components/Pill.h"

#include "editor/EditorResources.h"
#include "editor/components/NinePatch.h"

namespace vantik::ui {

Pill::Pill(const juce::String& buttonText) : juce::Button(buttonText) { setClickingTogglesState(true); }

Pill::~Pill() = default;

void Pill::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const auto& resources = loadResources();
    const bool on = getToggleState();
    const auto b = getLocalBounds().toFloat();

    // Borders of 16 image pixels keep the corners unscaled while the edges stretch.
    drawNinePatch(g, on ? resources.pillOn : resources.pillOff, b, 16, 16, 16, 16);

    g.setColour(juce::Colour(on ? 0xFF100C0A : 0xFFF0D7B0));
    g.setFont(makeFont(resources.medium, 13.0f));
    g.drawText(getButtonText(), b, juce::Justification::centred, false);

    // The hover outline appears only while off; an on pill keeps its frame unchanged.
    if (highlighted && !on) {
        g.setColour(juce::Colour(0xFFE8683A));
        g.drawRoundedRectangle(b.getX() + 1.0f, b.getY() + 1.0f, std::max(b.getWidth() - 2.0f, 0.0f),
                               std::max(b.getHeight() - 2.0f, 0.0f), 6.0f, 1.0f);
    }
}

}  // namespace vantik::ui
