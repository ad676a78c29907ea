#pragma once

// The editor's placements in the 1280 x 720 plate coordinates, as data: the layout reads them and the tests
// read the same tables back from the live components.

#include "editor/PlateNumbers.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace vantik::ui::layout {

inline const juce::Rectangle<int> kPlate{0, 0, kPlateWidth, kPlateHeight};

inline const juce::Rectangle<int> kPresetPrev{kPresetPrevBox.x, kPresetPrevBox.y, kPresetPrevBox.width,
                                              kPresetPrevBox.height};
inline const juce::Rectangle<int> kPresetName{490, 16, 300, 36};
inline const juce::Rectangle<int> kPresetNext{kPresetNextBox.x, kPresetNextBox.y, kPresetNextBox.width,
                                              kPresetNextBox.height};
inline const juce::Rectangle<int> kVoiceLed{1104, 26, 16, 16};
inline const juce::Rectangle<int> kDiceButton{1132, 16, 36, 36};
inline const juce::Rectangle<int> kGearButton{1180, 16, 36, 36};
inline const juce::Rectangle<int> kWaveformView{20, 64, 1188, 236};
inline const juce::Rectangle<int> kWavePrev{434, 310, 32, 32};
inline const juce::Rectangle<int> kWaveName{474, 308, 280, 36};
inline const juce::Rectangle<int> kWaveNext{762, 310, 32, 32};
inline const juce::Rectangle<int> kMeter{1220, 148, 28, 100};
inline const juce::Rectangle<int> kOscLabel{24, 392, 150, 28};
inline const juce::Rectangle<int> kOscOn{180, 392, 72, 28};

// Oscillator button i sits at (kOscButtonX + kOscButtonStep * i, kOscButtonY).
constexpr int kOscButtonX = 34;
constexpr int kOscButtonStep = 38;
constexpr int kOscButtonY = 344;
constexpr int kOscButtonWidth = 34;
constexpr int kOscButtonHeight = 40;

// Page rectangles by page number (index 0 is "no page").
inline const juce::Rectangle<int> kPageRects[] = {
    {},
    {960, 60, 280, 420},   // GEAR
    {200, 70, 880, 560},   // PRESETS
    {280, 108, 720, 520},  // SHAPES
    {860, 64, 340, 280},   // RANDOMIZE
};
inline const juce::Rectangle<int> kSubPanelRect{260, 90, 760, 520};
inline const juce::Rectangle<int> kFxPanelRect{160, 16, 960, 688};

// Controls that stay usable while a page is open stand beside it over the dimmer, never on it: the macros
// M1..M4 in a column centred in the space right of a sub-panel or FX, the wave arrows either side of SHAPES
// at their own height. The preset arrows already lie above PRESETS and stay where they are.
constexpr int kRaisedMacroCount = 4;
// The column ends just above the main knob row, so that no dimmed knob shows under a macro's caption.
constexpr int kRaisedMacroColumnBottom = kMainKnobRowY - 2;
inline juce::Rectangle<int> raisedMacroCell(int k, juce::Rectangle<int> page)
{
    const int x = (page.getRight() + kPlate.getRight() - kKnobWidth) / 2;
    const int columnHeight = kKnobPitchY * (kRaisedMacroCount - 1) + kKnobHeight;
    return {x, kRaisedMacroColumnBottom - columnHeight + kKnobPitchY * k, kKnobWidth, kKnobHeight};
}
inline const juce::Rectangle<int> kWavePrevBesideShapes{240, 310, 32, 32};
inline const juce::Rectangle<int> kWaveNextBesideShapes{1008, 310, 32, 32};

constexpr int kMenuItemPitch = 44;
constexpr int kMenuItemHeight = 36;
constexpr int kMenuMinWidth = 196;
constexpr int kRandomizeItemWidth = 300;
constexpr int kRandomizeSliderHeight = 24;

// Item k of a panel grid with c columns, the grid's top at y0.
inline juce::Rectangle<int> gridCell(int k, int columns, int y0)
{
    return {kGridMargin + kKnobPitchX * (k % columns), y0 + kKnobPitchY * (k / columns), kKnobWidth, kKnobHeight};
}

struct GridShape {
    int columns;
    int rows;
};

inline GridShape gridShape(int items)
{
    const int columns = std::max(1, std::min(items, kGridColumns));
    const int rows = std::max(1, (items + columns - 1) / columns);
    return {columns, rows};
}

}  // namespace vantik::ui::layout
