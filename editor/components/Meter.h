#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantik::ui {

// The stereo output meter: two columns of eight segments.
class Meter : public juce::Component {
public:
    static constexpr int kSegments = 8;

    Meter();
    ~Meter() override;

    void paint(juce::Graphics& g) override;

    // A peak in 3 dB steps from -16 (-48 dB or below, or no signal) to 2 (6 dB or above): the refresh repaints
    // the meter only when a side's step changes.
    static int levelStep(float peak);

    float peakL = 0.0f;
    float peakR = 0.0f;
    int stepL = -100;  // 3 dB steps at the last repaint
    int stepR = -100;
};

}  // namespace vantik::ui
