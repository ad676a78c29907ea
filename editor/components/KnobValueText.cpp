#include "editor/components/KnobValueText.h"

#include <cmath>

namespace vantik::ui {

namespace {

// Decimals worth showing per unit: a tenth of a dB or of a cent, a hundredth of a semitone, a millisecond.
int decimalsFor(const juce::String& unit)
{
    struct UnitDecimals {
        const char* unit;
        int decimals;
    };
    static constexpr UnitDecimals table[] = {{"Hz", 0}, {"dB", 1}, {"st", 2}, {"cents", 1}, {"s", 3}, {"bpm", 1}};
    for (const auto& row : table)
        if (unit == row.unit)
            return row.decimals;
    return 3;  // levels, amounts and other plain numbers
}

}  // namespace

juce::String knobNumberText(double value, bool wholeNumber, const juce::String& unit)
{
    const int decimals = wholeNumber ? 0 : decimalsFor(unit);
    auto text = decimals == 0 ? juce::String((juce::int64) std::llround(value)) : juce::String(value, decimals);
    if (text.containsChar('.'))
        text = text.trimCharactersAtEnd("0").trimCharactersAtEnd(".");
    return text == "-0" ? juce::String("0") : text;
}

}  // namespace vantik::ui
