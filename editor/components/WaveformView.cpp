#include "editor/components/WaveformView.h"

namespace vantik::ui {
WaveformView::WaveformView(VantikAudioProcessor& p) : processor(p) {}
WaveformView::~WaveformView() = default;
void WaveformView::paint(juce::Graphics&) {}
}  // namespace vantik::ui
