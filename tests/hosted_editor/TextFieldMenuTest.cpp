// The right-click menu of the editor's two text fields, the PRESETS search field and the RANDOMIZE amount box, worked
// by the real pointer with text selected: a press held a moment and let go without moving opens the menu beside the
// pointer, in the editor's look, and leaves the text as it was; moving onto an item and clicking it still runs it.

#include "tests/hosted_editor/HostedEditorFixture.h"
#include "tests/hosted_editor/HostedPointer.h"

#include "editor/EditorPage.h"
#include "editor/components/EditorLook.h"
#include "tools/host/lib/EditorInput.h"
#include "tools/host/lib/EditorPageClicks.h"

namespace vantik::testing_host {
namespace {
namespace vh = vantik::host;
namespace Page = vantik::ui::EditorPage;
using Look = vantik::ui::EditorLook;

constexpr int kHeldMs = 900;  // a press held as a hand holds it before letting go
// A choice the menu took from the release would have run by then: its timer looks at the button 20 times a second.
constexpr int kTimeForAChoiceMs = 400;
// The menu opens beside the pointer, not further than this many design units away.
constexpr float kBesideUnits = 12.0f;
constexpr int kLimitMs = 10000;
// Two clicks on one spot this far apart are two clicks, not a double click that would select a word.
constexpr int kApartFromADoubleClickMs = 800;
constexpr unsigned long kA = 0x61;  // X key symbol

// The field's menu, top to bottom: Cut, Copy, Paste, Delete, a separator, Select All, a separator, Undo and Redo;
// a separator is a tenth of an item high. Where the middle of Select All lies, as a share of the menu's height.
constexpr float kSelectAllAt = (4.0f + 0.1f + 0.5f) / 7.2f;

juce::Rectangle<int> onScreen(const vh::EditorWindow& window, juce::Rectangle<float> plateArea)
{
    return {window.screenPoint(plateArea.getTopLeft()), window.screenPoint(plateArea.getBottomRight())};
}

int pixelsNear(const juce::Image& picture, juce::Colour colour, int tolerance)
{
    const juce::Image::BitmapData data(picture, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x) {
            const auto p = data.getPixelColour(x, y);
            count += std::abs(p.getRed() - colour.getRed()) <= tolerance
                             && std::abs(p.getGreen() - colour.getGreen()) <= tolerance
                             && std::abs(p.getBlue() - colour.getBlue()) <= tolerance
                         ? 1
                         : 0;
        }
    return count;
}

TEST(HostedTextFieldMenu, AHeldPressLetGoChangesNothingAndAClickOnAnItemRunsIt)
{
    struct FieldCase {
        const char* what;
        int page;
        juce::Rectangle<float> field;  // on the plate
        juce::Point<float> pressAt;    // over the selected text
        const char* typed;             // then all of it selected; the amount box selects its number when clicked
    };
    const FieldCase fields[] = {
        {"the search field", Page::Presets, {220, 120, 840, 28}, {232, 134}, "bass"},
        {"the amount box", Page::Randomize, {1134, 254, 48, 20}, {1158, 264}, ""},
    };
    const int widths[] = {1280, 2560};

    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    AudioThread audio(*plugin.instance);

    for (const int width : widths)
        for (const auto& f : fields) {
            SCOPED_TRACE(juce::String(f.what) + " at " + juce::String(width) + " wide");
            vh::EditorWindow window(*plugin.instance);
            ASSERT_TRUE(window.isOpen());
            window.resize(width, width * vh::kPlateHeight / vh::kPlateWidth);
            const float unit = (float) window.width() / (float) vh::kPlateWidth;
            HostedPointer pointer(window);
            ASSERT_TRUE(pointer.usable());
            vh::pumpMessages(300);

            const auto box = onScreen(window, f.field);
            const int enough = juce::roundToInt(60 * unit * unit);
            const auto selection = [&] {
                return pixelsNear(window.captureScreen(box), juce::Colour(Look::kSelection), 3);
            };
            const auto waitForSelection = [&](bool shown) {
                for (int waited = 0; waited < kLimitMs && (selection() >= enough) != shown; waited += 50)
                    vh::pumpMessages(50);
                return (selection() >= enough) == shown;
            };

            for (const auto& at : vh::clicksForPage(f.page))
                ASSERT_TRUE(window.click(at));
            vh::pumpMessages(300);
            ASSERT_TRUE(window.click(f.field.getCentre()));
            vh::pumpMessages(150);
            ASSERT_TRUE(vh::typeText(window, f.typed));
            ASSERT_TRUE(vh::pressKey(window, kA, true));
            ASSERT_TRUE(waitForSelection(true)) << "no text selected: " << keepPicture(window.capture(), "field");

            pointer.moveTo(f.pressAt);
            vh::pumpMessages(200);
            pointer.press(HostedPointer::kRight);
            vh::pumpMessages(kHeldMs);
            pointer.release(HostedPointer::kRight);
            vh::pumpMessages(kTimeForAChoiceMs);
            EXPECT_GE(selection(), enough)
                << "the held press changed the text: " << keepPicture(window.captureScreen(box), "field-after-release");

            auto menu = openedPopup(window);
            if (!menu) {
                ADD_FAILURE() << "no menu open after the release";
                continue;
            }
            const auto at = window.screenPoint(f.pressAt);
            EXPECT_FALSE(menu->contains(at)) << "an item lies under the pointer";
            EXPECT_LE(menu->getConstrainedPoint(at).getDistanceFrom(at), kBesideUnits * unit)
                << "the menu opened away from the pointer";
            const auto picture = window.captureScreen(*menu);
            EXPECT_GT(pixelsNear(picture, juce::Colour(Look::kMenuBackground), 3),
                      picture.getWidth() * picture.getHeight() / 2)
                << "not in the editor's look: " << keepPicture(picture, "field-menu");

            // A click beside the menu closes it, a second one puts the caret into the text: nothing selected.
            pointer.moveTo(f.pressAt);
            pointer.press();
            pointer.release();
            for (int waited = 0; waited < kLimitMs && !window.popups().empty(); waited += 50)
                vh::pumpMessages(50);
            ASSERT_TRUE(window.popups().empty()) << "the menu stayed open after a click beside it";
            vh::pumpMessages(kApartFromADoubleClickMs);
            pointer.press();
            pointer.release();
            ASSERT_TRUE(waitForSelection(false)) << "the text stayed selected after a click into it";

            // The menu again, and down onto Select All, as a hand moves, and a click.
            pointer.press(HostedPointer::kRight);
            pointer.release(HostedPointer::kRight);
            menu = openedPopup(window);
            ASSERT_TRUE(menu.has_value()) << "no menu opened the second time";
            const juce::Point<int> item{menu->getCentreX(),
                                        menu->getY() + juce::roundToInt((float) menu->getHeight() * kSelectAllAt)};
            const auto origin = window.screenPoint({0, 0});
            pointer.glide(f.pressAt, (item - origin).toFloat() / unit, 8);
            vh::pumpMessages(200);
            pointer.press();
            pointer.release();
            // Drawn at full strength only while the field has the keyboard, which it keeps after the choice.
            EXPECT_TRUE(waitForSelection(true)) << "Select All did not run, or the field lost the keyboard: "
                                                << keepPicture(window.captureScreen(box), "field-after-choice");
            for (int waited = 0; waited < kLimitMs && !window.popups().empty(); waited += 50)
                vh::pumpMessages(50);
            EXPECT_TRUE(window.popups().empty()) << "the menu stayed open after the choice";
            pointer.away();
            vh::pumpMessages(100);
        }
}

}  // namespace
}  // namespace vantik::testing_host
