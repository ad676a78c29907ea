#include "editor/components/WaveList.h"

namespace vantik::ui {
WaveList::WaveList() = default;
WaveList::~WaveList() = default;
void WaveList::mouseDown(const juce::MouseEvent&) {}
void WaveList::paint(juce::Graphics& g) { g.fillAll(juce::Colour(0xff140e0b)); }
}  // namespace vantik::ui
