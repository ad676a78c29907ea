#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantik::ui {

// The light that blinks while sound plays.
class VoiceLed : public juce::Component {
public:
    VoiceLed();
    ~VoiceLed() override;

    void paint(juce::Graphics& g) override;

    bool active = false;
    int level = -1;
    float brightness = 0.0f;
};

}  // namespace vantik::ui
