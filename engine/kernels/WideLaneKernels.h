#pragma once

// The vector kernels behind renderEntriesWide and renderEntriesWideSample. Each renders one group
// (entries sharing frames and crossfade, see RenderGroups.h) for n samples: it reads every phase
// once, steps it in registers exactly as renderEntryScalar does per sample, and writes it back
// once at the end. Each entry's left and right contributions go to laneL / laneR, sample-major:
// sample s of lane k at [s * lanes + k]; the buffers need no alignment.
//
// AVX2 code: call only when hasAvx2() is true.

#include <algorithm>
#include <cstdint>

#include "engine/oscillators/RenderList.h"

namespace vantik {

constexpr int kWideChunk = 32;  // samples of one chunk, the size of the per-chunk scratch

// Linear reads, bit-identical to renderEntryScalar lane by lane.
void renderGroup8Linear(const RenderEntry* group, int n, float* laneL, float* laneR);
void renderGroup4Linear(const RenderEntry* group, int n, float* laneL, float* laneR);

// Catmull-Rom reads: the same polynomial grouped for the vector units, so a lane may differ from
// renderEntryScalar in the last bits.
void renderGroup4Cubic(const RenderEntry* group, int n, float* laneL, float* laneR);

// Per-oscillator, per-sample sums of one chunk. Rows are cleared when an oscillator first
// contributes; `touched` marks those rows.
struct OscChunkSums {
    alignas(32) float left[kRenderOscillators][kWideChunk];
    alignas(32) float right[kRenderOscillators][kWideChunk];
    uint32_t touched = 0;

    // Makes oscillator o's rows ready for adding: cleared on its first contribution.
    void claim(int o)
    {
        const uint32_t bit = 1u << o;
        if ((touched & bit) != 0)
            return;
        std::fill(left[o], left[o] + kWideChunk, 0.0f);
        std::fill(right[o], right[o] + kWideChunk, 0.0f);
        touched |= bit;
    }
};

// The row of an entry's oscillator; indices outside 0..31 fold into range instead of writing
// past the sums.
inline int oscRow(const RenderEntry& entry)
{
    return static_cast<int>(static_cast<uint32_t>(entry.oscillator) & (kRenderOscillators - 1));
}

// Adds one rendered group (lanes 4 or 8, n <= kWideChunk samples) to the chunk: for each sample
// the lanes are summed in lane order starting from 0 and that sum is added to outL / outR; each
// lane is also added to its oscillator's row, in lane order.
void addGroupLanes(const float* laneL, const float* laneR, int lanes, int n, const RenderEntry* group, float* outL,
                   float* outR, OscChunkSums& sums);

// Raises peakL / peakR of every touched oscillator to the largest absolute sum of its rows over
// the n samples.
void raiseOscPeaks(const OscChunkSums& sums, int n, float* peakL, float* peakR);

}  // namespace vantik
