#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantik::ui {

// One of the 32 oscillator selectors, with its on light and activity halo.
class OscButton : public juce::Button {
public:
    explicit OscButton(int oscillatorIndex);
    ~OscButton() override;

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    int index = 0;
    bool enabled = false;
    bool selected = false;
    float activity = 0.0f;
    int level = -1;  // activity in eighths at the last repaint
};

}  // namespace vantik::ui
