/*
 * Lays out twelve band faders under a small response curve and keeps the curve in step with them.
 * Each fader's change callback runs updateCurve, which reads every fader value and evaluates
 * graphicEqResponseDb at the 48 log-spaced frequencies from graphicEqCurveFrequency, storing the
 * dB results in curveDb. paint then only maps those stored values to a path. The response is the
 * sum, in dB, of each band's peaking-filter magnitude at a fixed 48 kHz.
 */
#include "editor/components/EqStrip.h"

#include "editor/components/EqFader.h"
#include "patch/GraphicEq.h"

#include <algorithm>
#include <cmath>

namespace vantik::ui {

namespace {
// The curve is drawn for a fixed rate and the bands' nominal centres, whatever the host runs at.
constexpr double kCurveSampleRate = 48000.0;
constexpr double kBandQ = 2.828;  // alpha = sin w0 / 2.828, the engine's band width
// Bands whose gain is within this of 0 dB are left out of the sum, since they would add almost
// nothing.
constexpr double kIgnoredGainDb = 0.05;
constexpr int kCurveHeight = 34;
constexpr int kFaderGap = 4;
constexpr int kStripMargin = 44;

const char* const kBandLabels[EqStrip::kBands] = {"31", "63", "125", "250", "500", "1k",
                                                  "2k", "4k", "6k",  "8k",  "12k", "16k"};

const juce::Colour kCurveBackground{0xff1a120e};
const juce::Colour kCurveStroke{0xfff5aa64};

// |H|^2 of one RBJ peaking section at the angular frequency w (radians per sample).
double peakingMagnitudeSquared(double gainDb, double centreHz, double w)
{
    // A is 10^(gain/40), so the peak at the centre is A squared, which is the full gain in dB. For
    // example, 6 dB gives A of about 1.413.
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * juce::MathConstants<double>::pi * centreHz / kCurveSampleRate;
    const double alpha = std::sin(w0) / kBandQ;
    const double b0 = 1.0 + alpha * a;
    const double b1 = -2.0 * std::cos(w0);
    const double b2 = 1.0 - alpha * a;
    const double a0 = 1.0 + alpha / a;
    const double a1 = -2.0 * std::cos(w0);
    const double a2 = 1.0 - alpha / a;
    const double c1 = std::cos(w), c2 = std::cos(2.0 * w);
    const double s1 = std::sin(w), s2 = std::sin(2.0 * w);
    // Numerator and denominator are evaluated at e^(-jw). The imaginary parts are only squared, so
    // their sign does not matter.
    const double numRe = b0 + b1 * c1 + b2 * c2, numIm = b1 * s1 + b2 * s2;
    const double denRe = a0 + a1 * c1 + a2 * c2, denIm = a1 * s1 + a2 * s2;
    // The denominator is floored so that a vanishing magnitude cannot divide by zero.
    return (numRe * numRe + numIm * numIm) / std::max(denRe * denRe + denIm * denIm, 1e-12);
}
}  // namespace

double graphicEqResponseDb(const float* gainsDb, int bandCount, double frequencyHz)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * frequencyHz / kCurveSampleRate;
    // The band count is clipped to the frequency table, so gainsDb must hold at least that many
    // values.
    const int bands = std::min(bandCount, (int) graphicEqFrequencies.size());
    double sum = 0.0;
    for (int k = 0; k < bands; ++k) {
        const double g = gainsDb[k];
        // The negated test also skips a NaN gain, which fails every comparison.
        if (!(std::abs(g) >= kIgnoredGainDb))
            continue;
        const double magnitude = std::sqrt(peakingMagnitudeSquared(g, graphicEqFrequencies[(size_t) k], w));
        // The sections are in cascade, so their magnitudes multiply and their dB values add. The
        // floor keeps log10 finite at -160 dB.
        sum += 20.0 * std::log10(std::max(magnitude, 1e-8));
    }
    return sum;
}

double graphicEqCurveFrequency(int point)
{
    // Point 0 is 20 Hz and point 47 is 20 x 1000 = 20 kHz; point 1 is about 23.2 Hz.
    return 20.0 * std::pow(1000.0, (double) point / (double) (EqStrip::kCurvePoints - 1));
}

EqStrip::EqStrip(VantikAudioProcessor& processor)
{
    setName("graphic-eq");
    // Faders take 1-based band numbers, while the labels are indexed from 0.
    for (int band = 1; band <= kBands; ++band) {
        auto fader = std::make_unique<EqFader>(processor, band, kBandLabels[band - 1]);
        addAndMakeVisible(*fader);
        fader->onChange = [this] {
            updateCurve();
            repaint();
        };
        faders.push_back(std::move(fader));
    }
    updateCurve();
}

EqStrip::~EqStrip()
{
    while (!faders.empty())
        faders.pop_back();
}

void EqStrip::updateCurve()
{
    // Zeroed, so any band without a fader reads as 0 dB and is skipped in the sum.
    float gains[kBands] = {};
    for (size_t k = 0; k < faders.size() && k < (size_t) kBands; ++k)
        gains[k] = (float) faders[k]->slider.getValue();
    for (int i = 0; i < kCurvePoints; ++i)
        curveDb[(size_t) i] =
            graphicEqResponseDb(gains, (int) std::min(faders.size(), (size_t) kBands), graphicEqCurveFrequency(i));
}

void EqStrip::resized()
{
    const auto b = getLocalBounds();
    const int top = std::min(b.getHeight(), kCurveHeight);
    // The margin equals the eleven 4-px gaps. For example, a width of 500 gives bands 38 px wide
    // placed 42 px apart, so the last ends at 462 + 38 = 500.
    const int bandWidth = std::max((b.getWidth() - kStripMargin) / kBands, 0);
    for (size_t k = 0; k < faders.size(); ++k)
        faders[k]->setBounds(b.getX() + (int) k * (bandWidth + kFaderGap), b.getY() + top, bandWidth,
                             b.getHeight() - top);
}

void EqStrip::paint(juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const juce::Rectangle<float> area(b.getX() + 4.0f, b.getY() + 2.0f, std::max(b.getWidth() - 8.0f, 0.0f),
                                      std::max(std::min(b.getHeight(), 32.0f) - 4.0f, 0.0f));
    g.setColour(kCurveBackground);
    g.fillRoundedRectangle(area, 4.0f);

    juce::Path curve;
    for (int i = 0; i < kCurvePoints; ++i) {
        // Clamped to ±12 dB. The extreme maps to 45% of the height from the centre, leaving a
        // margin inside the box.
        const double db = std::clamp(curveDb[(size_t) i], -12.0, 12.0);
        // Even spacing here is logarithmic in frequency, because the curve points are.
        const float x = area.getX() + (float) i * area.getWidth() / (float) (kCurvePoints - 1);
        const float y = area.getCentreY() + 0.45f * area.getHeight() * (float) (-db / 12.0);
        if (i == 0)
            curve.startNewSubPath(x, y);
        else
            curve.lineTo(x, y);
    }
    g.setColour(kCurveStroke);
    g.strokePath(curve, juce::PathStrokeType(1.4f));
}

}  // namespace vantik::ui
