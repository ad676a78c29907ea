// The engine host: lifecycle calls of the processor and the block driver, which interleaves
// events, arpeggiator ticks and segment renders sample-accurately.

#include "engine/host/EngineHost.h"

#include <algorithm>
#include <cmath>

#include "engine/host/Engine.h"
#include "engine/common/FloatModeGuard.h"
#include "engine/oscillators/FmSineTable.h"
#include "engine/kernels/WideKernels.h"
#include "engine/output/Oversampler.h"
#include "engine/wavetables/Bank.h"
#include "patch/Patch.h"

namespace vantik {

EngineHost::EngineHost() : engine(std::make_unique<Engine>())
{
    meters.clear();
    wt::Bank::instance().ensureBuilt();
    // Built and asked here, on the constructing thread, so no audio thread ever does it first.
    (void) fmSineTable();
    (void) wideKernelsEnabled();
}

EngineHost::~EngineHost() = default;

void EngineHost::prepare(double sampleRate, int maxBlock) { engine->prepare(sampleRate, maxBlock); }

// Same test as validSampleRate, but a rejected rate leaves the current one in place instead of
// falling back to 48000; nothing is resized.
void EngineHost::setSampleRate(double sampleRate) noexcept
{
    if (sampleRate > Engine::kMinSampleRate && std::isfinite(sampleRate))
        engine->sampleRate = std::min(sampleRate, Engine::kMaxSampleRate);
}

void EngineHost::reset() noexcept { engine->reset(); }

void EngineHost::release() noexcept
{
    // Cleared first, so the next render writes silence instead of voices.
    engine->prepared = false;
    engine->reset();
}

int EngineHost::latencyFor(const Patch& patch) const
{
    return oversamplingLatency(oversamplingFactor(patch.global.quality));
}

int EngineHost::measuredLatencyFor(const Patch& patch) const noexcept
{
    // A negative value from the cache is reported as 0.
    return std::max(0, cachedOversamplingLatency(oversamplingFactor(patch.global.quality)));
}

void EngineHost::snapControls(const Patch& patch) noexcept { engine->snapSmoothedControls(patch); }

void EngineHost::clearHeldSound() noexcept { engine->clearHeldSound(); }

void EngineHost::render(float* left, float* right, int count, const Patch& patch, const EngineEvent* events,
                        int eventCount) noexcept
{
    if (count <= 0)
        return;
    Engine& e = *engine;
    // Unprepared: both channels are zeroed and no event is applied.
    if (!e.prepared) {
        std::fill_n(left, count, 0.0f);
        std::fill_n(right, count, 0.0f);
        return;
    }
    if (events == nullptr || eventCount < 0)
        eventCount = 0;

    const FloatModeGuard floatMode;
    meters.clear();

    const int arpMode = patch.arp.mode;
    // Turning the arpeggiator off releases its sounding notes once, on the first block whose mode
    // is Off.
    if (arpMode == ArpMode::Off && e.arpLastMode != ArpMode::Off)
        e.releaseSoundingNotes();
    e.arpLastMode = arpMode;
    const bool arpOn = arpMode != ArpMode::Off;

    int pos = 0;
    int next = 0;
    // Each pass does one thing in this order: a due arpeggiator tick, then a due event, then
    // rendering up to the next one; continue re-checks, so every event at or before pos is applied
    // before that sample renders, and events at or beyond count are never reached.
    while (pos < count) {
        if (arpOn && e.arpTimer <= 0.0) {
            e.arpTick(patch);
            continue;
        }
        if (next < eventCount && events[next].samplePos <= pos) {
            e.handleEvent(events[next], patch);
            ++next;
            continue;
        }
        int end = count;
        if (next < eventCount)
            end = std::min(events[next].samplePos, count);
        if (arpOn) {
            // The step lands on the first sample at or after the moment its timer runs out.
            const double untilTick = std::ceil(e.arpTimer);
            int steps = 1;
            if (untilTick >= count - pos)
                steps = count - pos;
            else if (untilTick > 1.0)
                steps = static_cast<int>(untilTick);
            end = std::min(end, pos + steps);
        }
        // Spans longer than maxBlock are split, since the scratch buffers hold at most one
        // maxBlock segment at the largest factor.
        for (int k = pos; k < end;) {
            const int n = std::min(e.maxBlock, end - k);
            e.renderSegment(patch, left + k, right + k, n, meters);
            k += n;
        }
        if (arpOn)
            e.arpTimer -= end - pos;
        pos = end;
    }
}

}  // namespace vantik
