#pragma once

// Counts the blocking lock and wait calls (mutexes, read-write locks, condition variables, semaphores) made on
// the calling thread while a scope is armed (see LockCounter.cpp, which stands in for those calls in this test
// program and forwards them).
namespace testing_locks {
int armedLocks();
void arm(bool on);

struct Scope {
    Scope() { arm(true); }
    ~Scope() { arm(false); }
    int count() const { return armedLocks(); }
};
}  // namespace testing_locks
