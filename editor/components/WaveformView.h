#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/components/DeviceImage.h"

#include <array>
#include <functional>

class VantikAudioProcessor;

namespace vantik::ui {

// One rendered cycle of the selected oscillator, scrolled by the refresh while sound plays.
class WaveformView : public juce::Component {
public:
    static constexpr int kSamples = 256;

    explicit WaveformView(VantikAudioProcessor& processor);
    ~WaveformView() override;

    void paint(juce::Graphics& g) override;

    // The trace drawn into bounds: the cycle normalised to 0.92 of its peak (when above 0.02), starting at
    // the sample the phase points to.
    static juce::Path tracePath(const std::array<float, kSamples>& samples, float phase, juce::Rectangle<float> bounds);

    // Paints what lies beneath this view, in its coordinates. With it the view keeps its frame over that
    // backdrop as one opaque picture and paints every pixel itself.
    void setBackdrop(std::function<void(juce::Graphics&)> paintBeneath);
    const std::function<void(juce::Graphics&)>& backdrop() const { return paintBackdrop; }

    std::array<float, kSamples> samples{};
    float phase = 0.0f;

private:
    VantikAudioProcessor& processor;
    std::function<void(juce::Graphics&)> paintBackdrop;
    DeviceImageCache frameCache;  // the rounded fill and the frame, which only a new size changes
};

}  // namespace vantik::ui
