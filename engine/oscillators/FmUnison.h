#pragma once

// The unison copies of one FM oscillator of one voice, run ahead. Copy 0 ticks the oscillator's
// state; copy j from 1 on ticks the same state from its own unison phase j, with the modulator phase
// and the grit feedback that copy 0 left in the sample, and leaves them as copy 0 left them.

#include "engine/oscillators/OscState.h"
#include "patch/Patch.h"

namespace vantik {

// n samples of `copies` (1..8) copies at increments f[0, copies) (cycles per sample, already
// limited) into out[j][0, n): lane j gives the bits of the copy-by-copy tick above, sample by
// sample. Advances the state's phase, modulator phase and grit feedback as copy 0 does and unison
// phase j as copy j does.
void fmUnisonRun(const OscSettings& settings, OscState& state, const double* f, int copies, int n,
                 float* const* out) noexcept;

// fmUnisonRun for the same oscillator in up to kFmUnisonVoices voices (states[v], f[v], out[v]):
// with at most two copies, two voices side by side in one register where the processor has the
// wide kernels, and four in two registers whose chains run side by side.
inline constexpr int kFmUnisonVoices = 4;
void fmUnisonRunVoices(const OscSettings& settings, OscState* const* states, const double* const* f,
                       float* const* const* out, int voices, int copies, int n) noexcept;

// The same one copy and one sample at a time: the plain form the lanes above are held to.
void fmUnisonRunEach(const OscSettings& settings, OscState& state, const double* f, int copies, int n,
                     float* const* out) noexcept;

inline constexpr int kFmMovingSamples = 32;

// A run of the copies whose carrier increments and index move from sample to sample.
struct FmMovingRun {
    int copies = 1;  // 1..8
    int count = 0;   // samples, 0..kFmMovingSamples
    float index[kFmMovingSamples];
    double step[kUnisonCopies][kFmMovingSamples];  // copy j's increment at each sample (limited)
};

// The run's samples into y[j][0, count): sample q gives the bits of fmUnisonRunEach over one
// sample with the index index[q] and the increments step[j][q]. Grit, and states or increments
// outside the FM lanes' ranges, take that road itself.
void fmMovingRun(const OscSettings& settings, OscState& state, const FmMovingRun& run,
                 float (*y)[kFmMovingSamples]) noexcept;

}  // namespace vantik
