// The built bundle in a host of the project's own, on the VST3 interfaces alone, that builds each instance the way
// some hosts do: processing activated before the session's state is restored, and the wrapper's latency restart
// (posted from the framework's own thread while no editor exists) answered by saving and restoring the state on
// that thread, made to overlap the session's restore on the GUI thread. Then, with a chord playing and the editor
// open, a knob dragged and a program chosen with real pointer events must reach the host on its GUI thread, and a
// program the host chooses must not come back as an edit.

#include "tests/plain_host/EditorFrame.h"
#include "tests/plain_host/GuiLoop.h"
#include "tests/plain_host/HostObjects.h"
#include "tests/plain_host/PluginInstance.h"
#include "tests/plain_host/Rendezvous.h"
#include "tests/plain_host/Vst3Module.h"

#include "editor/PlateNumbers.h"
#include "patch/ParamSpec.h"
#include "tools/host/lib/X11Screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace vantik::plain_host {
namespace {
namespace L = vantik::ui::layout;
using Clock = std::chrono::steady_clock;
using Steinberg::Vst::ParamID;

constexpr int kCycles = 20;
constexpr int kSessionProgram = 5;
constexpr int kWaitMs = 10000;  // for anything the host waits for; only ever reached when it does not come
constexpr int kLeftButton = 1;

std::string bundlePath()
{
    const char* chosen = std::getenv("VANTIK_TEST_BUNDLE");
    return chosen != nullptr ? chosen : VANTIK_BUNDLE_PATH;
}

// Owns one reference of a host object.
template <typename T>
struct Owned {
    T* object = new T;
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { object->release(); }
    T& operator*() const { return *object; }
    T* operator->() const { return object; }
};

// The program number the state chunk carries (its XML names it as program="N").
int programInState(const std::vector<char>& state)
{
    const std::string text(state.begin(), state.end());
    const auto at = text.find("program=\"");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 9);
}

struct Interval {
    Clock::time_point from, to;
};
bool overlap(const Interval& a, const Interval& b) { return a.from < b.to && b.from < a.to; }

class LoadCycles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        module = new Vst3Module(bundlePath());
        loop = new GuiLoop;  // this thread is the host's GUI thread from now on
    }

    void SetUp() override
    {
        ASSERT_TRUE(module->isLoaded()) << module->error();
        ASSERT_TRUE(screen.isOpen() && screen.canSendInput()) << "needs an X display with XTEST";
        // The session: a state saved with a factory program chosen through the host's program parameter.
        Owned<ComponentHandler> handler;
        PluginInstance donor(*module, *host, *handler);
        ASSERT_TRUE(donor.isReady());
        const auto program = donor.programParameter();
        ASSERT_TRUE(program.has_value());
        programs = program->stepCount + 1;
        programId = program->id;
        donor.controller->setParamNormalized(programId, (double) kSessionProgram / program->stepCount);
        session = donor.saveState();
        ASSERT_EQ(programInState(session), kSessionProgram);
    }

    // The plate point in screen pixels for an editor at the top-left of the screen.
    void pointerTo(const EditorFrame& editor, float plateX, float plateY)
    {
        int x = 0, y = 0;
        screen.windowOrigin(editor.windowId(), x, y);
        const float scale = (float) editor.width() / (float) L::kPlateWidth;
        screen.moveTo(x + (int) std::lround(plateX * scale), y + (int) std::lround(plateY * scale));
        loop->runFor(30);
    }
    void button(bool down)
    {
        screen.button(kLeftButton, down);
        loop->runFor(30);
    }

    static Vst3Module* module;
    static GuiLoop* loop;
    Owned<HostApplication> host;
    vantik::host::x11::Screen screen;
    std::vector<char> session;
    ParamID programId = 0;
    int programs = 0;
};
Vst3Module* LoadCycles::module = nullptr;
GuiLoop* LoadCycles::loop = nullptr;

