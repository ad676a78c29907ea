// The graphic equaliser strip: the response curve, the fader layout, the bindings to "eq.g1" .. "eq.g12" and the
// snap to 0 dB of the user's moves near the centre.

#include "editor/components/EqFader.h"
#include "editor/components/EqStrip.h"
#include "engine/output/GraphicEqualiser.h"
#include "patch/GraphicEq.h"
#include "plugin/VantikAudioProcessor.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace {
using vantik::ui::EqFader;
using vantik::ui::EqStrip;

const juce::Colour kCurveColour{0xfff5aa64};

// A processor and its strip in a real window of the size the FX page gives it.
struct EqFixture : testing::Test {
    VantikAudioProcessor processor;
    std::unique_ptr<EqStrip> strip = std::make_unique<EqStrip>(processor);

    EqFixture()
    {
        strip->setBounds(100, 100, 920, 248);
        vantik::test::showInWindow(*strip);
    }
    ~EqFixture() override { strip.reset(); }

    juce::RangedAudioParameter& band(int n) { return *processor.getParameterById("eq.g" + juce::String(n)); }
    float bandDb(int n) { return band(n).convertFrom0to1(band(n).getValue()); }
    // A change from outside the editor (the host, a program), without a gesture.
    void setBandFromHost(int n, float db)
    {
        band(n).setValueNotifyingHost(band(n).convertTo0to1(db));
        vantik::test::pumpMessages(10);
    }
    EqFader& fader(int n) { return *strip->faders[(size_t) n - 1]; }

    // The slider's position of a value in the window's coordinates.
    juce::Point<float> windowPointOf(int n, double value)
    {
        auto& s = fader(n).slider;
        const auto inStrip = s.getBounds().getCentre().toFloat().withY(s.getPositionOfValue(value) + (float) s.getY())
                             + fader(n).getPosition().toFloat();
        return inStrip;
    }

    // The highest curve pixel: (x, y) of the first strongly curve-coloured pixel from the top, per column.
    juce::Image snapshot()
    {
        juce::Image image(juce::Image::ARGB, strip->getWidth(), strip->getHeight(), true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        strip->paintEntireComponent(g, false);
        return image;
    }
};

// The orange stroke over the dark curve background, also where antialiasing spreads it over two rows.
bool isCurvePixel(juce::Colour c) { return c.getRed() > 110 && c.getRed() > c.getBlue() + 50; }

// Rows of curve pixels in the curve area (y < 32) for column x; -1 when none.
int topCurveRow(const juce::Image& image, int x)
{
    for (int y = 0; y < 32; ++y)
        if (isCurvePixel(image.getPixelAt(x, y)))
            return y;
    return -1;
}

TEST(EqResponse, FlatSingleBandAndNeighbours)
{
    float gains[12] = {};
    for (int i = 0; i < EqStrip::kCurvePoints; ++i)
        EXPECT_EQ(vantik::ui::graphicEqResponseDb(gains, 12, vantik::ui::graphicEqCurveFrequency(i)), 0.0);

    // A peaking band gives its full gain at its centre and little far away.
    gains[11] = 12.0f;
    EXPECT_NEAR(vantik::ui::graphicEqResponseDb(gains, 12, 16000.0), 12.0, 1e-9);
    EXPECT_LT(std::abs(vantik::ui::graphicEqResponseDb(gains, 12, 100.0)), 0.01);

    // Gains under 0.05 dB count as flat.
    float tiny[12] = {};
    tiny[3] = 0.049f;
    EXPECT_EQ(vantik::ui::graphicEqResponseDb(tiny, 12, 250.0), 0.0);

    // Two neighbours at -12 dB cut more than -12 dB between their centres.
    float cut[12] = {};
    cut[5] = cut[6] = -12.0f;
    EXPECT_LT(vantik::ui::graphicEqResponseDb(cut, 12, 1225.0), -12.0);
    EXPECT_LT(vantik::ui::graphicEqResponseDb(cut, 12, 1644.0), -12.0);

    EXPECT_DOUBLE_EQ(vantik::ui::graphicEqCurveFrequency(0), 20.0);
    EXPECT_NEAR(vantik::ui::graphicEqCurveFrequency(47), 20000.0, 1e-9);
}

// The curve is what the output stage plays: the response of the engine's own band sections at 48 kHz. The engine
// keeps its coefficients in float, which moves the lowest bands' response near 20 Hz by a few hundredths of a dB.
TEST(EqResponse, MatchesTheEnginesSections)
{
    const struct Case {
        float gains[12];
    } cases[] = {
        {{12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12}},
        {{-12, -12, -12, -12, -12, -12, -12, -12, -12, -12, -12, -12}},
        {{3.5f, -2, 0.04f, 7, -9, 0.3f, 1, -0.5f, 11, -12, 4, -6}},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < EqStrip::kCurvePoints; ++i) {
            const double f = vantik::ui::graphicEqCurveFrequency(i);
            const double w = 2.0 * juce::MathConstants<double>::pi * f / 48000.0;
            const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
            double engineDb = 0.0;
            for (int k = 0; k < 12; ++k) {
                if (std::abs(c.gains[k]) < vantik::kEqFlatDb)
                    continue;
                vantik::EqSection s{};
                vantik::designPeakingSection(s, c.gains[k], vantik::graphicEqFrequencies[(size_t) k], 48000.0);
                const auto h = (double) s.b0 + (double) s.b1 * z1 + (double) s.b2 * z2;
                const auto d = 1.0 + (double) s.a1 * z1 + (double) s.a2 * z2;
                engineDb += 20.0 * std::log10(std::abs(h / d));
            }
            EXPECT_NEAR(vantik::ui::graphicEqResponseDb(c.gains, 12, f), engineDb, 0.05) << f << " Hz";
        }
    }
}

