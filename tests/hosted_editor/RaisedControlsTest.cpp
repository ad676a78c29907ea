// The controls that stay usable while a page is open, as the screen shows them and as real pointer events
// reach them: each drawn whole over the dimmer beside the page, without the main surface's lit background
// around it, and none in the way of the SHAPES list's rows.

#include "tests/hosted_editor/HostedEditorFixture.h"
#include "tests/hosted_editor/HostedPointer.h"

#include "editor/EditorLayout.h"
#include "editor/EditorPage.h"
#include "patch/ParamSpec.h"
#include "tools/host/lib/EditorPageClicks.h"

#include <algorithm>
#include <vector>

namespace vantik::testing_host {
namespace {
namespace vh = vantik::host;
namespace L = vantik::ui::layout;
namespace Page = vantik::ui::EditorPage;

constexpr int kMainRowKnobs = 11, kM1 = 6;

juce::Rectangle<int> mainRowKnob(int i)
{
    const int x0 = (L::kKnobRowSpan - L::kKnobPitchX * kMainRowKnobs) / 2;
    return {x0 + L::kKnobPitchX * i, L::kMainKnobRowY, L::kKnobWidth, L::kKnobHeight};
}

// A plate rectangle of a window picture, at the window's scale.
juce::Image plateArea(const juce::Image& window, juce::Rectangle<int> plate)
{
    const float scale = (float) window.getWidth() / (float) vh::kPlateWidth;
    return window.getClippedImage(plate.toFloat().transformedBy(juce::AffineTransform::scale(scale)).toNearestInt());
}

// The part of a picture of a plate area that shows a smaller plate rectangle within it.
juce::Image partOf(const juce::Image& picture, juce::Rectangle<int> area, juce::Rectangle<int> part)
{
    const float scale = (float) picture.getWidth() / (float) area.getWidth();
    return picture.getClippedImage(
        (part - area.getPosition()).toFloat().transformedBy(juce::AffineTransform::scale(scale)).toNearestInt());
}

// A page that opens or closes changes more than this share of the pixels of its rectangle.
constexpr double kPageShare = 0.02;

juce::Colour meanOf(const juce::Image& image) { return cellMeans(image, 1, 1)[0]; }

int channelStep(juce::Colour a, juce::Colour b)
{
    return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                     std::abs(a.getBlue() - b.getBlue())});
}

// How far the background just inside a control's corners differs from the background just outside them: a
// control drawn over the dimmer has the dimmer on both sides; one that brings a picture of the main surface
// with it shows a lit square, at all four corners. The two corners that differ most are left out, since the
// live displays under the dimmer may pass one or two of them.
int cornerStep(const juce::Image& window, juce::Rectangle<int> control)
{
    constexpr int kSquare = 4, kGap = 1;
    std::vector<int> steps;
    for (const bool right : {false, true})
        for (const bool bottom : {false, true}) {
            const int insideX = right ? control.getRight() - kGap - kSquare : control.getX() + kGap;
            const int insideY = bottom ? control.getBottom() - kGap - kSquare : control.getY() + kGap;
            const int outsideX = right ? control.getRight() + kGap : control.getX() - kGap - kSquare;
            const int outsideY = bottom ? control.getBottom() + kGap : control.getY() - kGap - kSquare;
            const auto inside = meanOf(plateArea(window, {insideX, insideY, kSquare, kSquare}));
            const auto outside = meanOf(plateArea(window, {outsideX, outsideY, kSquare, kSquare}));
            steps.push_back(channelStep(inside, outside));
        }
    std::sort(steps.begin(), steps.end());
    return steps[1];
}

int brightness(juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }

// The share of a control's own drawing (the pixels of its picture on the main surface well brighter than the
// background at its corners) that the raised picture shows unchanged: below 1 where something covers it.
double drawingKept(const juce::Image& home, const juce::Image& raised)
{
    constexpr int kInkAboveBackground = 120, kTolerance = 24;
    const int w = std::min(home.getWidth(), raised.getWidth()), h = std::min(home.getHeight(), raised.getHeight());
    const int corner = std::max(2, w / 16);
    const int background = brightness(meanOf(home.getClippedImage({0, 0, corner, corner})));
    const juce::Image::BitmapData a(home, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b(raised, juce::Image::BitmapData::readOnly);
    long ink = 0, kept = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto p = a.getPixelColour(x, y);
            if (brightness(p) < background + kInkAboveBackground)
                continue;
            ++ink;
            if (channelStep(p, b.getPixelColour(x, y)) <= kTolerance)
                ++kept;
        }
    return ink == 0 ? 0.0 : (double) kept / (double) ink;
}

