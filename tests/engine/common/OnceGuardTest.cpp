/*
 * Tests OnceGuard. run executes its initialisation at most once among callers that race, and every
 * caller that returns sees what it wrote. A throwing initialisation leaves the guard unrun, so a
 * later caller, or one already waiting inside run, performs it instead. done reports whether a run
 * has completed.
 */
#include "engine/common/OnceGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using vantik::OnceGuard;

TEST(OnceGuard, RacingCallersRunTheInitialisationOnceAndAllSeeItsResult)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 50;
    // Fifty rounds with a fresh guard each, to meet the race in different interleavings.
    for (int round = 0; round < kRounds; ++round) {
        OnceGuard guard;
        std::atomic<int> runs{0};
        int payload = 0;  // plain data, published by the guard
        // Every thread spins on this flag so that all of them enter run at about the same moment.
        std::atomic<bool> go{false};
        std::atomic<int> sawPayload{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                while (!go.load())
                    std::this_thread::yield();
                guard.run([&] {
                    runs.fetch_add(1);
                    payload = 42;
                });
                // payload is a plain int. Reading 42 here relies on run publishing the winner's
                // write to every thread that returns.
                if (guard.done() && payload == 42)
                    sawPayload.fetch_add(1);
            });
        go.store(true);
        for (auto& th : threads)
            th.join();
        ASSERT_EQ(runs.load(), 1) << "round " << round;
        // Every thread, winner or not, must have seen the result.
        ASSERT_EQ(sawPayload.load(), kThreads) << "round " << round;
    }
}

TEST(OnceGuard, ThrowingInitialisationLeavesTheGuardUnrunForTheNextCaller)
{
    OnceGuard guard;
    int attempts = 0;
    auto failing = [&] {
        ++attempts;
        throw std::bad_alloc();
    };
    EXPECT_THROW(guard.run(failing), std::bad_alloc);
    // The failed run did not mark the guard complete, so the next call tries again.
    EXPECT_FALSE(guard.done());
    EXPECT_THROW(guard.run(failing), std::bad_alloc);
    EXPECT_EQ(attempts, 2);

    guard.run([&] { ++attempts; });
    EXPECT_TRUE(guard.done());
    guard.run([&] { ++attempts; });  // completed: never runs again
    EXPECT_EQ(attempts, 3);
}

// A caller that waits while the first initialisation throws takes over the job.
TEST(OnceGuard, CallerWaitingDuringAFailedRunRunsItItself)
{
    OnceGuard guard;
    std::atomic<bool> firstStarted{false}, secondCalling{false};
    std::atomic<int> successfulRuns{0};
    bool firstThrew = false;

    std::thread first([&] {
        try {
            guard.run([&] {
                firstStarted.store(true);
                // The first caller holds the run open until the second caller is about to enter.
                while (!secondCalling.load())
                    std::this_thread::yield();
                // Give the second caller time to block inside run(); the outcome
                // below is the same if it arrives only after the throw.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                throw std::runtime_error("allocation failed");
            });
        } catch (const std::runtime_error&) {
            firstThrew = true;
        }
    });
    std::thread second([&] {
        while (!firstStarted.load())
            std::this_thread::yield();
        secondCalling.store(true);
        // This must wait for the first run, then run its own initialisation after the throw.
        guard.run([&] { successfulRuns.fetch_add(1); });
    });
    first.join();
    second.join();

    EXPECT_TRUE(firstThrew);
    EXPECT_EQ(successfulRuns.load(), 1);
    EXPECT_TRUE(guard.done());
}

}  // namespace
