// The wheel over a page that scrolls, as the host records it: notches turned with the pointer resting on a knob
// scroll the page and change no parameter; with Ctrl held, the knob under the pointer takes the wheel.

#include "tests/hosted_editor/HostedEditorFixture.h"
#include "tests/hosted_editor/HostedPointer.h"

#include "editor/EditorLayout.h"
#include "editor/EditorPage.h"
#include "patch/ParamSpec.h"
#include "tools/host/lib/EditorPageClicks.h"

#include <sstream>

namespace vantik::testing_host {
namespace {
namespace vh = vantik::host;
namespace L = vantik::ui::layout;
namespace Page = vantik::ui::EditorPage;
using Event = HostListener::Event;

constexpr int kNotchGapMs = 200;
constexpr unsigned long kControlKey = 0xffe3;  // X key symbol Control_L

std::string changedParameters(const std::vector<Event>& events)
{
    std::ostringstream text;
    for (const auto& e : events)
        if (e.kind == Event::change)
            text << vantik::getParamSpecs()[(size_t) e.index].id << "; ";
    return text.str();
}

TEST(HostedPageWheel, NotchesOverAKnobScrollThePageAndTurnItOnlyWithCtrl)
{
    struct Case {
        const char* what;
        int page;
        juce::Rectangle<int> viewport;  // on the plate
        int cell;                       // the knob's place in the page's grid
        const char* knobBelow;          // in the next row, still in view once the page has scrolled to its end
        int scrolledToEnd;              // how far the page scrolls: content height less viewport height
        int width;
    };
    const auto& sub = L::kSubPanelRect;
    const auto& fx = L::kFxPanelRect;
    const juce::Rectangle<int> modulation{sub.getX() + 14, sub.getY() + 48, sub.getWidth() - 28, 460};
    const juce::Rectangle<int> effects{fx.getX() + 14, fx.getY() + 306, fx.getWidth() - 28, 370};
    const Case cases[] = {
        {"RATE 1 on MODULATION", Page::Modulation, modulation, 2, "slot2.smooth", 518 - 460, 1280},
        {"RATE 1 on MODULATION", Page::Modulation, modulation, 2, "slot2.smooth", 518 - 460, 2560},
        {"A 1 on FX", Page::Fx, effects, 2, "fx2.a", 398 - 370, 1280},
    };
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    AudioThread audio(*plugin.instance);
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String(c.what) + " at " + juce::String(c.width));
        vh::EditorWindow window(*plugin.instance);
        ASSERT_TRUE(window.isOpen());
        window.resize(c.width, c.width * vh::kPlateHeight / vh::kPlateWidth);
        vh::pumpMessages(300);
        ASSERT_EQ(window.width(), c.width);
        HostedPointer pointer(window);
        ASSERT_TRUE(pointer.usable());
        HostListener heard(*plugin.instance);
        for (const auto& at : vh::clicksForPage(c.page))
            ASSERT_TRUE(window.click(at));

        const auto cell = L::gridCell(c.cell, L::kGridColumns, L::kGridMargin) + c.viewport.getPosition();
        const juce::Point<float> dial((float) cell.getCentreX(), (float) cell.getY() + 49.0f);
        pointer.moveTo(dial);
        const auto before = steadyPicture(window, c.viewport.toFloat());
        heard.events.clear();

        // Five notches, one at a time, the pointer resting on the knob's dial all along.
        for (int notch = 0; notch < 5; ++notch) {
            pointer.wheelNotches(1);
            vh::pumpMessages(kNotchGapMs);
        }
        const auto scrolled = steadyPicture(window, c.viewport.toFloat());
        EXPECT_GT(differingShare(scrolled, before, 16), 0.05) << "the page did not scroll";
        EXPECT_EQ(changedParameters(heard.events), "") << "the wheel turned knobs";

        // With Ctrl held, one notch over the dial of the knob below, where the page has taken it, turns that knob
        // and nothing else.
        const int knob = vantik::findParamSpec(c.knobBelow);
        const float valueBefore = plugin.instance->getParameters()[knob]->getValue();
        pointer.moveTo(dial + juce::Point<float>(0.0f, (float) (L::kKnobPitchY - c.scrolledToEnd)));
        heard.events.clear();
        pointer.holdKey(kControlKey, true);
        pointer.wheelNotches(1);
        pointer.holdKey(kControlKey, false);
        bool turned = false;
        for (int waited = 0; waited < 10000 && !turned; waited += 50) {
            vh::pumpMessages(50);
            turned = plugin.instance->getParameters()[knob]->getValue() != valueBefore;
        }
        EXPECT_TRUE(turned) << c.knobBelow << " did not take the wheel with Ctrl; heard "
                            << changedParameters(heard.events);
        for (const auto& e : heard.events)
            if (e.kind == Event::change) {
                EXPECT_EQ(e.index, knob) << changedParameters(heard.events);
            }
        pointer.away();
    }
}

}  // namespace
}  // namespace vantik::testing_host