struct Raised {
    const char* name;
    juce::Rectangle<int> home;    // on the main surface
    juce::Rectangle<int> raised;  // while the page is open
};

std::vector<Raised> macrosBeside(juce::Rectangle<int> page)
{
    static const char* const names[] = {"M1", "M2", "M3", "M4"};
    std::vector<Raised> macros;
    for (int k = 0; k < L::kRaisedMacroCount; ++k)
        macros.push_back({names[k], mainRowKnob(kM1 + k), L::raisedMacroCell(k, page)});
    return macros;
}

TEST(HostedRaisedControls, DrawnWholeOverTheDimmerBesideTheOpenPage)
{
    struct Case {
        const char* what;
        int page;
        juce::Rectangle<int> pageArea;
        std::vector<Raised> controls;
    };
    const auto& pages = L::kPageRects;
    const Case cases[] = {
        {"FILTER 2", Page::Filter2, L::kSubPanelRect, macrosBeside(L::kSubPanelRect)},
        {"UNISON", Page::Unison, L::kSubPanelRect, macrosBeside(L::kSubPanelRect)},
        {"FX", Page::Fx, L::kFxPanelRect, macrosBeside(L::kFxPanelRect)},
        {"PRESETS",
         Page::Presets,
         pages[Page::Presets],
         {{"<", L::kPresetPrev, L::kPresetPrev}, {">", L::kPresetNext, L::kPresetNext}}},
        {"SHAPES",
         Page::Shapes,
         pages[Page::Shapes],
         {{"<", L::kWavePrev, L::kWavePrevBesideShapes}, {">", L::kWaveNext, L::kWaveNextBesideShapes}}},
    };
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    AudioThread audio(*plugin.instance);
    for (const int width : {1280, 2560}) {
        SCOPED_TRACE(juce::String(width) + " wide");
        vh::EditorWindow window(*plugin.instance);
        ASSERT_TRUE(window.isOpen());
        window.resize(width, width * vh::kPlateHeight / vh::kPlateWidth);
        window.movePointerAway();
        vh::pumpMessages(300);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            juce::Rectangle<int> homeArea;
            for (const auto& control : c.controls)
                homeArea = homeArea.isEmpty() ? control.home : homeArea.getUnion(control.home);
            const auto homes = steadyPicture(window, homeArea.toFloat());
            const auto closed = plateArea(window.capture(), c.pageArea);
            for (const auto& at : vh::clicksForPage(c.page))
                ASSERT_TRUE(window.click(at));
            window.movePointerAway();
            // The live displays go on moving under the dimmer; the page comes to rest once it is drawn, and the
            // controls above it with it.
            const auto open = pictureOnceChanged(window, c.pageArea.toFloat(), closed, kPageShare);
            const auto screen = window.capture();
            keepForLooking(screen, juce::String(c.what) + " open " + juce::String(width));
            for (const auto& control : c.controls) {
                SCOPED_TRACE(control.name);
                EXPECT_LE(cornerStep(screen, control.raised), 6)
                    << "a lit square around it: " << keepPicture(screen, "raised-backdrop");
                const auto home = partOf(homes, homeArea, control.home);
                const auto drawn = plateArea(screen, control.raised);
                EXPECT_GE(drawingKept(home, drawn), 0.9) << "not drawn whole: " << keepPicture(drawn, "raised-control")
                                                         << " / " << keepPicture(home, "raised-control-home");
            }
            // The dimmer closes the page, next to the plate's bottom-left corner where no page reaches.
            ASSERT_TRUE(window.click({6.0f, 714.0f}));
            window.movePointerAway();
            // The main surface shows again (its live displays never come to rest).
            ASSERT_TRUE(waitForPictureChange(window, c.pageArea.toFloat(), open, kPageShare));
        }
    }
}

