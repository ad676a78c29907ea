// Values typed into the RANDOMIZE amount box with real key events: a text that is no number leaves the amount as
// it was and the box shows it again, a decimal comma reads as a point, numbers outside the range clamp; and the
// randomisation afterwards runs at the amount kept, as the one undo step it takes.

#include "tests/hosted_editor/HostedEditorFixture.h"
#include "tests/hosted_editor/HostedPointer.h"

#include "editor/EditorLayout.h"
#include "editor/EditorPage.h"
#include "tools/host/lib/EditorInput.h"
#include "tools/host/lib/EditorPageClicks.h"

#include <map>
#include <string>

namespace vantik::testing_host {
namespace {
namespace vh = vantik::host;
namespace L = vantik::ui::layout;
namespace Page = vantik::ui::EditorPage;

// X key symbols.
constexpr unsigned long kReturn = 0xff0d;
constexpr unsigned long kBackSpace = 0xff08;
constexpr unsigned long kZ = 'z';
constexpr int kKeyGapMs = 150;

TEST(HostedTypedValue, TheAmountBoxTakesNumbersOnlyAndClampsThem)
{
    // The amount slider is the page's fourth item, its number box the slider's right end.
    const auto& page = L::kPageRects[Page::Randomize];
    const juce::Rectangle<float> slider((float) (page.getX() + 14 + L::kGridMargin),
                                        (float) (page.getY() + 48 + L::kGridMargin + 3 * L::kMenuItemPitch),
                                        (float) L::kRandomizeItemWidth, (float) L::kRandomizeSliderHeight);
    const auto box = slider.withTrimmedLeft(slider.getWidth() - 48.0f).reduced(0.0f, 2.0f);

    struct Entry {
        const char* typed;
        // A number typed before, whose picture (thumb and box) this entry must show; none for a new value.
        const char* showsAs;
    };
    const Entry entries[] = {
        {"0.25", nullptr}, {"abc", "0.25"},  {"", "0.25"},     {"0x1", "0.25"}, {"nan", "0.25"},
        {"inf", "0.25"},   {"0.5", nullptr}, {"1e9", nullptr}, {"1", "1e9"},    {"0,5", "0.5"},
        {"-5", nullptr},   {"0", "-5"},      {"0.25", "0.25"},
    };

    for (const int width : {1280, 2560}) {
        SCOPED_TRACE(width);
        auto plugin = load();
        ASSERT_NE(plugin.instance, nullptr);
        plugin.instance->setCurrentProgram(40);
        vh::pumpMessages(50);
        AudioThread audio(*plugin.instance);
        vh::EditorWindow window(*plugin.instance);
        ASSERT_TRUE(window.isOpen());
        window.resize(width, width * vh::kPlateHeight / vh::kPlateWidth);
        vh::pumpMessages(300);
        ASSERT_EQ(window.width(), width);
        window.movePointerAway();
        for (const auto& at : vh::clicksForPage(Page::Randomize))
            ASSERT_TRUE(window.click(at));

        std::map<std::string, juce::Image> shown;
        juce::Image last = steadyPicture(window, slider);
        for (const auto& e : entries) {
            SCOPED_TRACE(juce::String("typed \"") + e.typed + "\"");
            // A click selects the box's number; Backspace clears it, so an empty entry is one too.
            ASSERT_TRUE(window.click(box.getCentre()));
            vh::pumpMessages(kKeyGapMs);
            ASSERT_TRUE(vh::pressKey(window, kBackSpace));
            ASSERT_TRUE(vh::typeText(window, e.typed));
            ASSERT_TRUE(vh::pressKey(window, kReturn));
            const bool changes = e.showsAs == nullptr || differingShare(shown[e.showsAs], last, 16) > 0.0;
            const auto now = pictureOnceChanged(window, slider, last, 0.0, changes);
            if (e.showsAs == nullptr) {
                EXPECT_GT(differingShare(now, last, 16), 0.0)
                    << "the amount did not change: " << keepPicture(now, "amount-typed");
            } else {
                EXPECT_LE(differingShare(now, shown[e.showsAs], 16), 0.002)
                    << keepPicture(now, "amount-typed") << " / " << keepPicture(shown[e.showsAs], "amount-expected");
            }
            shown[e.typed] = now;
            last = now;
        }

        // The amount kept is the one a randomisation runs at, and the randomisation is the only undo step.
        const auto before = savedPatchText(*plugin.instance);
        ASSERT_TRUE(window.click(vh::menuItemCentre(Page::Randomize, 0)));
        vh::pumpMessages(kKeyGapMs);
        EXPECT_NE(savedPatchText(*plugin.instance), before) << "the randomisation ran at no amount";
        ASSERT_TRUE(vh::pressKey(window, kZ, true));
        vh::pumpMessages(kKeyGapMs);
        EXPECT_EQ(vantik::test::textDifference(savedPatchText(*plugin.instance), before), "");
    }
}

}  // namespace
}  // namespace vantik::testing_host
