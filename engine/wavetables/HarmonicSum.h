#pragma once

namespace vantik::wt {

// Writes one cycle of sine-phase harmonics:
//   cycle[k] := Σ_h amps[h] · Im(z_h(k)),  k = 0 .. cycleLength-1,
// over h = 1 .. harmonicCount-1 in ascending order, skipping amplitudes that are
// exactly 0 (NaN is not skipped). z_h(k) is the unit phasor rotated k times by
// (cos ω + i sin ω), ω = h · 2π · 2^-11, in double; each cycle sample receives its
// terms in ascending h, starting from +0. The result is bit-for-bit that of the plain loop in
// sumHarmonicsReference, whatever instruction set the fast path uses.
void sumHarmonics(const double* amps, int harmonicCount, double* cycle, int cycleLength);

// The plain loop: one harmonic at a time, one rotation per sample.
void sumHarmonicsReference(const double* amps, int harmonicCount, double* cycle, int cycleLength);

// The fast path with the wide (AVX) instructions disabled, for tests.
void sumHarmonicsBaseline(const double* amps, int harmonicCount, double* cycle, int cycleLength);

}  // namespace vantik::wt
