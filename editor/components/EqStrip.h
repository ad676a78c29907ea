#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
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

    // Recomputes the curve from the faders' values; run on every fader change, so paint only draws.
    void updateCurve();

    std::vector<std::unique_ptr<EqFader>> faders;
    std::array<double, kCurvePoints> curveDb{};  // response at 20 Hz .. 20 kHz, logarithmic
};

// The frequency of curve point i of the strip: 20 Hz to 20 kHz, logarithmic.
double graphicEqCurveFrequency(int point);

// The response in dB of the bands with the given gains at a frequency, as the strip draws it (48 kHz).
double graphicEqResponseDb(const float* gainsDb, int bandCount, double frequencyHz);

}  // namespace vantik::ui
