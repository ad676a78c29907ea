#pragma once

// Coloured noise from the oscillator's xorshift64* state: white, pink (six one-pole low-passes
// summed) and brown (a leaky integrator). The position setting tilts each colour toward its
// neighbours. The noise filter states are never reset by a voice start.

#include "engine/oscillators/OscState.h"

namespace vantik {

inline constexpr float kNoiseOutputLimit = 1.3f;

// One noise sample of colour (a NoiseColour; any other value plays white) at position (clamped
// to 0..1); advances the random state and the noise filters.
float noiseTick(OscState& state, int colour, float position) noexcept;

// n consecutive noiseTick samples into out[0, n): the same values, with the colour and position
// read once and the filter states kept in registers.
void noiseTickRun(OscState& state, int colour, float position, int n, float* out) noexcept;

inline constexpr int kNoiseLanes = 4;
inline constexpr int kNoiseWideLanes = 8;  // the lanes of the AVX2 form

// noiseTickRun for up to kNoiseLanes oscillators of one setting side by side (the same oscillator
// in several voices), each with its own state and output: lane j gives the bits noiseTickRun
// gives it alone. While wideKernelsEnabled() the lanes take the AVX2 form, up to kNoiseWideLanes
// of them.
void noiseTickRunLanes(OscState* const* states, int lanes, int colour, float position, int n,
                       float* const* out) noexcept;

}  // namespace vantik
