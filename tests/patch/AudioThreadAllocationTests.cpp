// The patch functions the audio thread calls every block must not allocate. This file replaces the global
// allocation functions of the whole test program with counting ones; counting is armed only around the calls.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

#include "patch/ParamSpec.h"
#include "patch/Patch.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* allocate(std::size_t size, std::size_t alignment)
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0)
        size = 1;
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    return p;
}

// Out of line, so the compiler does not pair an inlined free() with the operator new it replaces and warn.
[[gnu::noinline]] void release(void* p) noexcept { std::free(p); }

}  // namespace

void* operator new(std::size_t size)
{
    if (void* p = allocate(size, 0))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = allocate(size, 0))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t a)
{
    if (void* p = allocate(size, static_cast<std::size_t>(a)))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    if (void* p = allocate(size, static_cast<std::size_t>(a)))
        return p;
    throw std::bad_alloc();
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

namespace vantik {
namespace {

class AllocationCount {
public:
    AllocationCount()
    {
        gAllocations.store(0);
        gCounting.store(true);
    }
    ~AllocationCount() { gCounting.store(false); }
    long stop()
    {
        gCounting.store(false);
        return gAllocations.load();
    }
};

// Keeps the optimiser from dropping work whose result is otherwise unused.
template <class T>
void keep(const T& value)
{
    asm volatile("" : : "g"(&value) : "memory");
}

TEST(AudioThreadAllocation, CounterSeesAnAllocation)
{
    AllocationCount count;
    int* p = new int(7);
    keep(p);
    const long n = count.stop();
    delete p;
    EXPECT_EQ(n, 1);
}

// One block's worth of the processor's patch work: the Init base, every row written (including values that need
// clamping, rounding or replacing) and read back, and the extras handed over and merged.
TEST(AudioThreadAllocation, PatchFunctionsAllocateNothing)
{
    const auto& rows = getParamSpecs();  // built before counting: the table is made before any audio runs
    const float values[] = {
        0.5f, -1e9f, 1e9f, 2.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    const Patch source = makeInitPatch();

    AllocationCount count;
    for (int block = 0; block < 4; ++block) {
        Patch p = makeInitPatch();
        float sum = 0.0f;
        for (const ParamSpec& r : rows) {
            writeParamValue(p, r, values[(block + static_cast<int>(&r - rows.data())) % std::size(values)]);
            sum += readParamValue(p, r);
        }
        const PatchExtras extras = extractPatchExtras(source);
        mergePatchExtras(p, extras);
        keep(p);
        keep(sum);
        const std::vector<ParamSpec>& again = getParamSpecs();
        keep(again);
    }
    EXPECT_EQ(count.stop(), 0);
}

}  // namespace
}  // namespace vantik