void setWave(juce::AudioPluginInstance& instance, int type, int shape)
{
    const auto set = [&instance](const char* id, int value) {
        const auto& spec = vantik::getParamSpecs()[(size_t) vantik::findParamSpec(id)];
        instance.getParameters()[vantik::findParamSpec(id)]->setValueNotifyingHost(((float) value - spec.min)
                                                                                   / (spec.max - spec.min));
    };
    set("osc1.type", type);
    set("osc1.shape", shape);
}

std::pair<int, int> waveOf(juce::AudioPluginInstance& instance)
{
    const auto read = [&instance](const char* id) {
        const auto& spec = vantik::getParamSpecs()[(size_t) vantik::findParamSpec(id)];
        const float normalised = instance.getParameters()[vantik::findParamSpec(id)]->getValue();
        return (int) std::lround(spec.min + normalised * (spec.max - spec.min));
    };
    return {read("osc1.type"), read("osc1.shape")};
}

TEST(HostedRaisedControls, ShapesRowsTakeTheClicksWhereTheWaveArrowsStandOnTheMainSurface)
{
    // Sine, near the end of the list: the list scrolls as far as it goes and shows Sine's highlighted row
    // across the middle of the wave arrows' squares, Supersaw's row across their lower part.
    constexpr int kAnalog = 1, kSine = 3, kSupersaw = 4;
    const juce::Colour kCurrentRowFill(0xff3a2016);
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    AudioThread audio(*plugin.instance);
    for (const int width : {1280, 2560}) {
        SCOPED_TRACE(juce::String(width) + " wide");
        setWave(*plugin.instance, kAnalog, kSine);
        vh::EditorWindow window(*plugin.instance);
        ASSERT_TRUE(window.isOpen());
        window.resize(width, width * vh::kPlateHeight / vh::kPlateWidth);
        window.movePointerAway();
        vh::pumpMessages(300);
        // The main surface under the lower part of SHAPES, which does not change with the wave.
        const juce::Rectangle<float> belowTheWaveform{280.0f, 390.0f, 720.0f, 238.0f};
        const auto surface = steadyPicture(window, belowTheWaveform);
        for (const auto& at : vh::clicksForPage(Page::Shapes))
            ASSERT_TRUE(window.click(at));
        window.movePointerAway();
        (void) pictureOnceChanged(window, belowTheWaveform, surface, kPageShare);

        // The highlighted row runs unbroken under where the arrows stand on the main surface.
        const juce::Rectangle<int> sineRowFill{294, 300, 692, 24};
        const auto row = steadyPicture(window, sineRowFill.toFloat());
        const auto screen = window.capture();
        keepForLooking(screen, "SHAPES on Sine " + juce::String(width));
        const auto plain = meanOf(plateArea(screen, sineRowFill.withX(600).withWidth(32)));
        ASSERT_LE(channelStep(plain, kCurrentRowFill), 6) << "no highlighted row there: " << keepPicture(row, "row");
        for (const auto& arrow : {L::kWavePrev, L::kWaveNext})
            EXPECT_LE(channelStep(meanOf(plateArea(screen, sineRowFill.withX(arrow.getX()).withWidth(32))), plain), 6)
                << "the row is broken at x " << arrow.getX() << ": " << keepPicture(row, "row");

        // A click there, on Supersaw's row, chooses Supersaw and closes the page.
        ASSERT_TRUE(window.click({(float) L::kWavePrev.getCentreX(), (float) L::kWavePrev.getBottom() - 6.0f}));
        auto chosen = waveOf(*plugin.instance);
        for (int waited = 0; waited < 5000 && chosen.second == kSine; waited += 50) {
            vh::pumpMessages(50);
            chosen = waveOf(*plugin.instance);
        }
        EXPECT_EQ(chosen, std::make_pair(kAnalog, kSupersaw));
        EXPECT_LT(differingShare(pictureOnceChanged(window, belowTheWaveform, surface, kPageShare, false), surface, 16),
                  0.01)
            << "the page stayed open: " << keepPicture(window.capture(), "shapes-after-click");
    }
}

}  // namespace
}  // namespace vantik::testing_host
