#pragma once

// Which filter a FilterType selects: types 0..5 give response (type mod 3) on a state-variable
// filter (0..2) or a ladder (3..5); any other value gives a state-variable low-pass.

namespace vantik {

enum class FilterResponse : int { LowPass = 0, BandPass = 1, HighPass = 2 };

struct FilterChoice {
    FilterResponse response = FilterResponse::LowPass;
    bool ladder = false;
};

constexpr FilterChoice filterChoice(int filterType) noexcept
{
    if (filterType < 0 || filterType > 5)
        return {};
    return {static_cast<FilterResponse>(filterType % 3), filterType >= 3};
}

}  // namespace vantik
