#include "editor/components/PresetList.h"

namespace vantik::ui {
PresetList::PresetList() = default;
PresetList::~PresetList() = default;
void PresetList::mouseDown(const juce::MouseEvent&) {}
void PresetList::paint(juce::Graphics& g) { g.fillAll(juce::Colour(0xff140e0b)); }
}  // namespace vantik::ui
