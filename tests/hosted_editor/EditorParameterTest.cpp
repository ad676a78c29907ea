// What the hosted editor tells the host about parameters: nothing while it only opens, paints and closes;
// user edits inside gestures; and nothing of its own while host automation arrives.

#include "tests/hosted_editor/HostedEditorFixture.h"

#include "editor/EditorLayout.h"
#include "editor/EditorPage.h"
#include "patch/ParamSpec.h"
#include "tools/host/lib/EditorPageClicks.h"

#include <random>
#include <sstream>

namespace vantik::testing_host {
namespace {
namespace vh = vantik::host;
namespace L = vantik::ui::layout;
using Event = HostListener::Event;

int indexOf(const char* id) { return vantik::findParamSpec(id); }

std::string describe(const std::vector<Event>& events)
{
    static const char* kinds[] = {"change", "gesture begin", "gesture end"};
    std::ostringstream text;
    for (size_t i = 0; i < std::min<size_t>(events.size(), 8); ++i)
        text << kinds[events[i].kind] << " of " << vantik::getParamSpecs()[(size_t) events[i].index].id << "; ";
    if (events.size() > 8)
        text << "and " << events.size() - 8 << " more";
    return text.str();
}

TEST(HostedEditorParameters, OpeningPaintingResizingAndClosingSendTheHostNothing)
{
    struct Case {
        const char* what;
        int program;
        int osc;
    };
    const Case cases[] = {{"a fresh instance", 0, 0}, {"a factory sound with oscillator 8 shown", 40, 7}};
    for (const auto& c : cases) {
        auto plugin = load();
        ASSERT_NE(plugin.instance, nullptr);
        plugin.instance->setCurrentProgram(c.program);
        auto element = chunkElement(pluginChunk(*plugin.instance));
        element->setAttribute("osc", c.osc);
        restorePluginChunk(*plugin.instance, chunkOf(*element));

        HostListener heard(*plugin.instance);
        {
            vh::EditorWindow window(*plugin.instance);
            ASSERT_TRUE(window.isOpen());
            window.settle();
            window.resize(1920, 1080);
            window.settle();
        }
        vh::pumpMessages(50);
        EXPECT_TRUE(heard.events.empty()) << c.what << ": " << describe(heard.events);
    }
}

TEST(HostedEditorParameters, AKnobDragReachesTheHostInsideOneGesture)
{
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    vh::EditorWindow window(*plugin.instance);
    ASSERT_TRUE(window.isOpen());
    window.settle();

    HostListener heard(*plugin.instance);
    // The CUTOFF knob, first of the main row: up and to the right from the middle of its dial.
    const auto knob = juce::Rectangle<float>((float) (L::kKnobRowSpan - L::kKnobPitchX * 11) / 2.0f,
                                             (float) L::kMainKnobRowY, (float) L::kKnobWidth, (float) L::kKnobHeight);
    const juce::Point<float> from(knob.getX() + knob.getWidth() * 0.88f, knob.getY() + 49.0f);
    ASSERT_TRUE(window.drag(from, from + juce::Point<float>(20.0f, -60.0f)));
    vh::pumpMessages(50);

    const int cutoff = indexOf("filter.cutoff");
    ASSERT_FALSE(heard.events.empty()) << "the drag reached no parameter";
    int depth = 0, changes = 0;
    for (const auto& e : heard.events) {
        EXPECT_EQ(e.index, cutoff) << describe(heard.events);
        if (e.kind == Event::gestureBegin)
            ++depth;
        else if (e.kind == Event::gestureEnd)
            --depth;
        else {
            ++changes;
            EXPECT_EQ(depth, 1) << "a change outside its gesture: " << describe(heard.events);
        }
    }
    EXPECT_GT(changes, 0) << describe(heard.events);
    EXPECT_EQ(depth, 0) << "every gesture ends: " << describe(heard.events);
}

TEST(HostedEditorParameters, TheEditorsOwnSoundChangesReachTheHost)
{
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    vh::EditorWindow window(*plugin.instance);
    ASSERT_TRUE(window.isOpen());
    window.settle();
    HostListener heard(*plugin.instance);
    for (const auto& at : vh::clicksForPage(vantik::ui::EditorPage::Randomize))
        window.click(at);
    window.click(vh::menuItemCentre(vantik::ui::EditorPage::Randomize, 0));  // randomise the whole patch
    vh::pumpMessages(100);
    int changes = 0;
    for (const auto& e : heard.events)
        changes += e.kind == Event::change ? 1 : 0;
    EXPECT_GT(changes, 20) << describe(heard.events);
}

// Automation: a burst of host changes every 10 ms while the editor is open and the audio runs, the editor closed
// in the middle of the last burst. The editor must not answer with changes of its own, and the sound must end up
// exactly as in an instance that got the same final values without any editor.
TEST(HostedEditorParameters, AutomationWhileTheEditorIsOpenAndClosedInTheMiddleOfABurst)
{
    constexpr int kRounds = 1000;
    constexpr int kChangesPerRound = 4;
    auto plugin = load();
    auto twin = load();
    ASSERT_NE(plugin.instance, nullptr);
    ASSERT_NE(twin.instance, nullptr);
    const int count = (int) vantik::getParamSpecs().size();
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> anyParameter(0, count - 1);
    std::uniform_real_distribution<float> anyValue(0.0f, 1.0f);
    std::vector<float> last((size_t) count, -1.0f);

    HostListener heard(*plugin.instance);
    {
        AudioThread audio(*plugin.instance);
        auto window = std::make_unique<vh::EditorWindow>(*plugin.instance);
        ASSERT_TRUE(window->isOpen());
        for (int round = 0; round < kRounds; ++round) {
            for (int k = 0; k < kChangesPerRound; ++k) {
                if (round == kRounds - 1 && k == kChangesPerRound / 2)
                    window.reset();
                const int index = anyParameter(random);
                last[(size_t) index] = anyValue(random);
                heard.setFromHost(index, last[(size_t) index]);
            }
            vh::pumpMessages(10);
        }
        // Let the callback take the last values over before it stops.
        audio.waitForBlocks(4);
        audio.stop();
        EXPECT_TRUE(audio.allFinite());
    }
    vh::pumpMessages(50);
    EXPECT_TRUE(heard.events.empty()) << describe(heard.events);

    for (int i = 0; i < count; ++i)
        if (last[(size_t) i] >= 0.0f)
            twin.instance->getParameters()[i]->setValueNotifyingHost(last[(size_t) i]);
    vh::pumpMessages(50);
    EXPECT_EQ(vantik::test::textDifference(savedPatchText(*plugin.instance), savedPatchText(*twin.instance)), "");
}

}  // namespace
}  // namespace vantik::testing_host
