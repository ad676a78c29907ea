#pragma once

// Placements on the editor's 1280 x 720 plate as plain numbers, for programs without the framework (the plain
// VST3 test host); EditorLayout.h builds the editor's rectangles from them.

namespace vantik::ui::layout {

constexpr int kPlateWidth = 1280;
constexpr int kPlateHeight = 720;

struct PlateBox {
    int x, y, width, height;
    constexpr int centreX() const { return x + width / 2; }
    constexpr int centreY() const { return y + height / 2; }
};

constexpr PlateBox kPresetPrevBox{450, 18, 32, 32};
constexpr PlateBox kPresetNextBox{798, 18, 32, 32};

constexpr int kOscKnobRowY = 428;
constexpr int kMainKnobRowY = 568;

// Knob rows and panel grids: cells of 104 x 120 on a pitch of 114 x 130.
constexpr int kKnobWidth = 104;
constexpr int kKnobHeight = 120;
constexpr int kKnobPitchX = 114;
constexpr int kKnobPitchY = 130;
constexpr int kKnobRowSpan = 1290;  // centring span of a knob row
constexpr int kGridColumns = 5;
constexpr int kGridMargin = 8;
constexpr int kFxMinContentWidth = 576;

}  // namespace vantik::ui::layout
