#pragma once

// Two threads meeting before each goes on: whichever arrives first waits for the other (or gives up).

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vantik::plain_host {

class Rendezvous {
public:
    // Whether the other thread arrived within maxMilliseconds.
    bool arrive(int maxMilliseconds)
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++arrived;
        met.notify_all();
        return met.wait_for(lock, std::chrono::milliseconds(maxMilliseconds), [this] { return arrived >= 2; });
    }

private:
    std::mutex mutex;
    std::condition_variable met;
    int arrived = 0;
};

}  // namespace vantik::plain_host
