#pragma once

#include <atomic>

// Counts heap allocations made on the calling thread while a scope is armed (see AllocationCounter.cpp,
// which replaces the global allocation functions of every test program it is linked into).
namespace testing_alloc {
int armedAllocations();
void arm(bool on);
// Counts one allocation by a C allocation function, for programs that also replace those (CAllocationCounter.cpp).
void noteCAllocation() noexcept;

struct Scope {
    Scope() { arm(true); }
    ~Scope() { arm(false); }
    int count() const { return armedAllocations(); }
};
}  // namespace testing_alloc
