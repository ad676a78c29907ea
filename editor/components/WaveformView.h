#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class VantikAudioProcessor;

namespace vantik::ui {

// One rendered cycle of the selected oscillator, scrolled by the refresh while sound plays.
class WaveformView : public juce::Component {
public:
    static constexpr int kSamples = 256;

    explicit WaveformView(VantikAudioProcessor& processor);
    ~WaveformView() override;

    void paint(juce::Graphics& g) override;

    std::array<float, kSamples> samples{};
    float phase = 0.0f;

private:
    VantikAudioProcessor& processor;
};

}  // namespace vantik::ui
