/*
 * Serves the plug-in's descriptor watches and timers on the thread that built the loop.
 * Registration may come from any thread: entries live in two vectors under one mutex, each holding
 * a reference to its handler until unregistered. runFor and runUntil drive turn, which polls, then
 * calls ready handlers and due timers outside the lock; counters record how often each was served
 * and how many registry calls came off the GUI thread.
 */
#include "tests/plain_host/GuiLoop.h"

#include <algorithm>
#include <poll.h>

namespace vantik::plain_host {
using namespace Steinberg;

GuiLoop::GuiLoop() : owner(std::this_thread::get_id()) {}

void GuiLoop::noteCaller()
{
    // Called with the mutex held, which guards offThreadCount.
    if (!onGuiThread())
        ++offThreadCount;
}

template <typename Entry>
tresult GuiLoop::add(std::vector<Entry>& list, const Entry& entry)
{
    if (entry.handler == nullptr)
        return kInvalidArgument;
    const std::lock_guard<std::mutex> lock(mutex);
    noteCaller();
    entry.handler->addRef();
    list.push_back(entry);
    return kResultTrue;
}

// Releases the handler's references once the lock is let go: a release may end the handler, which may call back.
template <typename Entry, typename Handler>
tresult GuiLoop::remove(std::vector<Entry>& list, Handler* handler)
{
    int references = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        noteCaller();
        // Every entry of this handler goes, whatever its descriptor, and each took a reference: a
        // handler watching two descriptors is released twice.
        references = (int) std::erase_if(list, [handler](const Entry& e) { return e.handler == handler; });
    }
    for (int i = 0; i < references; ++i)
        handler->release();
    return kResultTrue;
}

tresult PLUGIN_API GuiLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    return add(watches, Watch{handler, fd});
}

tresult PLUGIN_API GuiLoop::unregisterEventHandler(Linux::IEventHandler* handler) { return remove(watches, handler); }

tresult PLUGIN_API GuiLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    // An interval of 0 becomes 1 ms; the first call is due one interval after registration.
    const auto interval = std::chrono::milliseconds(std::max<Linux::TimerInterval>(1, milliseconds));
    return add(timers, Timer{handler, interval, Clock::now() + interval});
}

tresult PLUGIN_API GuiLoop::unregisterTimer(Linux::ITimerHandler* handler) { return remove(timers, handler); }

bool GuiLoop::watched(Linux::IEventHandler* handler, int fd) const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return std::any_of(watches.begin(), watches.end(),
                       [&](const Watch& w) { return w.handler == handler && w.fd == fd; });
}

bool GuiLoop::timing(Linux::ITimerHandler* handler) const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return std::any_of(timers.begin(), timers.end(), [&](const Timer& t) { return t.handler == handler; });
}

// One turn: waits for a descriptor or the next timer (at most the timeout), then serves what is ready. Handlers may register and unregister from inside their calls, so each is checked again before it runs.
void GuiLoop::turn(int timeoutMilliseconds)
{
    std::vector<Watch> now;
    auto wait = std::chrono::milliseconds(timeoutMilliseconds);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        now = watches;
        // The wait shrinks to the nearest timer, never below 0: with a 10 ms timeout and a timer
        // due in 3 ms, poll waits 3 ms.
        for (const auto& t : timers)
            wait =
                std::min(wait, std::max(std::chrono::milliseconds(0),
                                        std::chrono::duration_cast<std::chrono::milliseconds>(t.due - Clock::now())));
    }
    std::vector<pollfd> polled;
    for (const auto& w : now)
        polled.push_back({w.fd, POLLIN, 0});
    // With no descriptors poll only sleeps; a descriptor counts as ready on input, hang-up or
    // error.
    poll(polled.data(), (nfds_t) polled.size(), (int) wait.count());

    for (size_t i = 0; i < now.size(); ++i) {
        if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0 || !watched(now[i].handler, now[i].fd))
            continue;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ++descriptorCount;
        }
        now[i].handler->onFDIsSet(now[i].fd);
    }

    std::vector<Linux::ITimerHandler*> due;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (auto& t : timers)
            if (t.due <= Clock::now()) {
                due.push_back(t.handler);
                // Rescheduled from now, not from the old due time, so a timer that fell behind
                // fires once per turn instead of catching up.
                t.due = Clock::now() + t.interval;
            }
    }
    for (auto* handler : due) {
        if (!timing(handler))
            continue;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ++timerCount;
        }
        handler->onTimer();
    }
}

void GuiLoop::runFor(int milliseconds)
{
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (auto now = Clock::now(); now < end; now = Clock::now())
        turn((int) std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count() + 1);
}

bool GuiLoop::runUntil(const std::function<bool()>& done, int maxMilliseconds)
{
    const auto end = Clock::now() + std::chrono::milliseconds(maxMilliseconds);
    // done is tested before the deadline, so a condition already true returns true even with no
    // time allowed.
    while (!done()) {
        if (Clock::now() >= end)
            return false;
        turn(10);
    }
    return true;
}

int GuiLoop::descriptorCalls() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return descriptorCount;
}
int GuiLoop::timerCalls() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return timerCount;
}
int GuiLoop::callsOffGuiThread() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return offThreadCount;
}

}  // namespace vantik::plain_host
