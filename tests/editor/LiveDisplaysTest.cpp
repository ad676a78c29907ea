/*
 * Paints each live display component on its own, or asks one of its static helpers, and checks the
 * result against fixed expectations. The meter's three-decibel level step and lit segments, the
 * voice LED's light and halo, the oscillator button's light, outline, fill and number, and the
 * waveform trace's geometry are each driven from a table of cases. Each case sets the component's
 * public fields directly, paints it with the probe helpers, and samples a few known pixels with a
 * colour tolerance. One test builds a real processor to paint the waveform view as the editor
 * would.
 */
#include "editor/components/Meter.h"
#include "editor/components/OscButton.h"
#include "editor/components/VoiceLed.h"
#include "editor/components/WaveformView.h"
#include "plugin/VantikAudioProcessor.h"

#include "tests/editor/PaintProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vantik::ui;
using vantik::test::near;
using vantik::test::paintButtonOf;
using vantik::test::paintOf;

namespace {

// The expected steps match 20·log10(peak) divided by 3, rounded down and clamped to -16..2. For
// example, 0.5 gives -6.02 dB, so -2.007, which rounds down to -3. 2.0 gives 6.02 dB, so 2.007 and
// step 2, while 1.99 falls just under and gives 1. Zero, negative and NaN peaks all land on the
// floor step.
TEST(Meter, LevelStepsOfThreeDecibels)
{
    const struct {
        float peak;
        int step;
    } cases[] = {
        {100.0f, 2},
        {2.0f, 2},
        {1.99f, 1},
        {1.0f, 0},
        {0.9f, -1},
        {0.5f, -3},
        {0.0041f, -16},
        {0.0039f, -16},
        {0.0f, -16},
        {-0.5f, -16},
        {std::numeric_limits<float>::quiet_NaN(), -16},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Meter::levelStep(c.peak), c.step) << c.peak;
}

TEST(Meter, SegmentsLightFromTheirThresholds)
{
    // Segment colours by index k from the top: the top two share one colour, the next three
    // another, and the bottom three a third.
    const juce::Colour lit[8] = {juce::Colour(0xFFE8683A), juce::Colour(0xFFE8683A), juce::Colour(0xFFF5AA64),
                                 juce::Colour(0xFFF5AA64), juce::Colour(0xFFF5AA64), juce::Colour(0xFFD6E27A),
                                 juce::Colour(0xFFD6E27A), juce::Colour(0xFFD6E27A)};
    const juce::Colour unlit(0xFF3A2A22);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The peaks sit just either side of segment thresholds, so a one-segment slip shows. For
    // example, 1.42 lights all eight on the left while 1.41 lights seven on the right, and 0.0159
    // lights the bottom segment while 0.0158 leaves it dark.
    const struct {
        float peakL, peakR;
        int litL, litR;  // counted from the bottom
    } cases[] = {
        {0.0f, 0.0f, 0, 0},   {1.0f, 0.5f, 7, 4},       {1.42f, 1.41f, 8, 7},
        {0.708f, 0.7f, 6, 5}, {0.0159f, 0.0158f, 1, 0}, {nan, -1.0f, 0, 0},
    };
    Meter meter;
    // The meter draws only within a 22 x 94 area of this 28 x 100 component; the loop below
    // asserts that every pixel outside it stays transparent.
    meter.setSize(28, 100);
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String(c.peakL) + " / " + juce::String(c.peakR));
        meter.peakL = c.peakL;
        meter.peakR = c.peakR;
        const auto image = paintOf(meter);
        for (int k = 0; k < 8; ++k) {
            // Segment k is sampled at its centre, 12 px apart from y = 6. It is lit once the count
            // from the bottom reaches 8 - k, so the bottom segment (k = 7) needs a count of 1 and
            // the top one needs 8.
            EXPECT_TRUE(near(image.getPixelAt(6, 6 + 12 * k), 8 - k <= c.litL ? lit[k] : unlit)) << "left " << k;
            EXPECT_TRUE(near(image.getPixelAt(18, 6 + 12 * k), 8 - k <= c.litR ? lit[k] : unlit)) << "right " << k;
        }
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 28; ++x)
                if (x >= 22 || y >= 94) {
                    // ASSERT rather than EXPECT, so one stray pixel stops the case instead of
                    // reporting thousands.
                    ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0) << "outside the 22 x 94 area at " << x << "," << y;
                }
    }
}