TEST_F(EqFixture, FadersAreBoundAndLaidOut)
{
    ASSERT_EQ(strip->faders.size(), 12u);
    EXPECT_EQ(strip->getName(), "graphic-eq");
    const char* labels[] = {"31", "63", "125", "250", "500", "1k", "2k", "4k", "6k", "8k", "12k", "16k"};
    for (int n = 1; n <= 12; ++n) {
        EXPECT_EQ(fader(n).getName(), "eq.g" + juce::String(n));
        EXPECT_EQ(fader(n).label, labels[n - 1]);
        EXPECT_NE(fader(n).attachment, nullptr);
        EXPECT_EQ(fader(n).getTooltip(), juce::String(labels[n - 1]) + ": 0.0 dB");
    }

    strip->setSize(300, 248);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(strip->faders[(size_t) k]->getBounds(), juce::Rectangle<int>(25 * k, 34, 21, 214)) << k;
    // Bottom 16 px for the label, 10 px above the slider.
    EXPECT_EQ(fader(1).slider.getBounds(), juce::Rectangle<int>(2, 10, 16, 188));
}

TEST_F(EqFixture, HostChangesMoveFadersAndCurveUnsnapped)
{
    setBandFromHost(6, -3.5f);
    EXPECT_NEAR(fader(6).slider.getValue(), -3.5, 1e-4);
    EXPECT_EQ(fader(6).getTooltip(), "1k: -3.5 dB");

    // Automation near the centre is shown as it is; only the user's own moves snap.
    setBandFromHost(2, 0.3f);
    EXPECT_NEAR(fader(2).slider.getValue(), 0.3, 1e-4);
    EXPECT_NEAR(bandDb(2), 0.3f, 1e-4f);

    // The curve follows the faders without a paint.
    setBandFromHost(6, 0.0f);
    setBandFromHost(2, 0.0f);
    setBandFromHost(12, 12.0f);
    int peak = 0;
    for (int i = 1; i < EqStrip::kCurvePoints; ++i)
        if (strip->curveDb[(size_t) i] > strip->curveDb[(size_t) peak])
            peak = i;
    // The curve's points fall either side of 16 kHz, so the drawn peak stays a little under the band's gain.
    EXPECT_GE(peak, 44);
    EXPECT_GT(strip->curveDb[(size_t) peak], 9.0);
}

TEST_F(EqFixture, CurveDrawing)
{
    // Curve area (4, 2, 912, 28): centre y 16, +12 dB at 16 - 0.45 * 28 = 3.4.
    auto flat = snapshot();
    for (int x = 10; x < 910; x += 50) {
        const int top = topCurveRow(flat, x);
        EXPECT_GE(top, 14) << x;
        EXPECT_LE(top, 16) << x;
    }

    setBandFromHost(12, 12.0f);
    auto boosted = snapshot();
    int highest = 99, highestX = 0;
    for (int x = 5; x < 915; ++x) {
        const int top = topCurveRow(boosted, x);
        if (top >= 0 && top < highest) {
            highest = top;
            highestX = x;
        }
    }
    EXPECT_GE(highestX, 820);
    EXPECT_GE(highest, 3);
    EXPECT_LE(highest, 6);
    // The left half stays on the centre line.
    EXPECT_GE(topCurveRow(boosted, 200), 14);

    // Two neighbouring cuts clip at the bottom line (16 + 12.6).
    setBandFromHost(12, 0.0f);
    setBandFromHost(6, -12.0f);
    setBandFromHost(7, -12.0f);
    auto cut = snapshot();
    int lowest = -1;
    for (int x = 5; x < 915; ++x)
        for (int y = 31; y >= 0; --y)
            if (isCurvePixel(cut.getPixelAt(x, y))) {
                lowest = std::max(lowest, y);
                break;
            }
    EXPECT_GE(lowest, 27);
    EXPECT_LE(lowest, 30);
}

