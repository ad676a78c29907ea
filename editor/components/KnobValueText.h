#pragma once

#include <juce_core/juce_core.h>

namespace vantik::ui {

// The number a knob shows for its parameter's value (the unit follows it separately). A whole-number parameter
// shows the whole number the sound uses (halves away from zero, as the parameter table rounds); a continuous one
// is rounded to the decimals its unit needs and written without trailing zeros, so a value set to 180 Hz reads
// "180", not "179.9999". The point is always ".", whatever the locale.
juce::String knobNumberText(double value, bool wholeNumber, const juce::String& unit);

}  // namespace vantik::ui
