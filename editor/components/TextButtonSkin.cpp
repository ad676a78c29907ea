/*
 * Paints a button as a dark rounded rectangle with an orange outline and a light one-line label.
 * Highlighting brightens both the fill and the outline, and the pressed state draws no
 * differently.
 */
#include "editor/components/TextButtonSkin.h"

#include "editor/EditorResources.h"

namespace vantik::ui {

TextButtonSkin::TextButtonSkin(const juce::String& buttonText) : juce::Button(buttonText) {}

TextButtonSkin::~TextButtonSkin() = default;

void TextButtonSkin::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const auto b = getLocalBounds();
    const auto bf = b.toFloat();

    g.setColour(juce::Colour(highlighted ? 0xFF3A2418 : 0xFF24160F));
    g.fillRoundedRectangle(bf, 5.0f);

    g.setColour(juce::Colour(0xFFE8683A).withAlpha(highlighted ? 0.9f : 0.55f));
    // The outline is inset by half a pixel and shrunk by one, so the 1-pixel stroke falls inside
    // the bounds. The max keeps a zero-sized button from giving a negative size.
    g.drawRoundedRectangle(bf.getX() + 0.5f, bf.getY() + 0.5f, std::max(bf.getWidth() - 1.0f, 0.0f),
                           std::max(bf.getHeight() - 1.0f, 0.0f), 5.0f, 1.0f);

    g.setColour(juce::Colour(0xFFF0D7B0));
    g.setFont(makeFont(loadResources().medium, 13.0f));
    g.drawFittedText(getButtonText(),
                     {b.getX() + 8, b.getY() + 2, std::max(b.getWidth() - 16, 0), std::max(b.getHeight() - 4, 0)},
                     juce::Justification::centred, 1);
}

}  // namespace vantik::ui