TEST_F(EqFixture, FaderBarDotAndLabel)
{
    const struct Case {
        float db;
        bool barUp;  // the bar reaches 30 % / 70 % down the track
        bool barDown;
        bool lit;  // dot shown
    } cases[] = {{12.0f, true, false, true},
                 {0.2f, false, false, false},
                 {-12.0f, false, true, true},
                 {0.25f, false, false, true}};
    const juce::Colour bar(0xffe8683a), track(0xff5a4034);
    for (const auto& c : cases) {
        setBandFromHost(1, c.db);
        auto& f = fader(1);
        juce::Image image(juce::Image::ARGB, f.getWidth(), f.getHeight(), true);
        juce::Graphics g(image);
        f.paint(g);  // the fader's own drawing, without the slider over it
        const float th = (float) f.getHeight() - 16.0f - 12.0f;
        const int cx = f.getWidth() / 2;
        EXPECT_EQ(image.getPixelAt(cx, (int) (6.0f + th * 0.3f)), c.barUp ? bar : track) << c.db;
        EXPECT_EQ(image.getPixelAt(cx, (int) (6.0f + th * 0.7f)), c.barDown ? bar : track) << c.db;
        EXPECT_EQ(image.getPixelAt(cx, 5).getAlpha() > 100, c.lit) << c.db;
    }
}

TEST_F(EqFixture, UserMovesSnapNearTheCentreUnlessShiftIsHeld)
{
    const struct Case {
        double value;
        bool shift;
        double expected;
    } cases[] = {
        {0.3, false, 0.0},         {-0.3, false, 0.0},    {0.3, true, 0.3},    {0.0001, false, 0.0001},
        {-0.0001, false, -0.0001}, {0.45, false, 0.45},   {0.46, false, 0.46}, {0.44, false, 0.0},
        {-0.44, true, -0.44},      {0.00011, false, 0.0},
    };
    auto& s = fader(4).slider;
    for (const auto& c : cases) {
        juce::ModifierKeys::currentModifiers = c.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys();
        EXPECT_EQ(s.snapValue(c.value, juce::Slider::absoluteDrag), c.expected) << c.value << " shift " << c.shift;
        EXPECT_EQ(s.snapValue(c.value, juce::Slider::notDragging), c.expected) << c.value << " shift " << c.shift;
    }
    juce::ModifierKeys::currentModifiers = {};
}

// Records the host's view of one parameter: its values and whether each arrived inside a change gesture.
struct HostView : juce::AudioProcessorParameter::Listener {
    explicit HostView(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~HostView() override { parameter.removeListener(this); }
    void parameterValueChanged(int, float value) override
    {
        values.push_back(value);
        allInsideGesture = allInsideGesture && inGesture;
    }
    void parameterGestureChanged(int, bool starting) override
    {
        inGesture = starting;
        gestures += starting ? 1 : 0;
    }

    juce::AudioProcessorParameter& parameter;
    std::vector<float> values;
    bool inGesture = false;
    bool allInsideGesture = true;
    int gestures = 0;
};

TEST_F(EqFixture, DraggingToNearTheCentre)
{
    vantik::test::PeerEvents events(*strip);
    ASSERT_TRUE(events.valid());

    // A real drag from +6 dB to the position of 0.3 dB: without Shift it lands on 0 dB, within the one gesture.
    {
        HostView host(band(3));
        events.drag(windowPointOf(3, 6.0), windowPointOf(3, 0.3));
        EXPECT_EQ(fader(3).slider.getValue(), 0.0);
        EXPECT_EQ(bandDb(3), 0.0f);
        EXPECT_EQ(fader(3).getTooltip(), "125: 0.0 dB");
        EXPECT_EQ(host.gestures, 1);
        EXPECT_TRUE(host.allInsideGesture);
        ASSERT_FALSE(host.values.empty());
        EXPECT_EQ(host.values.back(), band(3).convertTo0to1(0.0f));
        EXPECT_FALSE(host.inGesture);
    }

    // With Shift held a drag moves the band a twelfth as far, from where it stands, and it stays where it was
    // left: from 0 dB, the movement that would take it to 3.6 dB leaves it at 0.3 dB.
    events.drag(windowPointOf(3, 0.0), windowPointOf(3, 3.6), juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR(fader(3).slider.getValue(), 0.3, 1e-3);
    EXPECT_NEAR(bandDb(3), 0.3f, 1e-3f);
    EXPECT_EQ(fader(3).getTooltip(), "125: 0.3 dB");
    // A Shift press away from the thumb does not move it there.
    events.drag(windowPointOf(3, 6.0), windowPointOf(3, 2.4), juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR(bandDb(3), 0.0f, 1e-3f);

    // The gesture ended with the drag: a later host change is not snapped.
    setBandFromHost(3, 0.2f);
    EXPECT_NEAR(bandDb(3), 0.2f, 1e-4f);
}

TEST_F(EqFixture, DoubleClickAndAltClickReturnToZero)
{
    vantik::test::PeerEvents events(*strip);
    setBandFromHost(6, -3.5f);
    const auto at = windowPointOf(6, 8.0);
    events.click(at);
    events.click(at);
    EXPECT_EQ(bandDb(6), 0.0f);
    EXPECT_EQ(fader(6).getTooltip(), "1k: 0.0 dB");

    setBandFromHost(9, 7.0f);
    events.click(windowPointOf(9, -8.0), juce::ModifierKeys::altModifier);
    EXPECT_EQ(bandDb(9), 0.0f);
    EXPECT_EQ(fader(9).slider.getValue(), 0.0);
    EXPECT_EQ(fader(9).getTooltip(), "6k: 0.0 dB");
}

}  // namespace
