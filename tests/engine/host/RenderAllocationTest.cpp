// Rendering must not allocate: this file replaces the global allocation functions of the engine
// test program with counting ones, armed only around the renders.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/engine/host/EngineHostFixture.h"

// The replacement operators below pair malloc with free by design; GCC, seeing through them, takes a delete of
// memory from new for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* allocate(std::size_t size, std::size_t alignment)
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0)
        size = 1;
    return alignment > alignof(std::max_align_t)
               ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
               : std::malloc(size);
}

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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace vantik {
namespace {

using namespace hosttest;

TEST(RenderAllocation, CounterSeesAnAllocation)
{
    gAllocations.store(0);
    gCounting.store(true);
    int* p = new int(7);
    asm volatile("" : : "g"(p) : "memory");
    gCounting.store(false);
    delete p;
    EXPECT_EQ(gAllocations.load(), 1);
}

// Full lists, every effect type, all oversampling factors, the arpeggiator and sequencer, events of
// every kind: none of it allocates once the engine is prepared.
TEST(RenderAllocation, RenderAllocatesNothing)
{
    EngineHost host;
    host.prepare(48000.0, 256);
    Patch p = makeInitPatch();
    p.fx[0] = {FxType::Chorus, 0.3f, 0.5f, 0.5f, 0.5f};
    p.fx[1] = {FxType::Delay, 0.3f, 0.2f, 0.5f, 0.5f};
    p.fx[2] = {FxType::Reverb, 0.3f, 0.5f, 0.5f, 0.5f};
    p.eq.g[4] = 3.0f;
    p.global.polyphony = 32;
    p.arp.rate = 32.0f;

    std::vector<EngineEvent> events;
    for (int n = 0; n < 128; ++n)
        events.push_back(noteOn(n, n, 100));
    events.push_back(controller(200, 64, 127));
    events.push_back(pitchWheel(210, 3000));
    events.push_back(controller(220, 1, 90));
    for (int n = 0; n < 128; ++n)
        events.push_back(noteOff(300 + n, n));
    events.push_back(controller(500, 64, 0));
    events.push_back(allNotesOff(900));
    std::vector<float> left(4096), right(4096);

    gAllocations.store(0);
    gCounting.store(true);
    const int modes[] = {ArpMode::Off, ArpMode::UpDown, ArpMode::Sequence, ArpMode::Off};
    for (int round = 0; round < 4; ++round) {
        p.arp.mode = modes[round];
        p.arp.oct = 4;
        p.global.quality = round % 3;
        host.render(left.data(), right.data(), 4096, p, events.data(), int(events.size()));
    }
    gCounting.store(false);
    EXPECT_EQ(gAllocations.load(), 0);
}

}  // namespace
}  // namespace vantik
