#include "editor/components/TypedNumber.h"

#include <cmath>
#include <limits>
#include <string>

namespace vantik::ui {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits from i on; returns how many there were.
size_t skipDigits(const std::string& s, size_t& i)
{
    const size_t start = i;
    while (i < s.size() && isDigit(s[i]))
        ++i;
    return i - start;
}

bool isPlainDecimal(const std::string& s)
{
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t digits = skipDigits(s, i);
    if (i < s.size() && s[i] == '.') {
        ++i;
        digits += skipDigits(s, i);
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (skipDigits(s, i) == 0)
            return false;
    }
    return i == s.size();
}
}  // namespace

std::optional<double> typedNumber(const juce::String& text)
{
    const auto number = text.trim().replaceCharacter(',', '.');
    if (!isPlainDecimal(number.toStdString()))
        return std::nullopt;
    // The framework reads it in the C locale, whatever the host's; beyond a double's range it gives infinity.
    const double value = number.getDoubleValue();
    if (std::isinf(value))
        return value < 0.0 ? std::numeric_limits<double>::lowest() : std::numeric_limits<double>::max();
    return value;
}

}  // namespace vantik::ui
