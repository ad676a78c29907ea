#include "editor/components/Overlay.h"

namespace vantik::ui {
Overlay::Overlay(const juce::String& t) : title(t)
{
    setName("overlay");
    viewport.setViewedComponent(&content, false);
    viewport.setScrollBarsShown(false, false);
    addAndMakeVisible(viewport);
}
Overlay::~Overlay() { viewport.setViewedComponent(nullptr, false); }
void Overlay::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) {}
void Overlay::paint(juce::Graphics& g) { g.fillAll(juce::Colour(0xff140e0b)); }
void Overlay::resized() { viewport.setBounds(getLocalBounds().reduced(14, 48)); }
}  // namespace vantik::ui
