/*
 * Chooses, for a voice's render list, between the AVX2 group kernels and the scalar render.
 * renderEntriesWide cuts the span into chunks of at most kWideChunk samples; in each,
 * nextRenderStep splits the list into lane groups and lone entries, all adding into the outputs
 * and a fresh OscChunkSums whose rows then raise the per-oscillator peaks. renderEntriesWideSample
 * walks the same steps for one sample. A process-wide switch, read lazily from the environment,
 * backs wideKernelsEnabled.
 */
#include "engine/kernels/WideKernels.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "engine/kernels/CpuFeatures.h"
#include "engine/kernels/RenderGroups.h"
#include "engine/kernels/WideLaneKernels.h"

namespace vantik {

namespace {

// -1 until the environment has been read, then 1 (on) or 0 (off).
std::atomic<int> wideSwitch{-1};

bool forcedScalarByEnvironment()
{
    const char* value = std::getenv("VANTIK_FORCE_SCALAR");
    // Only the exact string "1" forces the scalar road; "0", "true" or an unset variable do not.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// An entry rendered on its own over the chunk, with the scalar arithmetic; its one-lane "group
// sum" is its contribution itself.
void renderAlone(const RenderEntry& entry, int n, bool cubic, float* outL, float* outR, OscChunkSums& sums)
{
    // Zeroed so that, after the scalar call, they hold this entry's contribution alone; n is at
    // most kWideChunk because renderEntriesWide chunks the span.
    float left[kWideChunk] = {}, right[kWideChunk] = {};
    // One entry's scalar peaks are discarded: peaks come from the oscillator's summed rows, read
    // by raiseOscPeaks after the whole chunk.
    float ignoredL[kRenderOscillators] = {}, ignoredR[kRenderOscillators] = {};
    renderEntriesScalar(&entry, 1, n, cubic, left, right, ignoredL, ignoredR);
    const int o = oscRow(entry);
    sums.claim(o);
    for (int j = 0; j < n; ++j) {
        outL[j] += left[j];
        outR[j] += right[j];
        sums.left[o][j] += left[j];
        sums.right[o][j] += right[j];
    }
}

void renderChunk(const RenderEntry* entries, int count, int n, bool cubic, float* outL, float* outR, float* peakL,
                 float* peakR)
{
    // Fresh per chunk: touched starts at 0, so each oscillator's rows are cleared on its first
    // contribution and hold this chunk's samples only.
    OscChunkSums sums;
    // Sized for eight lanes by kWideChunk samples; four-lane groups use only the first 4 x n
    // floats of each.
    alignas(32) float laneL[kWideChunk * kWideLanes];
    alignas(32) float laneR[kWideChunk * kWideLanes];

    for (int i = 0; i < count;) {
        const RenderStep step = nextRenderStep(entries, i, count, cubic);
        const RenderEntry* group = entries + i;
        switch (step.kind) {
        case RenderStepKind::OneAtATime:
            for (int k = 0; k < step.entries; ++k)
                renderAlone(group[k], n, cubic, outL, outR, sums);
            break;
        case RenderStepKind::Linear8:
            renderGroup8Linear(group, n, laneL, laneR);
            addGroupLanes(laneL, laneR, kWideLanes, n, group, outL, outR, sums);
            break;
        case RenderStepKind::Linear4:
            renderGroup4Linear(group, n, laneL, laneR);
            addGroupLanes(laneL, laneR, kNarrowLanes, n, group, outL, outR, sums);
            break;
        case RenderStepKind::Cubic4:
            renderGroup4Cubic(group, n, laneL, laneR);
            addGroupLanes(laneL, laneR, kNarrowLanes, n, group, outL, outR, sums);
            break;
        }
        i += step.entries;
    }
    // Raised only after every step, since one oscillator's entries may be split across several
    // steps and several groups.
    raiseOscPeaks(sums, n, peakL, peakR);
}

// Adds one sample's lanes in entry order, as renderEntryScalar would have added them.
void addLanesInOrder(const RenderEntry* group, int lanes, const float* laneL, const float* laneR, float& outL,
                     float& outR, float* sumL, float* sumR)
{
    // Each lane goes straight into the running outL / outR, not into a lane sum started from 0 as
    // in addGroupLanes, so the additions follow the scalar loop's order.
    for (int k = 0; k < lanes; ++k) {
        outL += laneL[k];
        outR += laneR[k];
        sumL[group[k].oscillator] += laneL[k];
        sumR[group[k].oscillator] += laneR[k];
    }
}

}  // namespace

void renderGroup8LinearSample(const RenderEntry* group, float& outL, float& outR, float* sumL, float* sumR)
{
    float laneL[kWideLanes], laneR[kWideLanes];
    renderGroup8Linear(group, 1, laneL, laneR);
    addLanesInOrder(group, kWideLanes, laneL, laneR, outL, outR, sumL, sumR);
}

void renderGroup4LinearSample(const RenderEntry* group, float& outL, float& outR, float* sumL, float* sumR)
{
    float laneL[kNarrowLanes], laneR[kNarrowLanes];
    renderGroup4Linear(group, 1, laneL, laneR);
    addLanesInOrder(group, kNarrowLanes, laneL, laneR, outL, outR, sumL, sumR);
}

void renderGroup4CubicSample(const RenderEntry* group, float& outL, float& outR, float* sumL, float* sumR)
{
    float laneL[kNarrowLanes], laneR[kNarrowLanes];
    renderGroup4Cubic(group, 1, laneL, laneR);
    addLanesInOrder(group, kNarrowLanes, laneL, laneR, outL, outR, sumL, sumR);
}

void renderEntriesWide(const RenderEntry* entries, int count, int n, bool cubic, float* outL, float* outR, float* peakL,
                       float* peakR)
{
    if (count < 1 || n < 1)
        return;
    if (!hasAvx2()) {
        renderEntriesScalar(entries, count, n, cubic, outL, outR, peakL, peakR);
        return;
    }
    // A list of entries that all render one at a time adds each contribution to the buffers in
    // list order, which is what the scalar list render does, peaks included.
    if (!anyWideRenderStep(entries, count, cubic)) {
        renderEntriesScalar(entries, count, n, cubic, outL, outR, peakL, peakR);
        return;
    }
    // Chunks are at most kWideChunk long; longer spans are rendered chunk after chunk, which gives
    // the same phases and peaks.
    for (int done = 0; done < n; done += kWideChunk) {
        // For n = 70 the spans are 32, 32 and 6 at offsets 0, 32 and 64; the shared peaks are only
        // ever raised.
        const int span = n - done < kWideChunk ? n - done : kWideChunk;
        renderChunk(entries, count, span, cubic, outL + done, outR + done, peakL, peakR);
    }
}

void renderEntriesWideSample(const RenderEntry* entries, int count, bool cubic, float& outL, float& outR, float* sumL,
                             float* sumR)
{
    if (count < 1)
        return;
    if (!hasAvx2()) {
        renderEntriesScalarSample(entries, count, cubic, outL, outR, sumL, sumR);
        return;
    }
    for (int i = 0; i < count;) {
        const RenderStep step = nextRenderStep(entries, i, count, cubic);
        const RenderEntry* group = entries + i;
        switch (step.kind) {
        case RenderStepKind::OneAtATime:
            for (int k = 0; k < step.entries; ++k)
                renderEntryScalar(group[k], cubic, outL, outR, sumL, sumR);
            break;
        case RenderStepKind::Linear8:
            renderGroup8LinearSample(group, outL, outR, sumL, sumR);
            break;
        case RenderStepKind::Linear4:
            renderGroup4LinearSample(group, outL, outR, sumL, sumR);
            break;
        case RenderStepKind::Cubic4:
            renderGroup4CubicSample(group, outL, outR, sumL, sumR);
            break;
        }
        i += step.entries;
    }
}

bool wideKernelsEnabled()
{
    int state = wideSwitch.load(std::memory_order_relaxed);
    if (state < 0) {
        int unread = -1;
        // Written only while the switch is still unread, so a setWideKernelsEnabled call landing
        // between load and here survives; the reload returns the winner.
        wideSwitch.compare_exchange_strong(unread, forcedScalarByEnvironment() ? 0 : 1, std::memory_order_relaxed);
        state = wideSwitch.load(std::memory_order_relaxed);
    }
    // The switch may read 1 on a processor without AVX2, so hasAvx2 still gates the answer.
    return state == 1 && hasAvx2();
}

// After any call the switch is never -1 again, so the environment variable is no longer consulted.
void setWideKernelsEnabled(bool enabled) { wideSwitch.store(enabled ? 1 : 0, std::memory_order_relaxed); }

}  // namespace vantik
