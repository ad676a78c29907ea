// Keys after a click, as a user meets them: real clicks on the hosted editor, then real key presses. A click never
// leaves the focus where Return would open a page or press a button again; Escape and Ctrl+Z keep working.

#include "tests/hosted_editor/HostedEditorFixture.h"
#include "tests/hosted_editor/HostedPointer.h"

#include "editor/EditorLayout.h"
#include "editor/EditorPage.h"
#include "tools/host/lib/EditorPageClicks.h"
#include "tools/host/lib/EditorInput.h"

namespace vantik::testing_host {
namespace {
namespace vh = vantik::host;
namespace L = vantik::ui::layout;
namespace Page = vantik::ui::EditorPage;

constexpr int kKeyGapMs = 150;
constexpr unsigned long kReturn = 0xff0d, kEscape = 0xff1b, kZ = 0x7a;  // X key symbols

TEST(HostedEditorKeys, AfterAClickReturnOpensAndPressesNothingWhileEscapeAndUndoWork)
{
    // Between the title and the preset arrows lies only the background.
    const juce::Point<float> background(350.0f, 34.0f);
    const juce::Point<float> cutoffKnob((float) (L::kKnobRowSpan - L::kKnobPitchX * 11) / 2.0f + L::kKnobWidth / 2.0f,
                                        (float) L::kMainKnobRowY + 49.0f);
    const juce::Point<float> secondOscillator((float) (L::kOscButtonX + L::kOscButtonStep + L::kOscButtonWidth / 2),
                                              (float) (L::kOscButtonY + L::kOscButtonHeight / 2));
    auto fullPatch = vh::clicksForPage(Page::Randomize);
    fullPatch.push_back(vh::menuItemCentre(Page::Randomize, 0));

    struct Case {
        const char* what;
        std::vector<juce::Point<float>> clicks;
        bool leavesAPageOpen;
    };
    const Case cases[] = {
        {"the background", {background}, false},
        {"a knob", {cutoffKnob}, false},
        {"an oscillator button", {secondOscillator}, false},
        {"\"Full patch\"", fullPatch, true},
    };
    for (const auto& c : cases) {
        auto plugin = load();
        ASSERT_NE(plugin.instance, nullptr);
        const auto initSound = savedPatchText(*plugin.instance);
        // A program change from the host, which Ctrl+Z undoes when nothing else changed the whole sound.
        plugin.instance->setCurrentProgram(40);
        vh::pumpMessages(50);
        const auto programSound = savedPatchText(*plugin.instance);
        vh::EditorWindow window(*plugin.instance);
        ASSERT_TRUE(window.isOpen());
        window.movePointerAway();
        window.settle();

        for (const auto& at : c.clicks)
            ASSERT_TRUE(window.click(at)) << c.what;
        window.settle();
        const auto afterClick = window.capture();
        const auto soundAfterClick = savedPatchText(*plugin.instance);

        ASSERT_TRUE(vh::pressKey(window, kReturn));
        vh::pumpMessages(kKeyGapMs);
        window.settle();
        EXPECT_TRUE(vh::imagesMatch(window.capture(), afterClick, 2))
            << "Return after a click on " << c.what
            << " changed the picture: " << keepPicture(window.capture(), "return") << " / "
            << keepPicture(afterClick, "before-return");
        EXPECT_EQ(vantik::test::textDifference(savedPatchText(*plugin.instance), soundAfterClick), "")
            << "Return after a click on " << c.what;

        if (c.leavesAPageOpen) {
            ASSERT_TRUE(vh::pressKey(window, kEscape));
            vh::pumpMessages(kKeyGapMs);
            window.settle();
            EXPECT_FALSE(vh::imagesMatch(window.capture(), afterClick, 2)) << "Escape closed no page after " << c.what;
        }

        ASSERT_TRUE(vh::pressKey(window, kZ, true));
        vh::pumpMessages(kKeyGapMs);
        const auto& undone = soundAfterClick == programSound ? initSound : programSound;
        EXPECT_EQ(vantik::test::textDifference(savedPatchText(*plugin.instance), undone), "")
            << "Ctrl+Z after a click on " << c.what << " undid nothing";
    }
}

// The RANDOMIZE page's amount box, clicked into: the box takes the typing, but Escape and Ctrl+Z stay the editor's
// keys, and Return gives them back. Escape drops what was typed, as a text box does.
TEST(HostedEditorKeys, EscapeAndUndoWorkWhileTheAmountBoxHasTheKeys)
{
    // The amount slider is the page's fourth item; its text box is the slider's right end.
    const auto& page = L::kPageRects[Page::Randomize];
    const juce::Point<float> amountBox(
        (float) (page.getX() + 14 + L::kGridMargin + L::kRandomizeItemWidth - 24),
        (float) (page.getY() + 48 + L::kGridMargin + 3 * L::kMenuItemPitch + L::kRandomizeSliderHeight / 2));
    // Below the waveform, where the page shows when open and only the background when closed.
    const juce::Rectangle<float> pageFoot((float) page.getX(), 302.0f, (float) page.getWidth(), 40.0f);

    struct Case {
        const char* what;
        const char* typed;
        bool returnAfterTyping;
        bool amountTaken;  // a randomisation afterwards runs at the typed amount 0 and leaves the sound as it is
    };
    const Case cases[] = {
        {"nothing typed", "", false, false},
        {"0 typed, then Return", "0", true, true},
        {"0 typed, not taken", "0", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto plugin = load();
        ASSERT_NE(plugin.instance, nullptr);
        const auto initSound = savedPatchText(*plugin.instance);
        plugin.instance->setCurrentProgram(40);
        vh::pumpMessages(50);
        AudioThread audio(*plugin.instance);
        vh::EditorWindow window(*plugin.instance);
        ASSERT_TRUE(window.isOpen());
        window.movePointerAway();
        const auto closed = steadyPicture(window, pageFoot);

        for (const auto& at : vh::clicksForPage(Page::Randomize))
            ASSERT_TRUE(window.click(at));
        ASSERT_TRUE(window.click(amountBox));
        vh::pumpMessages(kKeyGapMs);
        ASSERT_FALSE(vh::imagesMatch(steadyPicture(window, pageFoot), closed, 2)) << "the page did not open";
        ASSERT_TRUE(vh::typeText(window, c.typed));
        if (c.returnAfterTyping) {
            ASSERT_TRUE(vh::pressKey(window, kReturn));
        }
        vh::pumpMessages(kKeyGapMs);

        ASSERT_TRUE(vh::pressKey(window, kZ, true));
        vh::pumpMessages(kKeyGapMs);
        EXPECT_EQ(vantik::test::textDifference(savedPatchText(*plugin.instance), initSound), "")
            << "Ctrl+Z undid nothing";

        ASSERT_TRUE(vh::pressKey(window, kEscape));
        vh::pumpMessages(kKeyGapMs);
        const auto afterEscape = steadyPicture(window, pageFoot);
        EXPECT_TRUE(vh::imagesMatch(afterEscape, closed, 2))
            << "Escape closed no page: " << keepPicture(afterEscape, "amount-escape");

        // The amount the box holds now, as the next randomisation uses it.
        const auto before = savedPatchText(*plugin.instance);
        for (const auto& at : vh::clicksForPage(Page::Randomize))
            ASSERT_TRUE(window.click(at));
        ASSERT_TRUE(window.click(vh::menuItemCentre(Page::Randomize, 0)));
        vh::pumpMessages(kKeyGapMs);
        EXPECT_EQ(savedPatchText(*plugin.instance) == before, c.amountTaken)
            << vantik::test::textDifference(savedPatchText(*plugin.instance), before);
    }
}

}  // namespace
}  // namespace vantik::testing_host
