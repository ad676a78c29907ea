/*
 * Replaces every global operator new and delete form so that each thread can count the allocations
 * it makes while armed. All new forms go through allocate, which counts and then takes memory from
 * malloc, or from aligned_alloc for over-aligned requests. Every delete form frees with free. The
 * flags and count are thread_local, so arming on one thread sees only that thread's allocations.
 * inOperatorNew lets noteCAllocation skip the malloc that operator new itself makes, so one
 * allocation counts once.
 */
#include "tests/common/AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
thread_local bool armed = false;
thread_local int counted = 0;
thread_local bool inOperatorNew = false;  // the C allocation below is the same allocation, counted once

// The count goes up before the allocation, so a failed request still counts. A size of zero is
// raised to one so each call returns its own block. Over-aligned sizes are rounded up to a
// multiple of the alignment: 40 bytes at alignment 64 gives (40 + 63) / 64 * 64 = 64.
void* allocate(std::size_t size, std::size_t alignment) noexcept
{
    if (armed)
        ++counted;
    if (size == 0)
        size = 1;
    inOperatorNew = true;
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    inOperatorNew = false;
    return p;
}

// The throwing forms turn a null result into bad_alloc, while the nothrow forms call allocate
// directly and return null.
void* allocateOrThrow(std::size_t size, std::size_t alignment)
{
    if (void* p = allocate(size, alignment))
        return p;
    throw std::bad_alloc();
}

// Out of line, so the compiler does not pair an inlined free() with the operator new it replaces and warn.
[[gnu::noinline]] void release(void* p) noexcept { std::free(p); }
}  // namespace

namespace testing_alloc {
int armedAllocations() { return counted; }
// Ignores the malloc made from inside allocate, which has already been counted there.
void noteCAllocation() noexcept
{
    if (armed && !inOperatorNew)
        ++counted;
}
// Arming resets the count to zero; disarming leaves the count as it is, so it can still be read
// afterwards.
void arm(bool on)
{
    if (on)
        counted = 0;
    armed = on;
}
}  // namespace testing_alloc

// An alignment of 0 is never above max_align_t's alignment, so the plain forms always take malloc.
void* operator new(std::size_t size) { return allocateOrThrow(size, 0); }
void* operator new[](std::size_t size) { return allocateOrThrow(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a)
{
    return allocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