// Pixel (8, 8) is the LED's centre and (8, 1) lies in its halo only. The halo's alpha rises from
// 89 at brightness 0 to 191 at brightness 1, and vanishes when inactive.
TEST(VoiceLed, HaloFollowsBrightnessWhileActive)
{
    VoiceLed led;
    led.setSize(16, 16);
    const juce::Colour light(0xFFD6E27A);
    const struct {
        bool active;
        float brightness;
        juce::Colour centre, halo;
    } cases[] = {
        {true, 0.0f, light, light.withAlpha((juce::uint8) 89)},
        {true, 1.0f, light, light.withAlpha((juce::uint8) 191)},
        {false, 1.0f, juce::Colour(0xFF3A2A22), juce::Colour(0x00000000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String((int) c.active) + " " + juce::String(c.brightness));
        led.active = c.active;
        led.brightness = c.brightness;
        const auto image = paintOf(led);
        EXPECT_TRUE(near(image.getPixelAt(8, 8), c.centre));
        const auto halo = image.getPixelAt(8, 1);
        EXPECT_NEAR(halo.getAlpha(), c.halo.getAlpha(), 3);
        if (c.active) {
            // Only while active: an inactive halo has alpha 0 and so no colour to compare. At full
            // opacity the halo pixel must be the light's own colour.
            EXPECT_TRUE(near(halo.withAlpha((juce::uint8) 255), light, 4));
        }
    }
}

TEST(OscButton, LightAndHaloFollowEnabledAndActivity)
{
    const juce::Colour fill(0xFF1A120E), light(0xFFFFB25A), dark(0xFF3A2A22);
    const struct {
        bool enabled;
        float activity;
        juce::Colour dot, halo;
    } cases[] = {
        {true, 0.0f, light, fill.overlaidWith(light.withAlpha((juce::uint8) 40))},  // resting: 0.35 x 0.45
        {true, 0.5f, light, fill.overlaidWith(light.withAlpha((juce::uint8) 65))},
        {true, 1.0f, light, fill.overlaidWith(light.withAlpha((juce::uint8) 89))},
        {true, 3.0f, light, fill.overlaidWith(light.withAlpha((juce::uint8) 89))},  // clamped
        {false, 1.0f, dark, fill},
    };
    OscButton button(0);
    button.setSize(34, 40);
    // The name is the zero-based index plus one, and the button carries no text; its number is
    // painted by the button itself.
    EXPECT_EQ(button.getName(), "osc1");
    EXPECT_TRUE(button.getButtonText().isEmpty());
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String((int) c.enabled) + " " + juce::String(c.activity));
        button.enabled = c.enabled;
        button.activity = c.activity;
        // The second argument is the highlighted state, as the selection test below passes it per
        // case.
        const auto image = paintButtonOf(button, false);
        EXPECT_TRUE(near(image.getPixelAt(16, 12), c.dot));
        EXPECT_TRUE(near(image.getPixelAt(16, 6), c.halo));
    }
}

TEST(OscButton, FillAndOutlineShowSelectionAndHighlight)
{
    OscButton button(3);
    button.setSize(34, 40);
    const struct {
        bool selected, highlighted;
        juce::Colour fill, outline;
        int outlineAlpha;  // half the outline's width lies on the outermost pixel column
    } cases[] = {
        {false, false, juce::Colour(0xFF1A120E), juce::Colour(0xFF4A3428), 128},
        {false, true, juce::Colour(0xFF1A120E), juce::Colour(0xFFE8683A), 128},
        {true, false, juce::Colour(0xFF2A1812), juce::Colour(0xFFF0D7B0), 204},
        {true, true, juce::Colour(0xFF2A1812), juce::Colour(0xFFF0D7B0), 204},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String((int) c.selected) + " " + juce::String((int) c.highlighted));
        button.selected = c.selected;
        const auto image = paintButtonOf(button, c.highlighted);
        EXPECT_TRUE(near(image.getPixelAt(4, 30), c.fill));
        const auto edge = image.getPixelAt(0, 20);
        EXPECT_NEAR(edge.getAlpha(), c.outlineAlpha, 4);
        EXPECT_TRUE(near(edge.withAlpha((juce::uint8) 255), c.outline, 4));
    }
}

