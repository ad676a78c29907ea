// A knob of the hosted editor worked by hand, as the host records it: Shift pressed and released in the middle of a
// drag, and "Reset to default" from the knob's menu.

#include "tests/hosted_editor/HostedEditorFixture.h"

#include "editor/EditorLayout.h"
#include "patch/ParamSpec.h"

#include <functional>
#include <sstream>

namespace vantik::testing_host {
namespace {
namespace vh = vantik::host;
namespace L = vantik::ui::layout;
using Event = HostListener::Event;

constexpr int kLeftButton = 1;
constexpr int kRightButton = 3;
constexpr int kEventGapMs = 20;
constexpr float kCoarsePixels = 140.0f;
constexpr float kFinePixels = 900.0f;

// The middle of the dial of knob k of the main row (0 CUTOFF, 1 RES, ... 10 MASTER), in plate coordinates.
juce::Point<float> mainRowDial(int k)
{
    const int x0 = (L::kKnobRowSpan - L::kKnobPitchX * 11) / 2;
    return {(float) (x0 + L::kKnobPitchX * k + L::kKnobWidth / 2), (float) L::kMainKnobRowY + 49.0f};
}

// X key symbols (X11/keysymdef.h).
constexpr unsigned long kShiftKey = 0xffe1;
constexpr unsigned long kDownKey = 0xff54;
constexpr unsigned long kReturnKey = 0xff0d;

// A fresh instance playing notes with its editor open at the design size, and the screen's pointer and keyboard,
// one event at a time, each followed by time for the editor to take it.
class HostedKnob : public ::testing::Test {
protected:
    void SetUp() override
    {
        plugin = load();
        ASSERT_NE(plugin.instance, nullptr);
        window = std::make_unique<vh::EditorWindow>(*plugin.instance);
        ASSERT_TRUE(window->isOpen());
        ASSERT_EQ(window->width(), vh::kPlateWidth);  // one screen pixel is one plate pixel
        window->settle();
        ASSERT_TRUE(screen.canSendInput());
        heard = std::make_unique<HostListener>(*plugin.instance);
        audio = std::make_unique<AudioThread>(*plugin.instance);
    }

    void TearDown() override
    {
        audio.reset();
        heard.reset();
        window.reset();
    }

    // Sets a parameter from the host's side, unheard by the listener; returns the parameter.
    juce::AudioProcessorParameter& startFrom(const char* id, float normalised)
    {
        const int index = vantik::findParamSpec(id);
        heard->setFromHost(index, normalised);
        vh::pumpMessages(50);
        return *plugin.instance->getParameters()[index];
    }

    void moveTo(juce::Point<float> platePoint)
    {
        const auto at = window->screenPoint(platePoint);
        screen.moveTo(at.x, at.y);
        vh::pumpMessages(kEventGapMs);
    }
    void button(int number, bool down)
    {
        screen.button(number, down);
        vh::pumpMessages(kEventGapMs);
    }
    void key(unsigned long symbol, bool down)
    {
        screen.key(symbol, down);
        vh::pumpMessages(kEventGapMs);
    }

