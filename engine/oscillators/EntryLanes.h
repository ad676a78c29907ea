#pragma once

// Up to four render entries side by side in the lanes of one SSE2 vector (the baseline instruction
// set), each lane its own entry with its own frames and phase, linear reads only. Every lane takes
// the operations of renderEntriesScalar's entry-by-entry road in the same order, so each entry
// gives the bits it gives alone. The lanes may be entries of one list or the single entries of
// several voices' lists.

#include <xmmintrin.h>

#include "engine/oscillators/RenderList.h"

namespace vantik {

inline constexpr int kEntryLanes = 4;

// Where one lane's entry goes: its voice's chunk buffers and the peak slot of its oscillator.
struct EntryLane {
    const RenderEntry* entry = nullptr;
    float* left = nullptr;  // n samples, added to
    float* right = nullptr;
    float* peakL = nullptr;  // raised to the largest |contribution| of the entry over the span
    float* peakR = nullptr;
};

// n samples (1..kRenderMaxSpan) of lanes 0..count-1 (count 1..4). For each sample the lanes add
// into their buffers in lane order, so lanes that share buffers add as the list order would. Two
// lanes' buffers are the same or do not overlap, and a lane's left and right do not overlap. Each
// entry must be its oscillator's only entry in its list (its run of the list is itself).
void renderEntryLanes(const EntryLane* lanes, int count, int n) noexcept;

// renderEntryLanes without the adds: each sample's contributions of the lanes as one vector a
// sample (lane j in element j, lanes beyond count 0) in outL and outR[0, n); phases and peaks advance.
// With increments (n x kEntryLanes, 16-byte aligned), lane j advances by increments[s * kEntryLanes + j]
// after sample s in place of its entry's increment: a pitch that moves within the span.
void renderEntryContributions(const EntryLane* lanes, int count, int n, __m128* outL, __m128* outR,
                              const double* increments = nullptr) noexcept;

// renderEntryLanes of a whole list that fits (lane k entry k, all into left / right and the peaks
// of their oscillators) with AVX2: call only when hasAvx2(). The same bits, sixteen entries and
// eight samples at a time.
void renderEntryListAvx2(const RenderEntry* entries, int count, int n, float* left, float* right, float* peakL,
                         float* peakR) noexcept;

// True when renderEntryLanes renders this list (one lane per entry, in list order) exactly as the
// voice's list render would: linear reads, every oscillator with one entry, and no group the wide
// kernels would take when wide is true.
bool listFitsEntryLanes(const RenderEntry* entries, int count, bool hires, bool wide) noexcept;

}  // namespace vantik
