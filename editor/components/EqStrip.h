#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class VantikAudioProcessor;

namespace vantik::ui {

class EqFader;

// The twelve band faders under the combined response curve. Named "graphic-eq".
class EqStrip : public juce::Component {
public:
    static constexpr int kBands = 12;
    static constexpr int kCurvePoints = 48;

    explicit EqStrip(VantikAudioProcessor& processor);
    ~EqStrip() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    std::vector<std::unique_ptr<EqFader>> faders;
};

// The response in dB of the bands with the given gains at a frequency, as the strip draws it (48 kHz).
double graphicEqResponseDb(const float* gainsDb, int bandCount, double frequencyHz);

}  // namespace vantik::ui
