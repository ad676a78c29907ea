/*
 * Replaces the global operator new and delete for the test program, so every allocation passes one
 * counter. Both the flag and the count are thread_local: arming on one thread counts only that
 * thread's allocations. Every delete form calls std::free, which releases memory from both malloc
 * and aligned_alloc.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool armed = false;
thread_local int counted = 0;

void* allocate(std::size_t size)
{
    if (armed)
        ++counted;
    // A size of zero asks for one byte, so each new still returns a distinct non-null pointer.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
}  // namespace

namespace testing_alloc {
int armedAllocations() { return counted; }
void arm(bool on)
{
    // Arming resets the count. Disarming keeps it, so it can still be read after the scope ends.
    if (on)
        counted = 0;
    armed = on;
}
}  // namespace testing_alloc

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {
void* allocateAligned(std::size_t size, std::align_val_t align)
{
    if (armed)
        ++counted;
    const auto a = static_cast<std::size_t>(align);
    // Rounds the size up to a multiple of the alignment, as aligned_alloc requires. Example: 40
    // bytes at alignment 32 become 64.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size, std::align_val_t align) { return allocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocateAligned(size, align); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
