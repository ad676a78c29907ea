/*
 * Decides, per wheel event, whether a control or the scrolling page around it gets the wheel. It
 * finds the nearest Overlay ancestor and asks whether it scrolls and whether its wheel is still
 * scrolling.
 */
#include "editor/components/WheelOnPage.h"

#include "editor/components/Overlay.h"

namespace vantik::ui {

namespace {
const Overlay* scrollingPageOf(const juce::Component& control)
{
    const auto* page = control.findParentComponentOfClass<Overlay>();
    return page != nullptr && page->scrolls() ? page : nullptr;
}
}  // namespace

bool wheelTurnsControl(const juce::Component& control, const juce::MouseEvent& event)
{
    const auto* page = scrollingPageOf(control);
    if (page == nullptr)
        return true;
    return event.mods.isCtrlDown() && !page->wheelIsScrolling(event.eventTime);
}

void sliderWheelOnPage(juce::Slider& slider, const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // The Component version passes the event on to the parent, so the page scrolls instead.
    if (wheelTurnsControl(slider, event))
        slider.juce::Slider::mouseWheelMove(event, wheel);
    else
        slider.juce::Component::mouseWheelMove(event, wheel);
}

juce::String wheelTurnHint(const juce::Component& control)
{
    return scrollingPageOf(control) != nullptr ? juce::String(" (Ctrl + wheel turns it)") : juce::String();
}

}  // namespace vantik::ui
