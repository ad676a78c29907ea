// What the framework draws inside the hosted editor, seen on the real display at 1280 x 720 and 2560 x 1440: a knob's
// menu, the search field's caret beside its hint, and the selection in the RANDOMIZE amount box, all in the editor's
// palette and at the editor's scale.

#include "tests/hosted_editor/HostedEditorFixture.h"
#include "tests/hosted_editor/HostedPointer.h"

#include "editor/EditorLayout.h"
#include "editor/EditorPage.h"
#include "editor/components/EditorLook.h"
#include "tools/host/lib/EditorPageClicks.h"

#include <cstdlib>
#include <optional>

namespace vantik::testing_host {
namespace {
namespace vh = vantik::host;
namespace L = vantik::ui::layout;
namespace Page = vantik::ui::EditorPage;
using Look = vantik::ui::EditorLook;

constexpr int kWidths[] = {1280, 2560};
const juce::Colour kFieldBackground(0xff1a120e);
const juce::Colour kHintColour(0xffc9a882);
const juce::Colour kNumberColour(0xfff0d7b0);
// On the plate: the PRESETS search field, and the RANDOMIZE amount slider's number box.
const juce::Rectangle<float> kSearchField{220, 120, 840, 28};
const juce::Rectangle<float> kAmountBox{1134, 254, 48, 20};

juce::Point<float> cutoffDial()
{
    const int x0 = (L::kKnobRowSpan - L::kKnobPitchX * 11) / 2;
    return {(float) (x0 + L::kKnobWidth / 2), (float) L::kMainKnobRowY + 49.0f};
}

bool near(juce::Colour p, juce::Colour q, int tolerance)
{
    return std::abs(p.getRed() - q.getRed()) <= tolerance && std::abs(p.getGreen() - q.getGreen()) <= tolerance
           && std::abs(p.getBlue() - q.getBlue()) <= tolerance;
}

// The pixels of a picture, or of one of its rows, within a tolerance of a colour.
int pixelsNear(const juce::Image& picture, juce::Colour colour, int tolerance = 3, std::optional<int> row = {})
{
    const juce::Image::BitmapData data(picture, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = row.value_or(0); y < (row ? *row + 1 : picture.getHeight()); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            count += near(data.getPixelColour(x, y), colour, tolerance) ? 1 : 0;
    return count;
}

juce::Rectangle<int> onScreen(const vh::EditorWindow& window, juce::Rectangle<float> plateArea)
{
    return {window.screenPoint(plateArea.getTopLeft()), window.screenPoint(plateArea.getBottomRight())};
}

void keepShot(const juce::Image& picture, const juce::String& name)
{
    if (auto* dir = std::getenv("VANTIK_SHOT_DIR"); dir != nullptr)
        vh::writePng(picture, juce::File(dir).getChildFile(name + ".png"));
}

// An editor window at a width, its top-left corner on the screen's.
struct SizedWindow {
    SizedWindow(juce::AudioPluginInstance& instance, int width) : window(instance), pointer(window)
    {
        window.resize(width, width * vh::kPlateHeight / vh::kPlateWidth);
        vh::pumpMessages(300);
    }
    float unit() const { return (float) window.width() / (float) vh::kPlateWidth; }

    vh::EditorWindow window;
    HostedPointer pointer;
};

TEST(HostedEditorLook, AKnobsMenuIsInTheEditorsPaletteAtTheEditorsScale)
{
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    AudioThread audio(*plugin.instance);
    const juce::LookAndFeel_V4 stock;
    std::optional<juce::Rectangle<int>> menuAt1280;
    for (const int width : kWidths) {
        SCOPED_TRACE(width);
        SizedWindow w(*plugin.instance, width);
        ASSERT_TRUE(w.window.isOpen());
        ASSERT_TRUE(w.pointer.usable());
        w.pointer.moveTo(cutoffDial());
        w.pointer.press(HostedPointer::kRight);
        w.pointer.release(HostedPointer::kRight);
        const auto menu = openedPopup(w.window);
        ASSERT_TRUE(menu.has_value()) << "no menu opened";
        const auto picture = w.window.captureScreen(*menu);
        keepShot(w.window.captureScreen(onScreen(w.window, {0, 0, 1280, 720}).getUnion(*menu)),
                 "knob-menu-look-" + juce::String(width));
        const int all = picture.getWidth() * picture.getHeight();

        EXPECT_GT(pixelsNear(picture, juce::Colour(Look::kMenuBackground)), all / 2)
            << "background: " << keepPicture(picture, "menu-" + juce::String(width));
        EXPECT_LT(pixelsNear(picture, stock.findColour(juce::PopupMenu::backgroundColourId)), all / 100);
        // The text's strokes, and the frame all along its top edge.
        EXPECT_GT(pixelsNear(picture, juce::Colour(Look::kMenuText), 24), 40 * width / 1280);
        EXPECT_GT(pixelsNear(picture, juce::Colour(Look::kMenuOutline), 3, 0), picture.getWidth() * 9 / 10);

        if (!menuAt1280)
            menuAt1280 = menu;
        else {
            EXPECT_NEAR(menu->getWidth(), 2 * menuAt1280->getWidth(), 3) << "not at the editor's scale";
            EXPECT_NEAR(menu->getHeight(), 2 * menuAt1280->getHeight(), 3) << "not at the editor's scale";
        }
    }
}

// The caret blinks: two pictures of the field's start, one with the caret and one without. The caret is what
// differs between them; the hint is what stays.
TEST(HostedEditorLook, TheSearchFieldsCaretIsInThePaletteAndClearOfItsHint)
{
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    AudioThread audio(*plugin.instance);
    for (const int width : kWidths) {
        SCOPED_TRACE(width);
        SizedWindow w(*plugin.instance, width);
        ASSERT_TRUE(w.window.isOpen());
        for (const auto& at : vh::clicksForPage(Page::Presets))
            w.window.click(at);
        const auto fieldStart = onScreen(w.window, kSearchField.withWidth(120.0f));

        // The columns in which two pictures differ; a blink changes a narrow band of them, nothing else.
        const auto differingColumns = [](const juce::Image& a, const juce::Image& b) {
            int lo = -1, hi = -1;
            const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
            for (int x = 0; x < a.getWidth(); ++x)
                for (int y = 0; y < a.getHeight(); ++y)
                    if (!near(da.getPixelColour(x, y), db.getPixelColour(x, y), 24)) {
                        lo = lo < 0 ? x : lo;
                        hi = x;
                        break;
                    }
            return lo < 0 ? juce::Range<int>() : juce::Range<int>(lo, hi + 1);
        };
        juce::Image first, second;
        juce::Range<int> caretColumns;
        first = w.window.captureScreen(fieldStart);
        for (int waited = 0; waited < 8000 && caretColumns.isEmpty(); waited += 60) {
            vh::pumpMessages(60);
            second = w.window.captureScreen(fieldStart);
            const auto columns = differingColumns(first, second);
            if (!columns.isEmpty() && columns.getLength() <= juce::roundToInt(4 * w.unit()))
                caretColumns = columns;
            else
                first = second;
        }
        ASSERT_FALSE(caretColumns.isEmpty()) << "no caret blinking: " << keepPicture(first, "field");

        // With the caret, the band holds the caret's colour; without, it is the field (and whatever it covers).
        const auto band = [&](const juce::Image& picture) {
            return picture.getClippedImage({caretColumns.getStart(), 0, caretColumns.getLength(), picture.getHeight()});
        };
        const bool firstHasCaret =
            pixelsNear(band(first), kFieldBackground, 8) < pixelsNear(band(second), kFieldBackground, 8);
        const auto& withCaret = firstHasCaret ? first : second;
        const auto& withoutCaret = firstHasCaret ? second : first;
        if (std::getenv("VANTIK_SHOT_DIR") != nullptr) {
            // A picture of the window while the caret shows.
            const auto inShot = fieldStart - w.window.screenPoint({0, 0});
            auto shot = w.window.capture();
            for (int tries = 0; tries < 40; ++tries, shot = w.window.capture()) {
                if (pixelsNear(band(shot.getClippedImage(inShot)), juce::Colour(Look::kCaret), 3) > 0)
                    break;
                vh::pumpMessages(50);
            }
            keepShot(shot, "search-caret-" + juce::String(width));
        }
        EXPECT_GE(pixelsNear(band(withCaret), juce::Colour(Look::kCaret), 3), juce::roundToInt(10 * w.unit()))
            << "caret colour: " << keepPicture(withCaret, "caret-" + juce::String(width));

        // The hint's first stroke, left to right, past the field's frame.
        int hintLeft = -1;
        const juce::Image::BitmapData data(withoutCaret, juce::Image::BitmapData::readOnly);
        for (int x = juce::roundToInt(2 * w.unit()); x < withoutCaret.getWidth() && hintLeft < 0; ++x)
            for (int y = juce::roundToInt(2 * w.unit()); y < withoutCaret.getHeight() - 2 * w.unit(); ++y)
                if (near(data.getPixelColour(x, y), kHintColour, 60)) {
                    hintLeft = x;
                    break;
                }
        ASSERT_GE(hintLeft, 0) << "no hint: " << keepPicture(withoutCaret, "hint-" + juce::String(width));
        EXPECT_GE(hintLeft - caretColumns.getEnd(), juce::roundToInt(w.unit()))
            << "the caret touches the hint: " << keepPicture(withCaret, "caret-" + juce::String(width)) << " / "
            << keepPicture(withoutCaret, "hint-" + juce::String(width));
    }
}

TEST(HostedEditorLook, TheAmountBoxSelectsInThePalette)
{
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    AudioThread audio(*plugin.instance);
    const juce::LookAndFeel_V4 stock;
    for (const int width : kWidths) {
        SCOPED_TRACE(width);
        SizedWindow w(*plugin.instance, width);
        ASSERT_TRUE(w.window.isOpen());
        for (const auto& at : vh::clicksForPage(Page::Randomize))
            w.window.click(at);
        const auto box = onScreen(w.window, kAmountBox);
        const auto showsNumber = [&] {
            return pixelsNear(w.window.captureScreen(box), kNumberColour, 24) >= juce::roundToInt(10 * w.unit());
        };
        for (int waited = 0; waited < 10000 && !showsNumber(); waited += 50)
            vh::pumpMessages(50);
        ASSERT_TRUE(showsNumber()) << "the page did not open: " << keepPicture(w.window.capture(), "randomize");

        // A click into the box opens its text for typing, all of it selected.
        const int enough = juce::roundToInt(60 * w.unit() * w.unit());
        juce::Image picture;
        const auto selected = [&] {
            picture = w.window.captureScreen(box);
            return pixelsNear(picture, juce::Colour(Look::kSelection)) >= enough;
        };
        w.window.click(kAmountBox.getCentre());
        for (int waited = 0; waited < 5000 && !selected(); waited += 50)
            vh::pumpMessages(50);
        keepShot(w.window.capture(), "amount-selection-" + juce::String(width));
        EXPECT_GE(pixelsNear(picture, juce::Colour(Look::kSelection)), enough)
            << keepPicture(picture, "amount-" + juce::String(width));
        // The framework's own selection, as it shows over the box.
        EXPECT_EQ(pixelsNear(picture,
                             kFieldBackground.overlaidWith(stock.findColour(juce::Slider::textBoxHighlightColourId)),
                             8),
                  0);
    }
}

}  // namespace
}  // namespace vantik::testing_host
