// The graphic equaliser's faders on the FX page dragged by hand with real pointer and key events: with Shift a
// drag moves the band in fine steps, at most a tenth of what the same movement does without it.

#include "tests/hosted_editor/HostedEditorFixture.h"
#include "tests/hosted_editor/HostedPointer.h"

#include "editor/EditorLayout.h"
#include "editor/EditorPage.h"
#include "patch/ParamSpec.h"
#include "tools/host/lib/EditorPageClicks.h"

namespace vantik::testing_host {
namespace {
namespace vh = vantik::host;
namespace L = vantik::ui::layout;
namespace Page = vantik::ui::EditorPage;

constexpr unsigned long kShiftKey = 0xffe1;  // X key symbol Shift_L
constexpr float kMovementUnits = 14.0f;
constexpr int kBands = 12;

// The middle of band k's fader (0..11) on the FX page, where its thumb rests at 0 dB, in plate units: the strip
// lies 20 units in and 50 down in the page, its faders below a 34-unit curve, 4 units apart, and each fader's
// track runs from 10 units below its top to 16 above its bottom.
juce::Point<float> faderCentre(int k)
{
    const auto strip =
        juce::Rectangle<int>(20, 50, L::kFxPanelRect.getWidth() - 40, 248) + L::kFxPanelRect.getPosition();
    const int bandWidth = (strip.getWidth() - 44) / kBands;
    const int faderHeight = strip.getHeight() - 34;
    const float x = (float) strip.getX() + (float) (k * (bandWidth + 4)) + (float) bandWidth / 2.0f;
    const float top = (float) (strip.getY() + 34 + 10), bottom = (float) (strip.getY() + 34 + faderHeight - 16);
    return {x, (top + bottom) / 2.0f};
}

TEST(HostedEqFader, ShiftMovesAFaderAtMostATenthOfThePlainStep)
{
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    AudioThread audio(*plugin.instance);
    for (const int width : {1280, 2560}) {
        SCOPED_TRACE(width);
        vh::EditorWindow window(*plugin.instance);
        ASSERT_TRUE(window.isOpen());
        window.resize(width, width * vh::kPlateHeight / vh::kPlateWidth);
        vh::pumpMessages(300);
        ASSERT_EQ(window.width(), width);
        HostedPointer pointer(window);
        ASSERT_TRUE(pointer.usable());
        for (const auto& at : vh::clicksForPage(Page::Fx))
            ASSERT_TRUE(window.click(at));
        vh::pumpMessages(300);

        // How far the band moves while the pointer goes kMovementUnits up from the press, in dB.
        const auto dragUp = [&](int k, bool fine) {
            auto& band = *plugin.instance->getParameters()[vantik::findParamSpec("eq.g" + std::to_string(k + 1))];
            const auto dB = [&band] { return band.getValue() * 24.0f - 12.0f; };
            const auto from = faderCentre(k);
            pointer.moveTo(from);
            if (fine)
                pointer.holdKey(kShiftKey, true);
            pointer.press();
            vh::pumpMessages(100);
            const float atPress = dB();
            pointer.glide(from, from - juce::Point<float>(0.0f, kMovementUnits), 7);
            vh::pumpMessages(100);
            const float moved = dB() - atPress;
            pointer.release();
            if (fine)
                pointer.holdKey(kShiftKey, false);
            pointer.away();
            return moved;
        };
        const float plain = dragUp(4, false);
        const float fine = dragUp(5, true);
        EXPECT_GT(plain, 1.0f);
        EXPECT_GT(fine, 0.0f);
        EXPECT_LE(fine, plain / 10.0f) << "plain " << plain << " dB, with Shift " << fine << " dB";
    }
}

}  // namespace
}  // namespace vantik::testing_host
