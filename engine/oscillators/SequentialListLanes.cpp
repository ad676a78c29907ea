#include "engine/oscillators/SequentialListLanes.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "engine/oscillators/EntryLanes.h"

namespace vantik {

namespace {

// out[0, n) += add[0, n), four samples at a time: each sample takes the scalar sum.
void addSpan(float* out, const float* add, int n)
{
    int s = 0;
    for (; s + 4 <= n; s += 4)
        _mm_storeu_ps(out + s, _mm_add_ps(_mm_loadu_ps(out + s), _mm_loadu_ps(add + s)));
    for (; s < n; ++s)
        out[s] += add[s];
}

float raisedPeak(float high, const float* run, int n)
{
    for (int s = 0; s < n; ++s)
        high = std::max(high, std::fabs(run[s]));
    return high;
}

}  // namespace

bool listFitsSequentialLanes(const RenderEntry* entries, int count, bool hires) noexcept
{
    return !hires && count >= 1 && runsByOscillator(entries, count);
}

void renderListSequentialLanes(const RenderEntry* entries, int count, int n, float* outL, float* outR, float* peakL,
                               float* peakR) noexcept
{
    // A lane's buffer starts at +0, so it holds the entry's contribution itself, save that a -0
    // becomes +0. Neither the outputs nor the runs are ever -0 (sums that start at +0 cannot become
    // -0), and adding +0 or -0 to anything else gives the same bits.
    alignas(16) float laneL[kEntryLanes][kRenderMaxSpan];
    alignas(16) float laneR[kEntryLanes][kRenderMaxSpan];
    alignas(16) float runL[kRenderMaxSpan];
    alignas(16) float runR[kRenderMaxSpan];
    float unusedPeak[2 * kEntryLanes];
    int runOsc = -1;
    for (int first = 0; first < count; first += kEntryLanes) {
        const int m = std::min(kEntryLanes, count - first);
        EntryLane lanes[kEntryLanes];
        for (int j = 0; j < m; ++j) {
            std::fill(laneL[j], laneL[j] + n, 0.0f);
            std::fill(laneR[j], laneR[j] + n, 0.0f);
            lanes[j] = {&entries[first + j], laneL[j], laneR[j], &unusedPeak[2 * j], &unusedPeak[2 * j + 1]};
            unusedPeak[2 * j] = unusedPeak[2 * j + 1] = 0.0f;
        }
        renderEntryLanes(lanes, m, n);
        for (int j = 0; j < m; ++j) {
            const int o = entries[first + j].oscillator;
            if (o != runOsc) {
                if (runOsc >= 0) {
                    peakL[runOsc] = raisedPeak(peakL[runOsc], runL, n);
                    peakR[runOsc] = raisedPeak(peakR[runOsc], runR, n);
                }
                std::fill(runL, runL + n, 0.0f);
                std::fill(runR, runR + n, 0.0f);
                runOsc = o;
            }
            addSpan(outL, laneL[j], n);
            addSpan(outR, laneR[j], n);
            addSpan(runL, laneL[j], n);
            addSpan(runR, laneR[j], n);
        }
    }
    if (runOsc >= 0) {
        peakL[runOsc] = raisedPeak(peakL[runOsc], runL, n);
        peakR[runOsc] = raisedPeak(peakR[runOsc], runR, n);
    }
}

}  // namespace vantik
