// What opens over the hosted editor at the pointer (a knob's menu, a tooltip, the macro drag's image) is drawn
// at the editor's scale: at 2560 wide, brought back to the design size, it looks as it does at 1280.

#include "tests/hosted_editor/HostedEditorFixture.h"
#include "tests/hosted_editor/HostedPointer.h"

#include "editor/EditorLayout.h"
#include "editor/components/EditorLook.h"

#include <cstdlib>
#include <functional>
#include <optional>

namespace vantik::testing_host {
namespace {
namespace vh = vantik::host;
namespace L = vantik::ui::layout;

constexpr int kMainRowKnobs = 11;
constexpr int kCellUnits = 20;  // the cells compared, in design units

juce::Rectangle<float> mainRowKnob(int i)
{
    const int x0 = (L::kKnobRowSpan - L::kKnobPitchX * kMainRowKnobs) / 2;
    return juce::Rectangle<int>(x0 + L::kKnobPitchX * i, L::kMainKnobRowY, L::kKnobWidth, L::kKnobHeight).toFloat();
}

int pixelsOf(const juce::Image& image, juce::Colour colour)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            const auto p = data.getPixelColour(x, y);
            count += std::abs(p.getRed() - colour.getRed()) <= 2 && std::abs(p.getGreen() - colour.getGreen()) <= 2
                             && std::abs(p.getBlue() - colour.getBlue()) <= 2
                         ? 1
                         : 0;
        }
    return count;
}

// The steady picture of an area once a popup showing a colour of its own shows in it (the framework
// opens tooltips after the pointer has rested; when is up to its timers).
juce::Image pictureShowing(const vh::EditorWindow& window, juce::Rectangle<float> area,
                           std::optional<juce::Colour> colour)
{
    auto picture = steadyPicture(window, area);
    for (int tries = 0; colour && tries < 50 && pixelsOf(picture, *colour) < 100; ++tries)
        picture = steadyPicture(window, area);
    return picture;
}

TEST(HostedPopups, MenusTooltipsAndTheDragImageScaleWithTheEditor)
{
    // The LEVEL knob of the oscillator row. The pointer then rests beside the menu, so no item is highlighted.
    const juce::Point<float> levelDial{412.0f, 477.0f};
    const auto besideMenu = levelDial - juce::Point<float>(20.0f, 20.0f);
    const auto m1Caption = mainRowKnob(6).getCentre().withY(mainRowKnob(6).getBottom() - 11.0f);
    const juce::Point<float> overEmptyBackground{200.0f, 530.0f};
    struct Case {
        const char* what;
        juce::Rectangle<float> area;  // around the pointer, where the popup shows
        std::function<void(HostedPointer&)> open, close;
        std::optional<juce::Colour> shows;  // a colour of the popup's own, there once it has opened
    };
    const Case cases[] = {
        {"the knob's menu",
         {380, 400, 300, 180},
         [&](HostedPointer& p) {
             p.moveTo(levelDial);
             p.press(HostedPointer::kRight);
             p.release(HostedPointer::kRight);
             p.moveTo(besideMenu);
         },
         [](HostedPointer&) {},
         juce::Colour(vantik::ui::EditorLook::kMenuBackground)},
        // Not where the last press was: the framework shows no tip at the point of the last press.
        {"a knob's tooltip",
         {380, 400, 300, 180},
         [&](HostedPointer& p) { p.moveTo(levelDial + juce::Point<float>(6, 6)); },
         [](HostedPointer&) {},
         // Its frame: the fill's colour also lies around the knobs.
         juce::Colour(vantik::ui::EditorLook::kMenuOutline)},
        {"the macro drag's image",
         {100, 400, 260, 160},
         [&](HostedPointer& p) {
             p.moveTo(m1Caption);
             p.press();
             p.glide(m1Caption, m1Caption + juce::Point<float>(-8.0f, 0.0f), 4);
             // The image keeps the offset of the pointer when the drag starts: let it start here, not
             // wherever a busy editor first sees the pointer.
             p.waitForPopup();
             p.glide(m1Caption + juce::Point<float>(-8.0f, 0.0f), overEmptyBackground);
         },
         [](HostedPointer& p) { p.release(); },
         std::nullopt},
    };

    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    AudioThread audio(*plugin.instance);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        juce::Image without, at1280, at2560;
        for (const int width : {1280, 2560}) {
            // A menu opens up or down by the half of the screen the pointer is in, counted in the menu's own
            // units: at 2560 the pointer lies in the lower half of a screen of 1280 x 800 units, so the small
            // window is placed to have it in the lower half too.
            vh::EditorWindow window(*plugin.instance, {0, width == 1280 ? 400 : 0});
            ASSERT_TRUE(window.isOpen());
            window.resize(width, width * vh::kPlateHeight / vh::kPlateWidth);
            ASSERT_EQ(window.width(), width);
            HostedPointer pointer(window);
            ASSERT_TRUE(pointer.usable());
            pointer.away();
            if (width == 1280)
                without = steadyPicture(window, c.area);
            c.open(pointer);
            (width == 1280 ? at1280 : at2560) = pictureShowing(window, c.area, c.shows);
            if (auto* dir = std::getenv("VANTIK_SHOT_DIR"); dir != nullptr && width == 2560)
                vh::writePng(window.capture(),
                             juce::File(dir).getChildFile(juce::String(c.what).replace(" ", "-").removeCharacters("'")
                                                          + "-2560.png"));
            c.close(pointer);
            pointer.away();
            vh::pumpMessages(300);
        }
        const int columns = (int) c.area.getWidth() / kCellUnits, rows = (int) c.area.getHeight() / kCellUnits;
        const juce::String name = juce::String(c.what).replace(" ", "-").removeCharacters("'");
        ASSERT_GT(largestCellDifference(at1280, without, columns, rows), 15)
            << "nothing opened: " << keepPicture(at1280, name + "-1280");
        const auto back = at2560.rescaled(at1280.getWidth(), at1280.getHeight(), juce::Graphics::highResamplingQuality);
        EXPECT_LE(largestCellDifference(back, at1280, columns, rows), 12)
            << keepPicture(at2560, name + "-2560") << " / " << keepPicture(at1280, name + "-1280");
    }
}

}  // namespace
}  // namespace vantik::testing_host
