// Rendering must not allocate: allocations are counted only around the renders.

#include <gtest/gtest.h>

#include "tests/common/AllocationCounter.h"
#include "tests/engine/host/EngineHostFixture.h"

namespace vantik {
namespace {

using namespace hosttest;

TEST(RenderAllocation, CounterSeesAnAllocation)
{
    int counted = 0;
    int* p = nullptr;
    {
        testing_alloc::Scope counting;
        p = new int(7);
        asm volatile("" : : "g"(p) : "memory");
        counted = counting.count();
    }
    delete p;
    EXPECT_EQ(counted, 1);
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

    int counted = 0;
    const int modes[] = {ArpMode::Off, ArpMode::UpDown, ArpMode::Sequence, ArpMode::Off};
    {
        testing_alloc::Scope counting;
        for (int round = 0; round < 4; ++round) {
            p.arp.mode = modes[round];
            p.arp.oct = 4;
            p.global.quality = round % 3;
            host.render(left.data(), right.data(), 4096, p, events.data(), int(events.size()));
        }
        counted = counting.count();
    }
    EXPECT_EQ(counted, 0);
}

}  // namespace
}  // namespace vantik
