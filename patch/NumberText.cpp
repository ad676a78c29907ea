#include "patch/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace vantik {

namespace {

constexpr int kFloatSignificantDigits = 7;

// White space as the "C" locale classifies it; the locale-aware isspace must not decide this.
bool isSpaceByte(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDigitByte(char c) noexcept { return c >= '0' && c <= '9'; }

bool isSignByte(char c) noexcept { return c == '+' || c == '-'; }

// Index of the first byte after leading white space and an optional sign; `negative` tells which sign it was.
std::size_t skipSpaceAndSign(std::string_view text, bool& negative) noexcept
{
    std::size_t i = 0;
    while (i < text.size() && isSpaceByte(text[i]))
        ++i;
    negative = false;
    if (i < text.size() && isSignByte(text[i])) {
        negative = text[i] == '-';
        ++i;
    }
    return i;
}

}  // namespace

void appendFloatText(std::string& out, float value)
{
    // Shortest "%.7g" form of a double: sign, 7 digits, point, "e+38" fit well within this.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                      std::chars_format::general, kFloatSignificantDigits);
    out.append(buffer, result.ptr);
}

void appendIntText(std::string& out, int value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

std::optional<float> readFloatText(std::string_view text) noexcept
{
    bool negative = false;
    const std::string_view rest = text.substr(skipSpaceAndSign(text, negative));
    // from_chars takes a minus sign of its own; a second sign is no number.
    if (rest.empty() || isSignByte(rest.front()))
        return std::nullopt;

    float value = 0.0f;
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        const std::string_view digits = rest.substr(2);
        const bool hasDigits = !digits.empty() && !isSignByte(digits.front());
        const std::errc error =
            hasDigits ? std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::hex).ec
                      : std::errc::invalid_argument;
        // "0x" without hexadecimal digits after it is the number 0 followed by other text.
        if (error == std::errc::invalid_argument)
            value = 0.0f;
        else if (error != std::errc{})
            return std::nullopt;
    } else {
        const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
        if (result.ec != std::errc{})
            return std::nullopt;
    }
    if (!std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<int> readIntText(std::string_view text) noexcept
{
    bool negative = false;
    std::size_t i = skipSpaceAndSign(text, negative);
    if (i >= text.size() || !isDigitByte(text[i]))
        return std::nullopt;

    // Accumulate the magnitude, saturating just past the 32-bit range so that long digit runs cannot overflow.
    constexpr std::int64_t kPastRange = std::int64_t{1} << 32;
    std::int64_t magnitude = 0;
    for (; i < text.size() && isDigitByte(text[i]); ++i)
        magnitude = std::min(magnitude * 10 + (text[i] - '0'), kPastRange);

    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace vantik
