// The wheel over a page that scrolls, as the host records it: notches turned to scroll the page move it and
// change no knob that slides under the pointer; once the wheel has rested, a knob at rest takes the wheel again.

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

// Far beyond the rest that ends a wheel gesture (about a third of a second).
constexpr int kLongRestMs = 1500;

std::string changedParameters(const std::vector<Event>& events)
{
    std::ostringstream text;
    for (const auto& e : events)
        if (e.kind == Event::change)
            text << vantik::getParamSpecs()[(size_t) e.index].id << "; ";
    return text.str();
}

TEST(HostedPageWheel, NotchesThatScrollAPageTurnNoKnobUntilTheWheelRests)
{
    struct Case {
        const char* what;
        int page;
        juce::Rectangle<int> viewport;  // on the plate
        int column;                     // of the knob grid, over whose gap between rows 1 and 2 the wheel turns
        int notches;                    // enough to scroll the page to its end
        const char* knobBelow;          // the knob of row 2 that comes under the pointer
    };
    const auto& sub = L::kSubPanelRect;
    const auto& fx = L::kFxPanelRect;
    const Case cases[] = {
        {"MODULATION",
         Page::Modulation,
         {sub.getX() + 14, sub.getY() + 48, sub.getWidth() - 28, 460},
         1,
         3,
         "slot2.rate"},
        {"FX", Page::Fx, {fx.getX() + 14, fx.getY() + 306, fx.getWidth() - 28, 370}, 2, 2, "fx2.a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto plugin = load();
        ASSERT_NE(plugin.instance, nullptr);
        AudioThread audio(*plugin.instance);
        vh::EditorWindow window(*plugin.instance);
        ASSERT_TRUE(window.isOpen());
        ASSERT_EQ(window.width(), vh::kPlateWidth);  // one screen pixel is one plate pixel
        HostedPointer pointer(window);
        ASSERT_TRUE(pointer.usable());
        HostListener heard(*plugin.instance);
        for (const auto& at : vh::clicksForPage(c.page))
            ASSERT_TRUE(window.click(at));

        // Between the first two rows of knobs: the wheel starts over the page itself.
        const juce::Point<float> gap(
            (float) (c.viewport.getX() + L::kGridMargin + L::kKnobPitchX * c.column + L::kKnobWidth / 2),
            (float) (c.viewport.getY() + L::kGridMargin + L::kKnobHeight + (L::kKnobPitchY - L::kKnobHeight) / 2));
        pointer.moveTo(gap);
        const auto before = steadyPicture(window, c.viewport.toFloat());
        heard.events.clear();

        pointer.wheelFlick(c.notches);
        vh::pumpMessages(600);
        const auto scrolled = steadyPicture(window, c.viewport.toFloat());
        EXPECT_GT(differingShare(scrolled, before, 16), 0.05) << "the page did not scroll";
        EXPECT_EQ(changedParameters(heard.events), "") << "the scroll changed knobs";

        // The page rests; the knob now under the pointer takes the wheel.
        vh::pumpMessages(kLongRestMs);
        const int knob = vantik::findParamSpec(c.knobBelow);
        heard.events.clear();
        pointer.wheelFlick(1);
        bool turned = false;
        for (int waited = 0; waited < 10000 && !turned; waited += 50) {
            vh::pumpMessages(50);
            for (const auto& e : heard.events)
                turned = turned || (e.kind == Event::change && e.index == knob);
        }
        EXPECT_TRUE(turned) << c.knobBelow << " did not take the wheel after a rest; heard "
                            << changedParameters(heard.events);
        pointer.away();
    }
}

}  // namespace
}  // namespace vantik::testing_host
