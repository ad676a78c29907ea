// Keys after a click, as a user meets them: real clicks on the hosted editor, then real key presses. A click never
// leaves the focus where Return would open a page or press a button again; Escape and Ctrl+Z keep working.

#include "tests/hosted_editor/HostedEditorFixture.h"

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

}  // namespace
}  // namespace vantik::testing_host
