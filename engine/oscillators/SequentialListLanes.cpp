#include "engine/oscillators/SequentialListLanes.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "engine/kernels/WideKernels.h"
#include "engine/oscillators/EntryLanes.h"

namespace vantik {

namespace {

float raisedPeak(float high, const float* run, int n)
{
    for (int s = 0; s < n; ++s)
        high = std::max(high, std::fabs(run[s]));
    return high;
}

// Adds one group's contributions (one vector a sample, lane j the group's entry j on oscillator
// osc[j]) to out and to the oscillators' runs, every sample's entries in list order. run holds the
// run of runOsc, which goes on from the group before; a new oscillator raises the peak of the one
// before by its run and starts its own at +0. Each contribution is added as 0 + c, as the sum of a
// lane buffer that starts at +0 would add it. Four samples at a time are one vector per lane.
void addInListOrder(const __m128* contribution, const int* osc, int m, int n, int runOsc, float* out, float* run,
                    float* peak)
{
    const __m128 zero = _mm_setzero_ps();
    int s = 0;
    for (; s + 4 <= n; s += 4) {
        __m128 v0 = contribution[s], v1 = contribution[s + 1], v2 = contribution[s + 2], v3 = contribution[s + 3];
        _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
        const __m128 lane[kEntryLanes] = {v0, v1, v2, v3};
        __m128 sum = _mm_loadu_ps(out + s);
        __m128 runSum = _mm_loadu_ps(run + s);
        int current = runOsc;
        for (int j = 0; j < m; ++j) {
            if (osc[j] != current) {
                if (current >= 0) {
                    alignas(16) float ended[4];
                    _mm_store_ps(ended, runSum);
                    peak[current] = raisedPeak(peak[current], ended, 4);
                }
                runSum = zero;
                current = osc[j];
            }
            const __m128 c = _mm_add_ps(zero, lane[j]);
            sum = _mm_add_ps(sum, c);
            runSum = _mm_add_ps(runSum, c);
        }
        _mm_storeu_ps(out + s, sum);
        _mm_storeu_ps(run + s, runSum);
    }
    for (; s < n; ++s) {
        alignas(16) float lane[kEntryLanes];
        _mm_store_ps(lane, contribution[s]);
        int current = runOsc;
        for (int j = 0; j < m; ++j) {
            if (osc[j] != current) {
                if (current >= 0)
                    peak[current] = std::max(peak[current], std::fabs(run[s]));
                run[s] = 0.0f;
                current = osc[j];
            }
            const float c = 0.0f + lane[j];
            out[s] += c;
            run[s] += c;
        }
    }
}

}  // namespace

bool listFitsSequentialLanes(const RenderEntry* entries, int count, bool hires) noexcept
{
    return !hires && count >= 1 && runsByOscillator(entries, count);
}

namespace {

// Sample s's increments of the lanes' entries (lane j entry entries[j], copy copy[j] of its
// oscillator) into increment[s * kEntryLanes + j]; lanes past m stand still.
void movingIncrements(const RenderEntry* entries, const int* copy, int m, int n, const MovingTuning& tuning,
                      double* increment)
{
    for (int j = 0; j < kEntryLanes; ++j) {
        if (j >= m) {
            for (int s = 0; s < n; ++s)
                increment[s * kEntryLanes + j] = 0.0;
            continue;
        }
        const double ratio = tuning.pitchRatio[entries[j].oscillator];
        for (int s = 0; s < n; ++s) {
            const double base = ratio * static_cast<double>(tuning.frequency[s]);
            const double frequency = tuning.copyRatio == nullptr ? base : base * tuning.copyRatio[s][copy[j]];
            increment[s * kEntryLanes + j] = frequency / tuning.sampleRate;
        }
    }
}

// The list of renderListSequentialLanes four entries at a time, with the increments of tuning
// when it is given.
void renderSequentialLanes(const RenderEntry* entries, int count, int n, const MovingTuning* tuning, float* outL,
                           float* outR, float* peakL, float* peakR) noexcept
{
    // Neither the outputs nor the runs are ever -0 (sums that start at +0 cannot become -0), and
    // adding +0 or -0 to anything else gives the same bits.
    alignas(16) float runL[kRenderMaxSpan] = {};
    alignas(16) float runR[kRenderMaxSpan] = {};
    __m128 contributionL[kRenderMaxSpan];
    __m128 contributionR[kRenderMaxSpan];
    float unusedPeak[2 * kEntryLanes];
    int runOsc = -1;
    int nextCopy = 0;  // the copy index of the entry after the last one, in its oscillator's run
    for (int first = 0; first < count; first += kEntryLanes) {
        const int m = std::min(kEntryLanes, count - first);
        EntryLane lanes[kEntryLanes];
        int osc[kEntryLanes];
        for (int j = 0; j < m; ++j) {
            lanes[j] = {&entries[first + j], nullptr, nullptr, &unusedPeak[2 * j], &unusedPeak[2 * j + 1]};
            unusedPeak[2 * j] = unusedPeak[2 * j + 1] = 0.0f;
            osc[j] = entries[first + j].oscillator;
        }
        alignas(16) double increment[kRenderMaxSpan * kEntryLanes];
        if (tuning != nullptr) {
            int copy[kEntryLanes];
            for (int j = 0; j < m; ++j) {
                const int k = first + j;
                copy[j] = k > 0 && entries[k - 1].oscillator == entries[k].oscillator ? nextCopy : 0;
                nextCopy = copy[j] + 1;
            }
            movingIncrements(entries + first, copy, m, n, *tuning, increment);
        }
        renderEntryContributions(lanes, m, n, contributionL, contributionR, tuning != nullptr ? increment : nullptr);
        addInListOrder(contributionL, osc, m, n, runOsc, outL, runL, peakL);
        addInListOrder(contributionR, osc, m, n, runOsc, outR, runR, peakR);
        runOsc = osc[m - 1];
    }
    if (runOsc >= 0) {
        peakL[runOsc] = raisedPeak(peakL[runOsc], runL, n);
        peakR[runOsc] = raisedPeak(peakR[runOsc], runR, n);
    }
}

}  // namespace

void renderListSequentialLanes(const RenderEntry* entries, int count, int n, float* outL, float* outR, float* peakL,
                               float* peakR) noexcept
{
    if (wideKernelsEnabled())
        renderListSequentialAvx2(entries, count, n, outL, outR, peakL, peakR);
    else
        renderSequentialLanes(entries, count, n, nullptr, outL, outR, peakL, peakR);
}

void renderListSequentialMoving(const RenderEntry* entries, int count, int n, const MovingTuning& tuning, float* outL,
                                float* outR, float* peakL, float* peakR) noexcept
{
    if (wideKernelsEnabled())
        renderListSequentialMovingAvx2(entries, count, n, tuning, outL, outR, peakL, peakR);
    else
        renderSequentialLanes(entries, count, n, &tuning, outL, outR, peakL, peakR);
}

}  // namespace vantik
