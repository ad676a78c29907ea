/*
 * Fills its area with a translucent dark colour, and reports each mouse press through onClick when
 * one is set.
 */
#include "editor/components/Dimmer.h"

namespace vantik::ui {

Dimmer::Dimmer() { setName("overlay"); }

Dimmer::~Dimmer() = default;

void Dimmer::mouseDown(const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void Dimmer::paint(juce::Graphics& g) { g.fillAll(juce::Colour(0xCC080604)); }

}  // namespace vantik::ui
