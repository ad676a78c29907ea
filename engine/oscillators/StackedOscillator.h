#pragma once

// A plain noise or FM oscillator with unison copies (no modulation, sync or phase distortion) over a
// span of samples: the general road's copies, detune, pan spread and normalisation, with the copies
// run ahead side by side. Each sample's contribution has the bits renderGeneralOscillator gives it.

#include "engine/oscillators/OscState.h"
#include "engine/oscillators/VoiceRenderSetup.h"
#include "patch/Patch.h"

namespace vantik {

// Samples a span holds at most.
inline constexpr int kStackedSpan = 32;

// The frequency factors of the copies (unisonCopyRatio) for the unison detune `detune` (cents);
// setup.copies of them, 2 or more.
void stackedDetuneFactors(const Patch& patch, const VoiceRenderSetup& setup, float detune,
                          double (&factor)[kUnisonCopies]);

// n samples (1..32) of oscillator `osc` at `base` Hz, its copies detuned by `factor`
// (stackedDetuneFactors), added to left / right, raising peak to its largest |left| or |right|
// contribution; setup.copies copies. Nothing when its level is silent.
void tickStackedOscillator(const Patch& patch, int osc, OscState& state, float levelSmoothed,
                           const VoiceRenderSetup& setup, double base, const double (&factor)[kUnisonCopies], int n,
                           float* left, float* right, float& peak);

// What tickStackedOscillator gives an FM oscillator in `count` voices at once (1..4: their states,
// base frequencies and outputs); their copies run side by side where they fit, two voices to a
// register.
struct StackedVoiceRun {
    OscState* state;
    double base;
    float* left;
    float* right;
    float* peak;
};
void tickStackedFmVoices(const Patch& patch, int osc, float levelSmoothed, const VoiceRenderSetup& setup,
                         const double (&factor)[kUnisonCopies], int n, const StackedVoiceRun* voices, int count);

// The mix of the copies' runs y[j][0, n) (j < setup.copies): per sample the copies' products with
// their pan gains summed in copy order, times the level over the root of the copy count. levelSmoothed
// is the smoothed level, which the caller has found audible.
void mixStackedRun(const VoiceRenderSetup& setup, int osc, float levelSmoothed, const float* const* y, int n,
                   float* left, float* right, float& peak);

// What mixStackedRun multiplies by: each copy's pan gains, the clamped level and the root of the
// copy count.
struct StackedMixGains {
    float left[kUnisonCopies];
    float right[kUnisonCopies];
    float level;
    float norm;
    int copies;
};

// mixStackedRun's four-sample steps for samples [0, n - n % 8), eight at a time (AVX2: only where
// hasAvx2() holds); returns the larger of peak and their peak.
float mixStackedStepsAvx2(const StackedMixGains& gains, const float* const* y, int n, float* left, float* right,
                          float peak) noexcept;

// mixStackedRun for noise: copy j plays the first copy's run y for even j and its negation for odd j.
void mixStackedNoiseRun(const VoiceRenderSetup& setup, int osc, float levelSmoothed, const float* y, int n, float* left,
                        float* right, float& peak);

}  // namespace vantik
