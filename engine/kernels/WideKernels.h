#pragma once

// Wide render of a voice's render list: unison stacks and oscillators that share a table are read
// eight (linear) or four (cubic) entries at a time with AVX2. Every lane computes what
// renderEntryScalar computes. On a processor without AVX2 both entry points fall back to the
// scalar list render, so they are safe to call anywhere; the voice render still asks
// wideKernelsEnabled() first, which also honours the switch below.

#include "engine/oscillators/RenderList.h"

namespace vantik {

// n samples of a list (count entries). Adds into outL / outR [0, n); raises peakL / peakR (32 each)
// to the largest absolute per-sample sum of each oscillator's entries over the chunk. Each group's
// lanes are summed from 0 in lane order before they reach the buffers, so the buffers may differ
// from the scalar render in the last bits; the peaks and the phases do not.
void renderEntriesWide(const RenderEntry* entries, int count, int n, bool cubic, float* outL, float* outR, float* peakL,
                       float* peakR);

// One sample of a list: adds into outL / outR and into the per-oscillator sums sumL / sumR (32 each)
// one entry at a time in list order, exactly as the scalar loop does.
void renderEntriesWideSample(const RenderEntry* entries, int count, bool cubic, float& outL, float& outR, float* sumL,
                             float* sumR);

// The one-sample group kernels behind renderEntriesWideSample (AVX2: only when hasAvx2()).
void renderGroup8LinearSample(const RenderEntry* group, float& outL, float& outR, float* sumL, float* sumR);
void renderGroup4LinearSample(const RenderEntry* group, float& outL, float& outR, float* sumL, float* sumR);
void renderGroup4CubicSample(const RenderEntry* group, float& outL, float& outR, float* sumL, float* sumR);

// True when the voice render should use the entry points above: the processor has AVX2 and the
// wide kernels are switched on. They start switched off when the environment variable
// VANTIK_FORCE_SCALAR is "1" (read on the first call), so a whole test run can take the scalar road.
bool wideKernelsEnabled();

// Switches the wide kernels on or off for the whole process (tests and benchmarks compare both
// roads in one run). Switching on has no effect on a processor without AVX2.
void setWideKernelsEnabled(bool enabled);

}  // namespace vantik
