/*
 * Draws one cycle of samples as a glowing trace over a cached rounded panel and frame. The
 * backdrop from setBackdrop is painted into the same cached picture as the panel, which lets the
 * view be opaque. tracePath scales the cycle toward a fixed peak and rotates it by phase. paint
 * strokes that path afresh on every call and reuses the cached picture until it is invalidated.
 */
#include "editor/components/WaveformView.h"

#include "editor/EditorResources.h"
#include "editor/components/NinePatch.h"

#include <cmath>

namespace vantik::ui {

namespace {
constexpr float kPeakHeight = 0.46f;  // of the inner height, above and below the middle
constexpr float kNormalisedPeak = 0.92f;
constexpr float kQuietPeak = 0.02f;  // below this the cycle is drawn as it is
}  // namespace

WaveformView::WaveformView(VantikAudioProcessor& owner) : processor(owner) { juce::ignoreUnused(processor); }

WaveformView::~WaveformView() = default;

void WaveformView::setBackdrop(std::function<void(juce::Graphics&)> paintBeneath)
{
    paintBackdrop = std::move(paintBeneath);
    // The view is opaque only with a backdrop, since only then does the cached picture cover every
    // pixel.
    setOpaque(paintBackdrop != nullptr);
    // The cached picture holds the old backdrop, so it is dropped.
    frameCache.invalidate();
    repaint();
}

juce::Path WaveformView::tracePath(const std::array<float, kSamples>& samples, float phase,
                                   juce::Rectangle<float> bounds)
{
    constexpr int n = kSamples;
    // The trace lies 16 pixels in from the top and bottom, 18 from the left and 54 from the right.
    const float hi = std::max(bounds.getHeight() - 32.0f, 0.0f);
    const float wi = std::max(bounds.getWidth() - 72.0f, 0.0f);
    const float left = bounds.getX() + 18.0f;
    const float mid = bounds.getY() + 16.0f + hi / 2.0f;

    float peak = 0.0f;
    for (float s : samples)
        peak = std::max(peak, std::abs(s));
    // For example a peak of 0.5 gives a gain of 1.84, so the trace reaches 0.92 of its
    // half-height. A near-silent cycle is left unscaled rather than blown up.
    const float gain = peak > kQuietPeak ? kNormalisedPeak / peak : 1.0f;
    // The double modulo keeps a negative phase in range. Phase -0.1 gives (int)-25.6 = -25, and
    // -25 % 256 = -25; adding 256 gives 231.
    const int offset = (((int) ((float) n * phase)) % n + n) % n;

    juce::Path path;
    path.preallocateSpace(3 * n);
    for (int j = 0; j < n; ++j) {
        const float x = left + (float) j * wi / (float) (n - 1);
        const float y = mid - kPeakHeight * hi * gain * samples[(size_t) ((offset + j) % n)];
        if (j == 0)
            path.startNewSubPath(x, y);
        else
            path.lineTo(x, y);
    }
    return path;
}

void WaveformView::paint(juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    frameCache.draw(g, getLocalBounds(), isOpaque(), [this, b](juce::Graphics& c) {
        if (paintBackdrop) {
            juce::Graphics::ScopedSaveState state(c);
            paintBackdrop(c);
        }
        c.setColour(juce::Colour(0xEE100C0A));
        c.fillRoundedRectangle(b, 8.0f);
        drawNinePatch(c, loadResources().waveFrame, b, 16, 16, 16, 16);
    });

    const auto path = tracePath(samples, phase, b);
    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::mitered;
    g.setColour(juce::Colour(0xFFE8683A).withAlpha(0.28f));
    // A wide faint stroke under a thin bright one gives the glow.
    g.strokePath(path, juce::PathStrokeType(5.0f, joint, juce::PathStrokeType::butt));
    g.setColour(juce::Colour(0xFFF5AA64));
    g.strokePath(path, juce::PathStrokeType(1.8f, joint, juce::PathStrokeType::butt));
}

}  // namespace vantik::ui
