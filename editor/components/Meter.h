#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantik::ui {

// The stereo output meter: two columns of eight segments.
class Meter : public juce::Component {
public:
    Meter();
    ~Meter() override;

    void paint(juce::Graphics& g) override;

    float peakL = 0.0f;
    float peakR = 0.0f;
    int stepL = -100;  // 3 dB steps at the last repaint
    int stepR = -100;
};

}  // namespace vantik::ui
