/*
 * Paints a name field: a stretched frame image, a faint orange outline while hovered, and the text
 * centred on one line. The text is set smaller once it reaches 19 characters.
 */
#include "editor/components/NameButton.h"

#include "editor/EditorResources.h"
#include "editor/components/NinePatch.h"

namespace vantik::ui {

namespace {
constexpr int kLongNameChars = 19;  // from this length on the name is set smaller
}

NameButton::NameButton(const juce::String& buttonName) : juce::Button(buttonName) {}

NameButton::~NameButton() = default;

void NameButton::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const auto& resources = loadResources();
    const auto b = getLocalBounds();
    const auto bf = b.toFloat();

    drawNinePatch(g, resources.nameFrame, bf, 18, 18, 18, 18);

    if (highlighted) {
        g.setColour(juce::Colour(0xFFE8683A).withAlpha(0.35f));
        g.drawRoundedRectangle(bf.getX() + 1.0f, bf.getY() + 1.0f, std::max(bf.getWidth() - 2.0f, 0.0f),
                               std::max(bf.getHeight() - 2.0f, 0.0f), 6.0f, 1.2f);
    }

    g.setColour(juce::Colour(0xFFF0D7B0));
    g.setFont(makeFont(resources.medium, text.length() >= kLongNameChars ? 13.0f : 15.0f));
    // The text area is inset 16 pixels at the sides and 2 at top and bottom, clamped at zero; with
    // a single line allowed, a name that still does not fit is squashed or shortened.
    g.drawFittedText(text,
                     {b.getX() + 16, b.getY() + 2, std::max(b.getWidth() - 32, 0), std::max(b.getHeight() - 4, 0)},
                     juce::Justification::centred, 1);
}

}  // namespace vantik::ui
