#pragma once

// A whole render list over a span with the bits of renderEntriesScalar, for lists whose
// oscillators have several entries (unison copies): the entries' contributions are worked out four
// at a time by the entry lanes, each into a buffer of its own, and then added into the outputs and
// into each oscillator's run in list order, as the scalar render adds them.

#include "engine/oscillators/OscState.h"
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

// How a list's increments move over a span while the pitch moves: after sample s, copy j of
// oscillator o advances by pitchRatio[o] x frequency[s] (times copyRatio[s][j] with copies) over
// the sample rate, the increment retuneRenderList gives it for that sample's voice frequency and
// detune.
struct MovingTuning {
    const double* pitchRatio = nullptr;                  // [32]
    const float* frequency = nullptr;                    // fv of each sample
    const double (*copyRatio)[kUnisonCopies] = nullptr;  // each sample's unison ratios; null with one copy
    double sampleRate = 48000.0;
};

// renderListSequentialLanes of a list whose frames stay while its increments move as tuning says
// (the entries' own increments are not read); the phases end where the sample-by-sample render of
// the retuned list leaves them.
void renderListSequentialMoving(const RenderEntry* entries, int count, int n, const MovingTuning& tuning, float* outL,
                                float* outR, float* peakL, float* peakR) noexcept;

// The same with AVX2 (call only when hasAvx2()).
void renderListSequentialMovingAvx2(const RenderEntry* entries, int count, int n, const MovingTuning& tuning,
                                    float* outL, float* outR, float* peakL, float* peakR) noexcept;

}  // namespace vantik
