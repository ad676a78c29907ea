#pragma once

#include "engine/wavetables/Bank.h"

namespace vantik::wt {

// The generator of wavetable shape `shape` (0..25, = bank slot). Spectral: it
// writes the sine-phase amplitude of harmonic h into buffer[h], 1 <= h < length.
Generator wavetableGenerator(int shape) noexcept;

// The generator of analog shape `shape` (0..6, bank slot 26 + shape). Shapes 4
// (supersaw) and 5 (half sine) are time-domain: they write one cycle of samples.
Generator analogGenerator(int shape) noexcept;

}  // namespace vantik::wt
