/*
 * Renders up to kStackedSpan samples of a plain noise or FM oscillator's unison copies and adds
 * them into stereo outputs while raising a running peak. stackedDetuneFactors supplies the
 * per-copy frequency factors that both tick functions take. Noise is generated once and fanned out
 * with alternating signs by mixStackedNoiseRun; FM copies each get a phase increment from base
 * times their factor and run together through fmUnisonRun, or for several voices at once through
 * fmUnisonRunVoices. Every path ends in mixStackedRun, which weights each copy by the setup's
 * per-copy pan gains and scales the sum by the level over the root of the copy count.
 */
#include "engine/oscillators/StackedOscillator.h"

#include <emmintrin.h>

#include <cmath>

#include "engine/common/Clamp.h"
#include "engine/kernels/WideKernels.h"
#include "engine/oscillators/FmUnison.h"
#include "engine/oscillators/Noise.h"
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/RunMix.h"
#include "engine/oscillators/UnisonSpread.h"
#include "engine/oscillators/VoiceOscillators.h"

namespace vantik {

void mixStackedRun(const VoiceRenderSetup& setup, int osc, float levelSmoothed, const float* const* y, int n,
                   float* left, float* right, float& peak)
{
    // The gains are gathered once per run. With 4 copies, norm is 2, so each output sample is
    // level * (sum of gain * y) / 2.
    StackedMixGains g;
    g.copies = setup.copies;
    g.level = clampSetting(levelSmoothed, 0.0f, 1.0f);
    g.norm = std::sqrt(static_cast<float>(g.copies));
    for (int j = 0; j < g.copies; ++j) {
        g.left[j] = static_cast<float>(setup.copyGainL[osc][j]);
        g.right[j] = static_cast<float>(setup.copyGainR[osc][j]);
    }
    int k = 0;
    // The AVX2 kernel covers samples [0, n - n % 8), and k resumes after them. With n = 30, the
    // kernel mixes 0..23, the SSE loop mixes 24..27 and the scalar tail mixes 28 and 29.
    if (wideKernelsEnabled()) {
        peak = mixStackedStepsAvx2(g, y, n, left, right, peak);
        k = n - n % 8;
    }
    // The mixer is built after the wide kernel, so it starts from the peak that kernel returned.
    RunMix mix(left, right, peak);
    const __m128 levelv = _mm_set1_ps(g.level);
    const __m128 normv = _mm_set1_ps(g.norm);
    for (; k + 4 <= n; k += 4) {
        __m128 sumL = _mm_setzero_ps();
        __m128 sumR = _mm_setzero_ps();
        for (int j = 0; j < g.copies; ++j) {
            const __m128 x = _mm_loadu_ps(y[j] + k);
            sumL = _mm_add_ps(sumL, _mm_mul_ps(_mm_set1_ps(g.left[j]), x));
            sumR = _mm_add_ps(sumR, _mm_mul_ps(_mm_set1_ps(g.right[j]), x));
        }
        // Each lane does level times sum and then divides by norm, the same operations in the same
        // order as the scalar tail, so a sample's value does not depend on which loop mixed it.
        mix.four(k, _mm_div_ps(_mm_mul_ps(levelv, sumL), normv), _mm_div_ps(_mm_mul_ps(levelv, sumR), normv));
    }
    // RunMix's four-wide state is joined before the one-sample calls below.
    mix.joinLanes();
    for (; k < n; ++k) {
        float sumL = 0.0f;
        float sumR = 0.0f;
        for (int j = 0; j < g.copies; ++j) {
            sumL += g.left[j] * y[j][k];
            sumR += g.right[j] * y[j][k];
        }
        mix.one(k, g.level * sumL / g.norm, g.level * sumR / g.norm);
    }
    peak = mix.peak();
}

void mixStackedNoiseRun(const VoiceRenderSetup& setup, int osc, float levelSmoothed, const float* y, int n, float* left,
                        float* right, float& peak)
{
    // The buffer is sized for kStackedSpan, so n must not exceed 32.
    float negated[kStackedSpan];
    for (int k = 0; k < n; ++k)
        negated[k] = -y[k];
    // All kUnisonCopies pointers are filled, but mixStackedRun reads only setup.copies of them.
    // With 3 copies, the runs are y, -y, y.
    const float* runs[kUnisonCopies];
    for (int j = 0; j < kUnisonCopies; ++j)
        runs[j] = j % 2 == 0 ? y : negated;
    mixStackedRun(setup, osc, levelSmoothed, runs, n, left, right, peak);
}

void stackedDetuneFactors(const Patch& patch, const VoiceRenderSetup& setup, float detune,
                          double (&factor)[kUnisonCopies])
{
    // Only the first setup.copies entries are written; the rest keep whatever the caller had.
    for (int j = 0; j < setup.copies; ++j)
        factor[j] = unisonCopyRatio(j, setup.copies, detune, patch.unison);
}

void tickStackedOscillator(const Patch& patch, int osc, OscState& state, float levelSmoothed,
                           const VoiceRenderSetup& setup, double base, const double (&factor)[kUnisonCopies], int n,
                           float* left, float* right, float& peak)
{
    // The test is written negated so that a NaN level also returns, since any comparison with NaN
    // is false.
    if (!(clampSetting(levelSmoothed, 0.0f, 1.0f) >= kOscSilentLevel))
        return;
    const OscSettings s = plainOscSettings(patch.osc[osc]);
    const int copies = setup.copies;
    float run[kUnisonCopies][kStackedSpan];
    if (s.type == OscType::Noise) {
        // Noise is drawn once into row 0, and the other copies are derived from it by sign alone.
        noiseTickRun(state, s.shape, s.position, n, run[0]);
        mixStackedNoiseRun(setup, osc, levelSmoothed, run[0], n, left, right, peak);
        return;
    }
    double f[kUnisonCopies];
    float* out[kUnisonCopies];
    for (int j = 0; j < copies; ++j) {
        // The increment comes from base times the copy's factor, the same product
        // unisonCopyFrequency forms when there are copies.
        f[j] = phaseIncrement(base * factor[j], setup.sampleRate);  // unisonCopyFrequency's product
        out[j] = run[j];
    }
    // Each out[j] points at its own row of run, so the copies' samples stay apart until the mix.
    fmUnisonRun(s, state, f, copies, n, out);
    mixStackedRun(setup, osc, levelSmoothed, out, n, left, right, peak);
}

void tickStackedFmVoices(const Patch& patch, int osc, float levelSmoothed, const VoiceRenderSetup& setup,
                         const double (&factor)[kUnisonCopies], int n, const StackedVoiceRun* voices, int count)
{
    // There is no noise branch here, and s goes to fmUnisonRunVoices whatever its type.
    if (!(clampSetting(levelSmoothed, 0.0f, 1.0f) >= kOscSilentLevel))
        return;
    const OscSettings s = plainOscSettings(patch.osc[osc]);
    const int copies = setup.copies;
    // These stack arrays are sized for kFmUnisonVoices voices, so count must not exceed it.
    float run[kFmUnisonVoices][kUnisonCopies][kStackedSpan];
    double f[kFmUnisonVoices][kUnisonCopies];
    float* out[kFmUnisonVoices][kUnisonCopies];
    OscState* states[kFmUnisonVoices];
    const double* steps[kFmUnisonVoices];
    float* const* outs[kFmUnisonVoices];
    for (int h = 0; h < count; ++h) {
        for (int j = 0; j < copies; ++j) {
            f[h][j] = phaseIncrement(voices[h].base * factor[j], setup.sampleRate);  // unisonCopyFrequency's product
            out[h][j] = run[h][j];
        }
        states[h] = voices[h].state;
        // steps[h] and outs[h] point into this voice's rows of f and out, which the batched call
        // reads per voice.
        steps[h] = f[h];
        outs[h] = out[h];
    }
    fmUnisonRunVoices(s, states, steps, outs, count, copies, n);
    // Each voice is mixed separately into its own outputs and its own peak.
    for (int h = 0; h < count; ++h)
        mixStackedRun(setup, osc, levelSmoothed, out[h], n, voices[h].left, voices[h].right, *voices[h].peak);
}

}  // namespace vantik
