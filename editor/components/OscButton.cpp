/*
 * Paints an oscillator selector from the fields its owner sets. It draws a filled rounded body, an
 * outline marking selection or hover, a lamp lit when enabled with a halo that brightens with
 * activity, and the one-based oscillator number below the lamp.
 */
#include "editor/components/OscButton.h"

#include "editor/EditorResources.h"

namespace vantik::ui {

namespace {
const juce::Colour kLight{0xFFFFB25A};
const juce::Colour kDark{0xFF3A2A22};
}  // namespace

OscButton::OscButton(int oscillatorIndex) : juce::Button({}), index(oscillatorIndex)
{
    // Index 0 is named osc1, counting from one like the label drawn below.
    setName("osc" + juce::String(oscillatorIndex + 1));
}

OscButton::~OscButton() = default;

void OscButton::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const auto b = getLocalBounds().toFloat();
    // Inset by one pixel so that the outline stays inside the bounds.
    const juce::Rectangle<float> r(b.getX() + 1.0f, b.getY() + 1.0f, std::max(b.getWidth() - 2.0f, 0.0f),
                                   std::max(b.getHeight() - 2.0f, 0.0f));

    g.setColour(juce::Colour(selected ? 0xFF2A1812 : 0xFF1A120E));
    g.fillRoundedRectangle(r, 5.0f);
    if (selected) {
        g.setColour(juce::Colour(0xFFF0D7B0));
        g.drawRoundedRectangle(r, 5.0f, 1.6f);
    } else {
        g.setColour(juce::Colour(highlighted ? 0xFFE8683A : 0xFF4A3428));
        g.drawRoundedRectangle(r, 5.0f, 1.0f);
    }

    const float cx = r.getX() + r.getWidth() / 2.0f;
    if (enabled) {
        // Activity is clamped to 0..1, so the halo's alpha runs from about 0.16 (0.35 × 0.45) at
        // rest to 0.35 when fully active.
        const float glow = 0.45f + 0.55f * juce::jlimit(0.0f, 1.0f, activity);
        g.setColour(kLight.withAlpha(0.35f * glow));
        g.fillEllipse(cx - 8.0f, 5.0f, 16.0f, 16.0f);
        g.setColour(kLight);
    } else {
        g.setColour(kDark);
    }
    g.fillEllipse(cx - 4.0f, 9.0f, 8.0f, 8.0f);

    const auto local = getLocalBounds();
    g.setColour(juce::Colour(enabled ? 0xFFF0D7B0 : 0xFFC9A882));
    g.setFont(makeFont(loadResources().medium, 11.0f));
    g.drawText(
        juce::String(index + 1),
        juce::Rectangle<int>(local.getX(), local.getY() + 16, local.getWidth(), std::max(local.getHeight() - 16, 0)),
        juce::Justification::centred, false);
}

}  // namespace vantik::ui
