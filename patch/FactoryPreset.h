#pragma once

// The factory programs: 190 presets generated from recipes on first use. The host's program i + 1 is entry i;
// program 0, "Init", is supplied by the processor and is not in the list.

#include <string>
#include <vector>

#include "patch/Patch.h"

namespace vantik {

inline constexpr int kFactoryPresetCount = 190;

struct FactoryPreset {
    std::string bank;         // e.g. "Rive Rado"
    std::string name;         // e.g. "Rover Pad"
    std::string category;     // display name of the recipe's category tag, e.g. "Pads"
    std::string subCategory;  // the bank name again
    Patch patch;
};

// The process-wide list, built completely by the first call (a thread arriving meanwhile waits for it) and never
// changed afterwards, so any thread may read it without locking.
const std::vector<FactoryPreset>& getFactoryPresets();

// Builds the whole list: the 100 recipe rows in table order, then the 90 stacked presets. Used by
// getFactoryPresets; every call gives an equal list.
std::vector<FactoryPreset> buildFactoryPresets();

}  // namespace vantik
