// What the framework draws inside the hosted editor, seen on the real display at 1280 x 720 and 2560 x 1440: a knob's
// menu, a knob's tooltip, the search field's caret beside its hint and its typed text, and the selection and typing
// in the RANDOMIZE amount box, all in the editor's palette and typeface and at the editor's scale.

#include "tests/hosted_editor/HostedEditorFixture.h"
#include "tests/hosted_editor/HostedPointer.h"

#include "editor/EditorLayout.h"
#include "editor/EditorPage.h"
#include "editor/components/EditorLook.h"
#include "tools/host/lib/EditorInput.h"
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

// The columns of a picture that hold a pixel near a colour: the first and one past the last (empty for none).
juce::Range<int> columnsNear(const juce::Image& picture, juce::Colour colour, int tolerance)
{
    const juce::Image::BitmapData data(picture, juce::Image::BitmapData::readOnly);
    int lo = -1, hi = -1;
    for (int x = 0; x < picture.getWidth(); ++x)
        for (int y = 0; y < picture.getHeight(); ++y)
            if (near(data.getPixelColour(x, y), colour, tolerance)) {
                lo = lo < 0 ? x : lo;
                hi = x;
                break;
            }
    return lo < 0 ? juce::Range<int>() : juce::Range<int>(lo, hi + 1);
}

// What the screen shows in an area once it holds at least `count` pixels near a colour (after ten seconds,
// whatever it shows then).
juce::Image pictureWithPixels(const vh::EditorWindow& window, juce::Rectangle<int> area, juce::Colour colour,
                              int tolerance, int count)
{
    auto picture = window.captureScreen(area);
    for (int waited = 0; waited < 10000 && pixelsNear(picture, colour, tolerance) < count; waited += 50) {
        vh::pumpMessages(50);
        picture = window.captureScreen(area);
    }
    return picture;
}

// The smallest rectangle holding every pixel of a picture near a colour (empty for none).
juce::Rectangle<int> areaNear(const juce::Image& picture, juce::Colour colour, int tolerance)
{
    const juce::Image::BitmapData data(picture, juce::Image::BitmapData::readOnly);
    juce::Rectangle<int> area;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (near(data.getPixelColour(x, y), colour, tolerance))
                area = area.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : area.getUnion({x, y, 1, 1});
    return area;
}

TEST(HostedEditorLook, ATooltipIsInTheEditorsPaletteAndTypefaceAtItsScale)
{
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    AudioThread audio(*plugin.instance);
    const juce::LookAndFeel_V4 stock;
    const juce::Colour outline(Look::kMenuOutline);
    std::optional<juce::Rectangle<int>> tipAt1280;
    for (const int width : kWidths) {
        SCOPED_TRACE(width);
        SizedWindow w(*plugin.instance, width);
        ASSERT_TRUE(w.window.isOpen());
        ASSERT_TRUE(w.pointer.usable());
        // The pointer rests on CUTOFF's dial, in the window's lower left: the tip opens right of it and above.
        // The framework shows tips only once its window has been active: a click on the background makes it so.
        w.window.click({350.0f, 34.0f});
        const auto pointerAt = cutoffDial() + juce::Point<float>(6.0f, 6.0f);
        w.pointer.glide(pointerAt - juce::Point<float>(30.0f, 0.0f), pointerAt, 4);
        const auto area = onScreen(w.window, {pointerAt.x + 10.0f, pointerAt.y - 70.0f, 260.0f, 66.0f});
        pictureWithPixels(w.window, area, outline, 8, juce::roundToInt(100 * w.unit()));
        vh::pumpMessages(200);
        const auto picture = w.window.captureScreen(area);
        keepShot(w.window.capture(), "tooltip-" + juce::String(width));

        // The tip is what its frame encloses.
        const auto frame = areaNear(picture, outline, 8);
        ASSERT_FALSE(frame.isEmpty()) << "no tooltip: " << keepPicture(picture, "tooltip-" + juce::String(width));
        const auto tip = picture.getClippedImage(frame);
        const int all = tip.getWidth() * tip.getHeight();
        EXPECT_GT(pixelsNear(tip, juce::Colour(Look::kMenuBackground), 2), all / 3)
            << "background: " << keepPicture(tip, "tooltip-" + juce::String(width));
        EXPECT_GT(pixelsNear(tip, juce::Colour(Look::kMenuText), 24), juce::roundToInt(30 * w.unit()))
            << "text colour: " << keepPicture(tip, "tooltip-" + juce::String(width));
        EXPECT_EQ(pixelsNear(picture, stock.findColour(juce::TooltipWindow::backgroundColourId), 3), 0);
        EXPECT_EQ(pixelsNear(picture, juce::Colours::white, 16), 0) << "the framework's white text";

        if (!tipAt1280)
            tipAt1280 = frame;
        else {
            EXPECT_NEAR(frame.getWidth(), 2 * tipAt1280->getWidth(), 4) << "not at the editor's scale";
            EXPECT_NEAR(frame.getHeight(), 2 * tipAt1280->getHeight(), 4) << "not at the editor's scale";
        }
        w.pointer.away();
        vh::pumpMessages(300);
    }
}

