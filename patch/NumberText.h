#pragma once

// Numbers as the patch text writes and reads them. The text is the same in every process locale: "." is the
// decimal point and there is no digit grouping, whatever the global C or C++ locale says.

#include <optional>
#include <string>
#include <string_view>

namespace vantik {

// Appends `value` widened to double in general notation with 7 significant digits, as printf's "%.7g" does in the
// "C" locale: "0.72", "-6", "12000", "1e-05", "1.234568e+08".
void appendFloatText(std::string& out, float value);

// Appends `value` in decimal, with a minus sign when negative.
void appendIntText(std::string& out, int value);

// Reads a float at the start of `text`: leading white space, an optional sign, then decimal digits with an optional
// point and exponent, or a hexadecimal number after "0x"; the rest of the text is ignored ("0.5abc" reads 0.5).
// Empty when no number starts the text, when its magnitude does not fit a float (too large, or so small that it
// would read as zero), and when it is infinite or not a number: no caller may store a non-finite value.
std::optional<float> readFloatText(std::string_view text) noexcept;

// Reads a decimal int at the start of `text`: leading white space, an optional sign and digits ("-5.7" reads -5).
// Empty when no digit follows or when the value lies outside the 32-bit range.
std::optional<int> readIntText(std::string_view text) noexcept;

}  // namespace vantik
