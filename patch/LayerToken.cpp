/*
 * Turns one layer token, a code and up to five numbers separated by colons, into the settings of
 * one oscillator of a patch. applyLayerToken resets the oscillator and splits the token.
 * setTypeFromCode then sets type and shape from the code, and parseNumber reads each number, which
 * is clamped into its range; a missing or unreadable number leaves that field at its reset value.
 * For example "As:12:80" gives an enabled saw at +12 semitones and level 0.8.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "patch/PresetRecipe.h"

namespace vantik {
namespace {

// Wavetable numbers above this read as this table: "W40" gives 25.
constexpr int kMaxWavetableShape = 25;
constexpr float kTokenDefaultLevel = 0.6f;
constexpr float kMaxLayerPitchSemitones = 48.0f;

// Leading spaces are skipped and trailing text ignored, so "12dB" reads as 12. The C library's strtod would follow
// the locale's decimal separator; from_chars never does.
std::optional<double> parseNumber(std::string_view text) noexcept
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts "inf" and "nan", which the finiteness test turns away; a magnitude beyond
    // double range comes back as an error and is refused too.
    if (error != std::errc() || end == text.data() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The leading digits after "W" as a wavetable number; long digit runs saturate instead of overflowing.
int wavetableNumber(std::string_view digits) noexcept
{
    int number = 0;
    for (const char ch : digits) {
        if (ch < '0' || ch > '9')
            break;
        // Capping at 1000 keeps number * 10 far from int overflow; "W123" gives 123 here and 25
        // after the final limit.
        number = std::min(number * 10 + (ch - '0'), 1000);
    }
    return std::min(number, kMaxWavetableShape);
}

void setTypeFromCode(OscSettings& osc, std::string_view code) noexcept
{
    struct CodeRow {
        std::string_view code;
        int type;
        int shape;
    };
    static constexpr CodeRow kAnalogAndNoise[] = {
        {"As", OscType::Analog, AnalogShape::Saw},       {"Aq", OscType::Analog, AnalogShape::Square},
        {"At", OscType::Analog, AnalogShape::Triangle},  {"An", OscType::Analog, AnalogShape::Sine},
        {"Us", OscType::Analog, AnalogShape::Supersaw},  {"Uh", OscType::Analog, AnalogShape::HalfSine},
        {"Um", OscType::Analog, AnalogShape::SquareSaw}, {"Nw", OscType::Noise, NoiseColour::White},
        {"Np", OscType::Noise, NoiseColour::Pink},       {"Nb", OscType::Noise, NoiseColour::Brown},
    };
    // Only "W" followed by a digit is a wavetable; "W" alone or "Wx" matches no row and ends as a
    // saw.
    if (code.size() >= 2 && code[0] == 'W' && code[1] >= '0' && code[1] <= '9') {
        osc.type = OscType::Wavetable;
        osc.shape = wavetableNumber(code.substr(1));
        return;
    }
    for (const CodeRow& row : kAnalogAndNoise) {
        if (row.code == code) {
            osc.type = row.type;
            osc.shape = row.shape;
            return;
        }
    }
    // FM keeps the shape from the reset and gets ratio 2 and index 1.5, which the fifth and sixth
    // fields may override.
    if (code == "Fm") {
        osc.type = OscType::Fm;
        osc.ratio = 2.0f;
        osc.index = 1.5f;
        return;
    }
    osc.type = OscType::Analog;  // unknown codes fall back to a saw
    osc.shape = AnalogShape::Saw;
}

}  // namespace

void applyLayerToken(Patch& patch, int oscIndex, std::string_view token) noexcept
{
    if (oscIndex < 0 || oscIndex >= kOscCount || token.empty())
        return;

    OscSettings& osc = patch.osc[oscIndex];
    // The reset makes every field the token does not name return to the record default, not to the
    // oscillator's previous value.
    osc = OscSettings{};
    osc.enabled = 1;
    osc.level = kTokenDefaultLevel;

    // Field 0 is the code, fields 1..5 the numbers; anything after the sixth field is ignored.
    std::string_view fields[6];
    int fieldCount = 0;
    // Example: "Fm:0:50::3:2:9" gives fields Fm, 0, 50, an empty one, 3 and 2; the loop stops at
    // six, so 9 is dropped, and the empty field reads as no number.
    for (std::string_view rest = token; fieldCount < 6;) {
        const std::size_t colon = rest.find(':');
        fields[fieldCount++] = rest.substr(0, colon);
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }

    setTypeFromCode(osc, fields[0]);
    const bool fm = osc.type == OscType::Fm;

    auto number = [&](int field) { return field < fieldCount ? parseNumber(fields[field]) : std::nullopt; };
    if (const auto pitch = number(1))
        osc.pitch =
            static_cast<float>(std::clamp(*pitch, -double(kMaxLayerPitchSemitones), double(kMaxLayerPitchSemitones)));
    if (const auto level = number(2))
        osc.level = static_cast<float>(std::clamp(*level / 100.0, 0.0, 1.0));
    if (const auto position = number(3))
        osc.position = static_cast<float>(std::clamp(*position / 100.0, 0.0, 1.0));
    if (const auto fifth = number(4)) {
        if (fm)
            osc.ratio = static_cast<float>(std::clamp(*fifth, 0.25, 16.0));
        else
            osc.sync = static_cast<float>(std::clamp(*fifth / 100.0, 0.0, 1.0));
    }
    if (const auto index = number(5); index && fm)
        osc.index = static_cast<float>(std::clamp(*index, 0.0, 8.0));
}

}  // namespace vantik
