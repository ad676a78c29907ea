/*
 * Paints a round light: a dark disc when off, or a lit disc inset 2 pixels inside a translucent
 * halo when active.
 */
#include "editor/components/VoiceLed.h"

namespace vantik::ui {

namespace {
const juce::Colour kLit{0xFFD6E27A};
const juce::Colour kDark{0xFF3A2A22};
}  // namespace

VoiceLed::VoiceLed() = default;

VoiceLed::~VoiceLed() = default;

void VoiceLed::paint(juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const juce::Rectangle<float> inner(b.getX() + 2.0f, b.getY() + 2.0f, std::max(b.getWidth() - 4.0f, 0.0f),
                                       std::max(b.getHeight() - 4.0f, 0.0f));
    if (active) {
        // The halo's alpha runs from 0.35 at brightness 0 to 0.75 at brightness 1.
        g.setColour(kLit.withAlpha(0.35f + 0.4f * brightness));
        g.fillEllipse(b);
        g.setColour(kLit);
    } else {
        g.setColour(kDark);
    }
    g.fillEllipse(inner);
}

}  // namespace vantik::ui