// While a number is typed into the amount box it stands where and as the resting number does: centred, cream.
TEST(HostedEditorLook, TheAmountBoxTypesAsItRests)
{
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    AudioThread audio(*plugin.instance);
    for (const int width : kWidths) {
        SCOPED_TRACE(width);
        SizedWindow w(*plugin.instance, width);
        ASSERT_TRUE(w.window.isOpen());
        for (const auto& at : vh::clicksForPage(Page::Randomize))
            w.window.click(at);
        const auto box = onScreen(w.window, kAmountBox.reduced(2.0f));
        const auto picture = pictureWithPixels(w.window, box, kNumberColour, 24, juce::roundToInt(10 * w.unit()));
        const auto restingColumns = columnsNear(picture, kNumberColour, 24);
        ASSERT_FALSE(restingColumns.isEmpty()) << keepPicture(picture, "amount-resting-" + juce::String(width));

        w.window.click(kAmountBox.getCentre());
        vh::pumpMessages(150);
        ASSERT_TRUE(vh::pressKey(w.window, 0xff08));  // Backspace
        ASSERT_TRUE(vh::typeText(w.window, "0.5"));
        vh::pumpMessages(300);
        const auto typing = w.window.captureScreen(box);
        keepShot(w.window.capture(), "amount-typing-" + juce::String(width));
        const auto typedColumns = columnsNear(typing, kNumberColour, 24);
        ASSERT_FALSE(typedColumns.isEmpty())
            << "the typed text is not cream: " << keepPicture(typing, "amount-typing-" + juce::String(width));
        EXPECT_EQ(pixelsNear(typing, juce::Colours::white, 16), 0) << keepPicture(typing, "amount-typing");
        const float centre = (float) typing.getWidth() / 2.0f;
        EXPECT_NEAR((float) (typedColumns.getStart() + typedColumns.getEnd()) / 2.0f, centre, 3.0f * w.unit())
            << "not centred: " << keepPicture(typing, "amount-typing-" + juce::String(width));
        EXPECT_NEAR((float) (restingColumns.getStart() + restingColumns.getEnd()) / 2.0f, centre, 3.0f * w.unit());
        ASSERT_TRUE(vh::pressKey(w.window, 0xff1b));  // Escape: the typing goes, and so does the page
        vh::pumpMessages(300);
    }
}

// Typed text starts the editor's inset inside the search field's frame, and the caret after it stands clear of
// its last letter.
TEST(HostedEditorLook, TheSearchFieldsTextAndCaretKeepTheEditorsInset)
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
        vh::pumpMessages(300);
        ASSERT_TRUE(vh::typeText(w.window, "pad"));
        vh::pumpMessages(300);
        const auto field = onScreen(w.window, kSearchField.withWidth(120.0f).reduced(0.0f, 4.0f));

        // The caret blinks: a picture with it shows its colour beyond the text.
        const auto picture =
            pictureWithPixels(w.window, field, juce::Colour(Look::kCaret), 3, juce::roundToInt(10 * w.unit()));
        keepShot(w.window.capture(), "search-typing-" + juce::String(width));
        const auto caret = columnsNear(picture, juce::Colour(Look::kCaret), 3);
        ASSERT_FALSE(caret.isEmpty()) << "no caret: " << keepPicture(picture, "search-typing-" + juce::String(width));
        // The letters' strokes, left of the caret.
        const auto letters =
            columnsNear(picture.getClippedImage({0, 0, caret.getStart(), picture.getHeight()}), kNumberColour, 40);
        ASSERT_FALSE(letters.isEmpty()) << keepPicture(picture, "search-typing-" + juce::String(width));
        EXPECT_GE(letters.getStart(), juce::roundToInt(7 * w.unit()))
            << "the text starts too near the frame: " << keepPicture(picture, "search-typing-" + juce::String(width));
        EXPECT_GE(caret.getStart() - letters.getEnd(), juce::roundToInt(1.5f * w.unit()))
            << "the caret touches the text: " << keepPicture(picture, "search-typing-" + juce::String(width));
        ASSERT_TRUE(vh::pressKey(w.window, 0xff1b));
        vh::pumpMessages(300);
    }
}

}  // namespace
}  // namespace vantik::testing_host