// The number below the light: more ink for two digits, brighter while the oscillator is on.
TEST(OscButton, NumberIsIndexPlusOneInItsColour)
{
    // Renders a button and counts the pixels in the number's area (x 3..30, y 16..37) whose red
    // channel exceeds 0x40. The brightest red found is written through the pointer.
    const auto numberInk = [](int index, bool enabled, int* brightest) {
        OscButton button(index);
        button.setSize(34, 40);
        button.enabled = enabled;
        const auto image = paintButtonOf(button, false);
        int ink = 0;
        *brightest = 0;
        for (int y = 16; y < 38; ++y)
            for (int x = 3; x < 31; ++x) {
                const int red = image.getPixelAt(x, y).getRed();
                ink += red > 0x40 ? 1 : 0;
                *brightest = std::max(*brightest, red);
            }
        return ink;
    };
    int onBrightest = 0, offBrightest = 0, twoDigitBrightest = 0;
    const int one = numberInk(0, true, &onBrightest);
    const int thirtyTwo = numberInk(31, true, &twoDigitBrightest);
    // Only the brightest red of the disabled button matters here, so the returned ink count is
    // dropped.
    numberInk(0, false, &offBrightest);
    EXPECT_GT(one, 0);
    // Two digits should put down at least half as much ink again as the single digit "1".
    EXPECT_GT(thirtyTwo, one * 3 / 2);
    EXPECT_GT(onBrightest, offBrightest + 0x10);
    // The bound allows 2 levels of tolerance above the off colour's red.
    EXPECT_LE(offBrightest, 0xC9 + 2);
}

TEST(WaveformView, TraceIsNormalisedAndStartsAtThePhase)
{
    // The trace tests assume kSamples is 256, as the modulo and the point count below do.
    std::array<float, WaveformView::kSamples> loud{}, quiet{};
    for (int i = 0; i < WaveformView::kSamples; ++i) {
        // One full sine cycle over 256 samples, peaking at 0.5; the quiet copy peaks at 0.01.
        loud[(size_t) i] = 0.5f * std::sin(2.0f * juce::MathConstants<float>::pi * (float) i / 256.0f);
        quiet[(size_t) i] = 0.02f * loud[(size_t) i];
    }
    const struct {
        const char* what;
        const std::array<float, WaveformView::kSamples>* samples;
        float phase;
        juce::Rectangle<float> bounds;
        float gain;
        int offset;
    } cases[] = {
        {"a quarter turn in the main view", &loud, 0.25f, {0, 0, 1188, 236}, 1.84f, 64},
        {"no scroll, placed off the origin", &loud, 0.0f, {5, 7, 300, 100}, 1.84f, 0},
        {"the last sample first", &loud, 0.999f, {0, 0, 400, 80}, 1.84f, 255},
        {"a full turn is no scroll", &loud, 1.0f, {0, 0, 400, 80}, 1.84f, 0},
        {"a quiet cycle is drawn as it is", &quiet, 0.5f, {0, 0, 400, 80}, 1.0f, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = WaveformView::tracePath(*c.samples, c.phase, c.bounds);
        // The inner plot area: 16 px off the top and bottom, 18 px off the left and 54 px off the
        // right.
        const float hi = c.bounds.getHeight() - 32.0f, wi = c.bounds.getWidth() - 72.0f;
        const float left = c.bounds.getX() + 18.0f, mid = c.bounds.getY() + 16.0f + hi / 2.0f;
        juce::Path::Iterator it(path);
        int j = 0;
        while (it.next()) {
            ASSERT_LT(j, 256);
            // One open polyline: a single sub-path start followed by lineTo elements only.
            EXPECT_EQ(it.elementType, j == 0 ? juce::Path::Iterator::startNewSubPath : juce::Path::Iterator::lineTo);
            const float sample = (*c.samples)[(size_t) ((c.offset + j) % 256)];
            EXPECT_NEAR(it.x1, left + (float) j * wi / 255.0f, 1e-3f) << j;
            // Point j takes sample (offset + j) mod 256, so the trace begins at the phase and
            // wraps. Its height is 0.46 of the inner height times gain, measured up from the
            // middle.
            EXPECT_NEAR(it.y1, mid - 0.46f * hi * c.gain * sample, 1e-3f) << j;
            ++j;
        }
        EXPECT_EQ(j, 256);
    }
}

TEST(WaveformView, PaintsTheTraceThroughTheMiddle)
{
    VantikAudioProcessor processor;
    WaveformView view(processor);
    view.setSize(400, 100);  // inner height 68: the middle is at y = 50
    const auto image = paintOf(view);
    // A fresh processor's trace is expected to pass through the middle at x = 200. One row above
    // the middle must be bright, and 20 rows higher must stay dark.
    const auto trace = image.getPixelAt(200, 49);
    EXPECT_GT(trace.getRed(), 0xD0);
    EXPECT_GT(trace.getGreen(), 0x80);
    const auto away = image.getPixelAt(200, 30);
    EXPECT_LT(away.getRed(), 0x60);
}

}  // namespace
