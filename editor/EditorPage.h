#pragma once

namespace vantik::ui {

// The page open over the main surface; sub-panel p is the Impl's subPanels[p - 5].
namespace EditorPage {
enum : int {
    None = 0,
    Gear = 1,
    Presets = 2,
    Shapes = 3,
    Randomize = 4,
    Filter2 = 5,
    Envelopes = 6,
    Modulation = 7,
    Unison = 8,
    Arpeggiator = 9,
    Settings = 10,
    Fx = 11,
};
}

}  // namespace vantik::ui
