/*
 * Places a popup menu beside the pointer: its target area is the pointer's pixel grown by a scaled
 * gap on every side.
 */
#include "editor/components/MenuBesidePointer.h"

#include <algorithm>

namespace vantik::ui {

namespace {
constexpr float kMenuGapUnits = 4.0f;  // between the pointer and the menu's edge
}  // namespace

juce::PopupMenu::Options menuBesidePointer(juce::Component& target)
{
    const float scale = juce::Component::getApproximateScaleFactorForComponent(&target);
    // At scale 1.5 the gap is 6 pixels; it never falls below 1.
    const int gap = std::max(1, juce::roundToInt(kMenuGapUnits * scale));
    const auto pointer = juce::Desktop::getMousePosition();
    const auto besidePointer = juce::Rectangle<int>(pointer.x, pointer.y, 1, 1).expanded(gap);
    return juce::PopupMenu::Options().withTargetComponent(&target).withTargetScreenArea(besidePointer);
}

}  // namespace vantik::ui
