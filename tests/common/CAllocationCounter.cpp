#include "tests/common/AllocationCounter.h"

#include <cstddef>

// Replaces the C allocation functions as well, for programs that must see every allocation made on a thread:
// the framework takes its heap blocks from malloc directly, and a library loaded at run time (a plug-in bundle)
// gets its thread-local storage from malloc on its first use in each thread. Each call is counted with the
// allocations of AllocationCounter.cpp and forwarded to the C library's own allocator.

extern "C" {
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* p, std::size_t size) noexcept;

void* malloc(std::size_t size) noexcept
{
    testing_alloc::noteCAllocation();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    testing_alloc::noteCAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size) noexcept
{
    testing_alloc::noteCAllocation();
    return __libc_realloc(p, size);
}
}