    vh::LoadedPlugin plugin;
    std::unique_ptr<vh::EditorWindow> window;
    std::unique_ptr<HostListener> heard;
    std::unique_ptr<AudioThread> audio;  // notes playing all the while
    vh::x11::Screen screen;
};

// Runs the message loop until a condition holds, for at most maxMilliseconds; whether it came to hold.
bool waitUntil(const std::function<bool()>& condition, int maxMilliseconds = 10000)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (!condition()) {
        if (juce::Time::getMillisecondCounter() - start > (juce::uint32) maxMilliseconds)
            return false;
        vh::pumpMessages(10);
    }
    return true;
}

std::string describe(const std::vector<Event>& events)
{
    static const char* kinds[] = {"change", "begin", "end"};
    std::ostringstream text;
    for (const auto& e : events)
        text << kinds[e.kind] << " " << vantik::getParamSpecs()[(size_t) e.index].id << "; ";
    return text.str();
}

// What the host heard of one parameter: the kinds of its events in order, changes in a row counted as one.
std::vector<Event::Kind> gestureShape(const std::vector<Event>& events, int index)
{
    std::vector<Event::Kind> shape;
    for (const auto& e : events)
        if (e.index == index && (shape.empty() || e.kind != Event::change || shape.back() != Event::change))
            shape.push_back(e.kind);
    return shape;
}

int changesOf(const std::vector<Event>& events, int index)
{
    int n = 0;
    for (const auto& e : events)
        n += e.index == index && e.kind == Event::change ? 1 : 0;
    return n;
}

// RES (0..1, linear) dragged to the right from 0: coarse, then with Shift, then without again. Each change of scale
// applies from where the value is, to the pixels moved after it, all inside one gesture.
TEST_F(HostedKnob, ShiftInTheMiddleOfADragChangesTheScaleFromWhereTheValueIs)
{
    auto& parameter = startFrom("filter.res", 0.0f);
    const int res = parameter.getParameterIndex();

    const auto from = mainRowDial(1);
    float x = 0.0f;
    const auto moveBy = [&](float pixels, int steps) {
        for (int i = 1; i <= steps; ++i)
            moveTo(from + juce::Point<float>(x + pixels * (float) i / (float) steps, 0.0f));
        x += pixels;
    };
    enum class Shift { kept, pressed, released };  // what happens to the Shift key before a movement
    struct Step {
        const char* what;
        Shift shift;
        float pixels;
        float expected;  // the parameter's value after the movement
    };
    const float coarse = 100.0f / kCoarsePixels;
    const float fine = coarse + 100.0f / kFinePixels;
    const Step steps[] = {
        {"100 pixels coarse", Shift::kept, 100.0f, coarse},
        {"Shift, then one pixel", Shift::pressed, 1.0f, coarse + 1.0f / kFinePixels},
        {"99 more pixels fine", Shift::kept, 99.0f, fine},
        {"Shift released, then one pixel", Shift::released, 1.0f, fine + 1.0f / kCoarsePixels},
        {"7 more pixels coarse", Shift::kept, 7.0f, fine + 8.0f / kCoarsePixels},
    };

    moveTo(from);
    button(kLeftButton, true);
    for (const auto& step : steps) {
        if (step.shift != Shift::kept)
            key(kShiftKey, step.shift == Shift::pressed);
        moveBy(step.pixels, std::max(1, (int) step.pixels / 10));
        // Within a quarter of a fine pixel: the values on the way are whole pixels apart.
        const auto arrived = [&] { return std::abs(parameter.getValue() - step.expected) < 0.25f / kFinePixels; };
        waitUntil(arrived);
        EXPECT_NEAR(parameter.getValue(), step.expected, 0.25f / kFinePixels) << step.what;
    }
    button(kLeftButton, false);
    window->movePointerAway();
    waitUntil([&] { return !heard->events.empty() && heard->events.back().kind == Event::gestureEnd; });

    const std::vector<Event::Kind> oneGesture{Event::gestureBegin, Event::change, Event::gestureEnd};
    EXPECT_EQ(gestureShape(heard->events, res), oneGesture) << describe(heard->events);
    EXPECT_EQ(changesOf(heard->events, res) + 2, (int) heard->events.size()) << "only RES: " << describe(heard->events);
}

// "Reset to default" from the right-click menu of MASTER, chosen with the keyboard: one gesture with one change.
TEST_F(HostedKnob, ResetToDefaultFromTheMenuIsOneGestureWithOneChange)
{
    auto& parameter = startFrom("master", 0.25f);
    const int master = parameter.getParameterIndex();

    moveTo(mainRowDial(10));
    button(kRightButton, true);
    button(kRightButton, false);
    vh::pumpMessages(300);  // the menu opens
    key(kDownKey, true);
    key(kDownKey, false);
    key(kReturnKey, true);
    key(kReturnKey, false);
    waitUntil([&] { return heard->events.size() >= 3; });
    vh::pumpMessages(100);  // time for anything more the host would hear
    window->movePointerAway();

    EXPECT_FLOAT_EQ(parameter.getValue(), parameter.getDefaultValue());
    const std::vector<Event::Kind> oneGesture{Event::gestureBegin, Event::change, Event::gestureEnd};
    EXPECT_EQ(gestureShape(heard->events, master), oneGesture) << describe(heard->events);
    EXPECT_EQ(changesOf(heard->events, master), 1) << describe(heard->events);
    EXPECT_EQ(heard->events.size(), 3u) << describe(heard->events);
}

}  // namespace
}  // namespace vantik::testing_host
