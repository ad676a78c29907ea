#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vantik::ui {

// The number a musician typed into a value's box: decimal digits with an optional sign, one decimal point or
// comma ("0,5" is 0.5) and an exponent, with white space around it. Anything else ("abc", "", "0x1", "nan",
// "inf", "1.2.3") is no number. A number beyond a double's range comes back as the largest one of its sign.
std::optional<double> typedNumber(const juce::String& text);

}  // namespace vantik::ui