// What the host heard of one parameter since a mark: whether it came as whole gestures (begin, changes, end) on the
// GUI thread, and the last value performed.
struct Heard {
    int begins = 0, performs = 0, ends = 0, offGuiThread = 0;
    double lastValue = -1;
    bool inOrder = true;
};
Heard heardOf(const ComponentHandler& handler, size_t mark, ParamID id, std::thread::id gui)
{
    Heard h;
    const auto calls = handler.calls();
    bool open = false;
    for (size_t i = mark; i < calls.size(); ++i) {
        const auto& c = calls[i];
        if (c.kind == HostCall::restart || c.id != id)
            continue;
        h.offGuiThread += c.thread != gui ? 1 : 0;
        if (c.kind == HostCall::begin) {
            h.inOrder = h.inOrder && !open;
            open = true;
            ++h.begins;
        } else if (c.kind == HostCall::perform) {
            h.inOrder = h.inOrder && open;
            ++h.performs;
            h.lastValue = c.value;
        } else {
            h.inOrder = h.inOrder && open;
            open = false;
            ++h.ends;
        }
    }
    h.inOrder = h.inOrder && !open;
    return h;
}

bool gestureEnded(const ComponentHandler& handler, size_t mark, ParamID id)
{
    const auto calls = handler.calls();
    for (size_t i = mark; i < calls.size(); ++i)
        if (calls[i].kind == HostCall::end && calls[i].id == id)
            return true;
    return false;
}

