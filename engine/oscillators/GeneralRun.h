#pragma once

// A table-reading or noise oscillator on the general road over a run of samples whose modulation
// sources are known ahead: the modulated settings sample by sample, then each unison copy's table
// reads four samples side by side (or the noise samples). Each sample gives the bits
// renderGeneralOscillator gives it.

#include "engine/common/Exp2Memo.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/oscillators/OscState.h"
#include "engine/voices/VoiceRenderSetup.h"
#include "patch/Patch.h"

namespace vantik {

// Whether oscillator osc of the patch can render as a run: noise, or a table read without phase
// distortion or hard sync (not FM).
bool generalRunPossible(const Patch& patch, int osc) noexcept;

// n samples (1..32) of oscillator osc on the general road: sample k with the sources src[k] and
// the modulated unison detune detune[k] (cents). base is the oscillator's base frequency (Hz) for
// the whole run. Writes l[k] and r[k] where renderGeneralOscillator returns true and sets
// sounds[k] to what it returns; a silent sample leaves the phases standing, as there.
// pitchExp2[k] is sample k's memo of the pitch factor, shared by the voice's oscillators: those
// that one cell modulates alike ask for the same exponent.
void renderGeneralRun(const Patch& patch, int osc, OscState& state, float levelSmoothed,
                      const float (*src)[kModSourceCount], const VoiceRenderSetup& setup, double base,
                      const float* detune, int n, Exp2Memo* pitchExp2, float* l, float* r, bool* sounds) noexcept;

}  // namespace vantik
