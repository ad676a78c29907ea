#pragma once

// A whole render list over a span with the bits of renderEntriesScalar, for lists whose
// oscillators have several entries (unison copies): the entries' contributions are worked out four
// at a time by the entry lanes, each into a buffer of its own, and then added into the outputs and
// into each oscillator's run in list order, as the scalar render adds them.

#include "engine/oscillators/RenderList.h"

namespace vantik {

// True when renderListSequentialLanes gives renderEntriesScalar's bits for this list: linear
// reads and every oscillator's entries in one run, as the list build lays them out.
bool listFitsSequentialLanes(const RenderEntry* entries, int count, bool hires) noexcept;

// renderEntriesScalar (linear reads) of n samples (1..kRenderMaxSpan) for a list that fits. Takes
// the AVX2 form below while the wide kernels are on.
void renderListSequentialLanes(const RenderEntry* entries, int count, int n, float* outL, float* outR, float* peakL,
                               float* peakR) noexcept;

// The same with AVX2 (call only when hasAvx2()): sixteen entries' phases side by side, then each
// entry's samples eight at a time, added to the outputs and its oscillator's run as they are read.
void renderListSequentialAvx2(const RenderEntry* entries, int count, int n, float* outL, float* outR, float* peakL,
                              float* peakR) noexcept;

}  // namespace vantik
