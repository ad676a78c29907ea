#pragma once

// The oscillators that do not go through render lists: plain noise and FM ticked directly, and
// the general road (modulation from the matrix, unison copies with detune and pan spread, table
// reads or ticks per copy).

#include "engine/oscillators/CopyReadMemo.h"
#include "engine/oscillators/OscState.h"
#include "engine/oscillators/VoiceRenderSetup.h"
#include "patch/Patch.h"

namespace vantik {

// Below this level an oscillator is skipped for the sample and its phases stand still.
constexpr float kOscSilentLevel = 0.00005f;

// The settings an oscillator renders with when nothing modulates it: position clamped to 0..1
// and FM index to 0..12, as the modulated road clamps them.
OscSettings plainOscSettings(const OscSettings& osc);

// One sample of oscillator `osc` on the general road into l / r (its contribution after level,
// pan and unison normalisation). base is the oscillator's base frequency in Hz; detune the
// modulated unison detune in cents; setup is the call's, made from patch (it keeps the copies' detune
// ratios). Returns false when the oscillator is silent this sample. memo, when given, is the
// voice's for this oscillator (readTableCopies); it changes no bit of the result.
bool renderGeneralOscillator(const Patch& patch, int osc, OscState& state, float levelSmoothed, const float* sources,
                             const VoiceRenderSetup& setup, double base, float detune, float& l, float& r,
                             CopyReadMemo* memo = nullptr);

// n samples of a plain noise or FM oscillator (one copy, no modulation) added to left / right,
// raising peak to its largest |left| or |right| contribution. Nothing when its level is silent.
void tickPlainOscillator(const OscSettings& osc, OscState& state, float levelSmoothed, float panL, float panR,
                         double base, const VoiceRenderSetup& setup, int n, float* left, float* right, float& peak);

// tickPlainOscillator's mix of a run y[0, n) (n up to 32) the oscillator has already rendered; level is
// the smoothed level, which the caller has found audible.
void mixPlainRun(float levelSmoothed, float panL, float panR, const float* y, int n, float* left, float* right,
                 float& peak);

}  // namespace vantik
