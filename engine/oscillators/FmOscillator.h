#pragma once

// Two-operator phase modulation: a modulator at ratio x the oscillator frequency bends the phase
// of a sine carrier by index radians. With grit on, a coarse 256-point sine with self-feedback
// on the modulator gives a rougher tone.

#include "engine/common/Clamp.h"
#include "engine/oscillators/OscState.h"
#include "patch/Patch.h"

namespace vantik {

inline constexpr float kFmMinRatio = 0.125f;
inline constexpr float kFmMaxRatio = 32.0f;

// The modulator ratio a tick runs at: the setting limited to kFmMinRatio..kFmMaxRatio, NaN the least.
inline double fmRatio(const OscSettings& settings) noexcept
{
    return settings.ratio > kFmMaxRatio ? kFmMaxRatio : atLeast(settings.ratio, kFmMinRatio);
}

// One FM sample at phase increment f (cycles per sample, already limited); advances the carrier
// phase, the modulator phase and, with grit, the feedback. The output is not clamped.
float fmTick(const OscSettings& settings, OscState& state, double f) noexcept;

// n consecutive fmTick samples at one increment into out[0, n): the same values, with the
// settings read once and the phases kept in registers.
void fmTickRun(const OscSettings& settings, OscState& state, double f, int n, float* out) noexcept;

inline constexpr int kFmLanes = 4;
inline constexpr int kFmWideLanes = 8;  // the lanes of the AVX2 form

// fmTickRun for up to kFmLanes oscillators of one setting side by side (the same oscillator in
// several voices), each with its own state, increment and output: lane j gives the bits
// fmTickRun gives it alone. Without grit only; with grit each lane runs fmTickRun. While
// wideKernelsEnabled() the lanes take the AVX2 form, up to kFmWideLanes of them.
void fmTickRunLanes(const OscSettings& settings, OscState* const* states, const double* f, int lanes, int n,
                    float* const* out) noexcept;

// What the lanes of fmTickRunLanes start from and leave, once the settings and states are
// checked to lie in the lanes' ranges: carrier phases in [0, 1], steps in [0, 0.5], modulator
// phases in [0, 1], the index at most 2^20. Unused lanes at phase 0.5 with no step.
struct FmPlainLanes {
    alignas(32) double carrier[kFmWideLanes];
    alignas(32) double modulator[kFmWideLanes];
    alignas(32) double step[kFmWideLanes];
    alignas(32) double modulatorStep[kFmWideLanes];
    double depth;        // the FM index
    bool wideModulator;  // some modulator step is above half a cycle
};

// n samples of the lanes into out[j][0, n) for j < count (up to kFmLanes, or kFmWideLanes for the
// AVX2 form, only where hasAvx2() holds); the phases are left in `lanes`.
void fmPlainLanesSse2(FmPlainLanes& lanes, int count, int n, float* const* out) noexcept;
void fmPlainLanesAvx2(FmPlainLanes& lanes, int count, int n, float* const* out) noexcept;

}  // namespace vantik