TEST_F(LoadCycles, EditsOfTheEditorReachTheHostAfterOverlappingRestores)
{
    const auto& res = vantik::getParamSpecs()[(size_t) vantik::findParamSpec("filter.res")];
    int cyclesHeard = 0, overlapped = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(testing::Message() << "load cycle " << cycle + 1);
        Owned<ComponentHandler> handler;
        PluginInstance instance(*module, *host, *handler);
        ASSERT_TRUE(instance.isReady());

        // The host's answer to a latency restart: read the state and write it back, on the calling thread. It writes
        // as soon as the session's own restore on the GUI thread has read its state and is taking it in.
        Rendezvous restartCame, sessionRead;
        std::atomic<bool> answered{false}, answerDone{false};
        Interval answer{}, own{};
        std::thread::id answerThread;
        handler->onRestart = [&](Steinberg::int32 flags) {
            if ((flags & Steinberg::Vst::kLatencyChanged) == 0 || answered.exchange(true))
                return;
            answerThread = std::this_thread::get_id();
            const auto state = instance.saveState();
            restartCame.arrive(kWaitMs);
            sessionRead.arrive(kWaitMs);
            answer.from = Clock::now();
            instance.restoreState(state);
            answer.to = Clock::now();
            answerDone = true;
        };
        ASSERT_TRUE(instance.setUp(48000.0, 512));
        ASSERT_TRUE(instance.setActive(true));  // the latency goes from 0 to that of the oversampling
        ASSERT_TRUE(restartCame.arrive(kWaitMs)) << "no latency restart came";
        own.from = Clock::now();
        EXPECT_TRUE(instance.restoreState(session, [&] { sessionRead.arrive(0); }));
        own.to = Clock::now();
        const auto start = Clock::now();
        while (!answerDone && Clock::now() - start < std::chrono::milliseconds(kWaitMs))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(answerDone) << "the restart's restore did not end";
        EXPECT_NE(answerThread, loop->guiThread()) << "the latency restart came on the GUI thread";
        overlapped += overlap(own, answer) ? 1 : 0;

        instance.startAudio();
        {
            EditorFrame editor(*instance.controller, *loop);
            ASSERT_TRUE(editor.isOpen()) << editor.problem();
            ASSERT_TRUE(editor.waitUntilShown()) << "the editor's window did not show";

            // RES on the main row, dragged 64 pixels towards the middle of its range.
            const auto resId = instance.parameterTitled(res.name);
            ASSERT_TRUE(resId.has_value());
            const double before = instance.controller->getParamNormalized(*resId);
            const float dialX =
                (float) ((L::kKnobRowSpan - L::kKnobPitchX * 11) / 2 + L::kKnobPitchX + L::kKnobWidth / 2);
            const float dialY = (float) L::kMainKnobRowY + 49.0f;
            const float towardsMiddle = before > 0.5 ? -8.0f : 8.0f;
            size_t mark = handler->callCount();
            pointerTo(editor, dialX, dialY);
            button(true);
            for (int step = 1; step <= 8; ++step)
                pointerTo(editor, dialX + towardsMiddle * (float) step, dialY);
            button(false);
            loop->runUntil([&] { return gestureEnded(*handler, mark, *resId); }, kWaitMs);
            screen.moveTo(screen.width() - 1, screen.height() - 1);
            const auto knob = heardOf(*handler, mark, *resId, loop->guiThread());
            const double after = instance.controller->getParamNormalized(*resId);
            const bool knobHeard = knob.begins == 1 && knob.performs > 0 && knob.ends == 1 && knob.inOrder
                                   && knob.offGuiThread == 0 && after == knob.lastValue && after != before;
            EXPECT_TRUE(knobHeard) << "RES dragged from " << before << ": the host heard " << knob.begins << " begin, "
                                   << knob.performs << " changes, " << knob.ends << " end (" << knob.offGuiThread
                                   << " off the GUI thread), last " << knob.lastValue << "; the controller holds "
                                   << after;

            // The next program from the editor's arrow: the host's program parameter follows.
            const double programBefore = instance.controller->getParamNormalized(programId);
            const int chosen = (int) std::lround(programBefore * (programs - 1)) + 1;
            mark = handler->callCount();
            pointerTo(editor, (float) L::kPresetNextBox.centreX(), (float) L::kPresetNextBox.centreY());
            button(true);
            button(false);
            loop->runUntil([&] { return gestureEnded(*handler, mark, programId); }, kWaitMs);
            screen.moveTo(screen.width() - 1, screen.height() - 1);
            const auto program = heardOf(*handler, mark, programId, loop->guiThread());
            const double expected = (double) chosen / (programs - 1);
            const bool programHeard = program.begins == 1 && program.performs == 1 && program.ends == 1
                                      && program.offGuiThread == 0 && program.lastValue == expected
                                      && instance.controller->getParamNormalized(programId) == expected;
            EXPECT_TRUE(programHeard) << "program " << chosen << " chosen in the editor: the host heard "
                                      << program.performs << " changes, last " << program.lastValue;
            EXPECT_EQ(programInState(instance.saveState()), chosen);

            // A program the host chooses is taken without an edit coming back.
            const int hostChoice = chosen + 3;
            mark = handler->callCount();
            instance.controller->setParamNormalized(programId, (double) hostChoice / (programs - 1));
            loop->runFor(300);
            const auto echo = heardOf(*handler, mark, programId, loop->guiThread());
            EXPECT_EQ(echo.begins + echo.performs + echo.ends, 0) << "the host's program change came back";
            EXPECT_EQ(programInState(instance.saveState()), hostChoice);
            EXPECT_EQ(instance.controller->getParamNormalized(programId), (double) hostChoice / (programs - 1));

            cyclesHeard += knobHeard && programHeard ? 1 : 0;
        }
        instance.stopAudio();
    }
    std::printf("Editor edits reached the host in %d of %d load cycles; the two restores overlapped in %d.\n",
                cyclesHeard, kCycles, overlapped);
    EXPECT_GT(loop->descriptorCalls(), 0) << "the editor never had its descriptors served";
    EXPECT_EQ(loop->callsOffGuiThread(), 0) << "the editor used the run loop off the GUI thread";
}

}  // namespace
}  // namespace vantik::plain_host
