#pragma once

// An oscillator on the general road over a run of samples whose modulation sources are known
// ahead: the modulated settings sample by sample, then each unison copy's table reads four
// samples side by side (their phases hard-synced or distorted first, where the settings say so),
// the noise samples, or the FM copies' ticks with their phase chains first and the reads of every
// copy and sample side by side. Each sample gives the bits
// renderGeneralOscillator gives it.

#include "engine/modulation/ModMatrix.h"
#include "engine/oscillators/OscState.h"
#include "engine/oscillators/PitchFactorMemo.h"
#include "engine/oscillators/VoiceRenderSetup.h"
#include "patch/Patch.h"

namespace vantik {

// n samples (1..32) of oscillator osc on the general road: sample k with the sources src[k] and
// the modulated unison detune detune[k] (cents). base is the oscillator's base frequency (Hz) for
// the whole run, or with baseAt (n entries) baseAt[k] for sample k, while the pitch moves. Writes l[k] and r[k] where renderGeneralOscillator returns true and sets
// sounds[k] to what it returns; a silent sample leaves the phases standing, as there.
// pitch is the memo of the chunk's pitch factors, shared by every voice and oscillator run ahead.
void renderGeneralRun(const Patch& patch, int osc, OscState& state, float levelSmoothed,
                      const float (*src)[kModSourceCount], const VoiceRenderSetup& setup, double base,
                      const float* detune, int n, PitchFactorMemo& pitch, float* l, float* r, bool* sounds,
                      const double* baseAt = nullptr) noexcept;

}  // namespace vantik
