#pragma once

#include <atomic>
#include <mutex>
#include <utility>

namespace vantik {

// Runs one-time initialisation exactly once per guard.
//
// The first caller runs the function; callers arriving meanwhile wait until it
// has finished. If the function throws, the guard stays unrun and the exception
// reaches that caller; the next caller (including one that was waiting) runs it
// again. Once it has completed, run() costs one acquire load.
//
// std::call_once is not used because, with this compiler and C library, a
// throwing initialiser does not reliably hand the job to the next caller.
// The guard can be a constant-initialised static; it is neither copied nor moved.
class OnceGuard {
public:
    constexpr OnceGuard() noexcept = default;
    OnceGuard(const OnceGuard&) = delete;
    OnceGuard& operator=(const OnceGuard&) = delete;

    template <class F>
    void run(F&& init)
    {
        if (done_.load(std::memory_order_acquire))
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (done_.load(std::memory_order_relaxed))
            return;
        std::forward<F>(init)();
        // Everything init wrote is visible to whoever sees done() == true.
        done_.store(true, std::memory_order_release);
    }

    // True once a run has completed; acquire, so the initialised data may be read.
    bool done() const noexcept { return done_.load(std::memory_order_acquire); }

private:
    std::mutex mutex_;
    std::atomic<bool> done_{false};
};

}  // namespace vantik
