#pragma once

// Centres of the twelve graphic equaliser bands. The fold of the three-band equaliser, the engine's output stage
// and the editor's equaliser strip all place their bands by this one table.

#include <array>

#include "patch/Patch.h"

namespace vantik {

inline constexpr std::array<float, kGraphicEqBands> graphicEqFrequencies{
    31.0f, 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 6000.0f, 8000.0f, 12000.0f, 16000.0f};

}  // namespace vantik
