#pragma once

// The host's GUI thread as a plug-in's editor meets it on Linux: the run loop (IRunLoop) through which the
// editor's file descriptors and timers are served, on the thread that made the loop and runs it.

#include "tests/plain_host/ComObject.h"

#include "pluginterfaces/gui/iplugview.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vantik::plain_host {

class GuiLoop : public ComObject<Steinberg::Linux::IRunLoop> {
public:
    // The calling thread becomes the GUI thread.
    GuiLoop();

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    // GUI thread: serves descriptors and timers for about `milliseconds`.
    void runFor(int milliseconds);
    // GUI thread: serves until `done` holds or `maxMilliseconds` have passed; whether it came to hold.
    bool runUntil(const std::function<bool()>& done, int maxMilliseconds);

    std::thread::id guiThread() const { return owner; }
    bool onGuiThread() const { return std::this_thread::get_id() == owner; }
    // How often the plug-in's descriptors and timers were served, and how many of its run-loop calls came from
    // another thread than the GUI thread.
    int descriptorCalls() const;
    int timerCalls() const;
    int callsOffGuiThread() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Watch {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };
    struct Timer {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };

    ~GuiLoop() override = default;
    template <typename Entry>
    Steinberg::tresult add(std::vector<Entry>& list, const Entry& entry);
    template <typename Entry, typename Handler>
    Steinberg::tresult remove(std::vector<Entry>& list, Handler* handler);
    void turn(int timeoutMilliseconds);
    void noteCaller();
    bool watched(Steinberg::Linux::IEventHandler* handler, int fd) const;
    bool timing(Steinberg::Linux::ITimerHandler* handler) const;

    const std::thread::id owner;
    mutable std::mutex mutex;  // guards everything below
    std::vector<Watch> watches;
    std::vector<Timer> timers;
    int descriptorCount = 0;
    int timerCount = 0;
    int offThreadCount = 0;
};

}  // namespace vantik::plain_host
