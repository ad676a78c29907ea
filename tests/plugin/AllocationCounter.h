#pragma once

#include <atomic>

// Counts heap allocations made on the calling thread while a scope is armed (see AllocationCounter.cpp,
// which replaces the global operator new of this test program).
namespace testing_alloc {
int armedAllocations();
void arm(bool on);

struct Scope {
    Scope() { arm(true); }
    ~Scope() { arm(false); }
    int count() const { return armedAllocations(); }
};
}  // namespace testing_alloc
