#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantik::ui {

// The wheel over a control that lies on a page: on a page that scrolls, the wheel scrolls the page wherever the
// pointer is, and turns the control only while Ctrl is held (and not while the wheel is still scrolling the page
// from a moment before). Off such pages the wheel turns the control as usual.
bool wheelTurnsControl(const juce::Component& control, const juce::MouseEvent& event);

// A slider's wheel handling by that rule: it turns the slider, or goes on to the page around it.
void sliderWheelOnPage(juce::Slider& slider, const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel);

// What a control's tooltip adds on a page that scrolls, to say how its wheel works there; empty elsewhere.
juce::String wheelTurnHint(const juce::Component& control);

}  // namespace vantik::ui
