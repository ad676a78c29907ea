/*
 * Generates coloured noise in three forms that share one set of formulas. noiseTick makes one
 * sample from an OscState. noiseTickRun makes n samples with the random, brown and pink states
 * held in locals and written back at the end. noiseTickRunLanes runs several oscillators' states
 * side by side. Each sample draws one bipolar white value, feeds it to the leaky brown integrator
 * and to every pink pole, mixes the colour's terms by the clamped position and limits the result.
 * The lane form packs the states into a NoiseLaneStart, runs either the AVX2 form or the four-lane
 * NoiseLanes, and copies the states back for the used lanes only.
 */
#include "engine/oscillators/Noise.h"

#include <emmintrin.h>

#include <cstdint>

#include "engine/common/Clamp.h"
#include "engine/common/XorShift.h"
#include "engine/kernels/WideKernels.h"
#include "engine/oscillators/LaneSamples.h"
#include "engine/oscillators/NoiseLanes.h"
#include "patch/Patch.h"

namespace vantik {

namespace {

float limitNoise(float out) noexcept
{
    // Comparisons rather than min/max: a NaN fails both tests and passes through unchanged, which
    // the vector limit in NoiseLanes::tick matches.
    return out < -kNoiseOutputLimit ? -kNoiseOutputLimit : (out > kNoiseOutputLimit ? kNoiseOutputLimit : out);
}

}  // namespace

float noiseTick(OscState& state, int colour, float position) noexcept
{
    // One white value per sample, so randomState advances once per call; the brown and pink
    // filters all take this same w.
    const float w = xorshiftBipolar(state.randomState);
    // Leaky integrator: each sample keeps 0.9965 of the previous value and adds 0.028 of the new
    // white value.
    state.brown = kBrownLeak * state.brown + kBrownInput * w;

    float sum = 0.0f;
    for (int i = 0; i < kPinkPoles; ++i) {
        // One-pole low-pass: each pole moves toward w by its coefficient, so the 0.52 pole covers
        // 52% of the gap per sample and the 0.0021 pole barely moves.
        state.pink[i] += kPinkCoefficients[i] * (w - state.pink[i]);
        sum += state.pink[i];
    }
    const float pink = kPinkGain * sum;

    // With t = 0 pink plays at 0.45 alone; with t = 1 it plays at 1.0 plus 0.25 of the white
    // value.
    const float t = clampSetting(position, 0.0f, 1.0f);
    float out;
    // Any colour other than Pink and Brown takes the white mix: t = 0 gives 0.4 w + 0.8 pink, and
    // t = 1 gives w alone.
    if (colour == NoiseColour::Pink)
        out = pink * (0.45f + 0.55f * t) + 0.25f * t * w;
    else if (colour == NoiseColour::Brown)
        out = kBrownGain * state.brown * (1.0f - 0.55f * t) + pink * t;
    else
        out = w * (0.4f + 0.6f * t) + 0.8f * pink * (1.0f - t);

    return limitNoise(out);
}

void noiseTickRun(OscState& state, int colour, float position, int n, float* out) noexcept
{
    // The loop works on local copies, and the state is written back after the last sample, so it
    // ends where n noiseTick calls would leave it; with n <= 0 the state is written back
    // unchanged.
    std::uint64_t random = state.randomState;
    float brown = state.brown;
    float pinkState[kPinkPoles];
    for (int i = 0; i < kPinkPoles; ++i)
        pinkState[i] = state.pink[i];
    const float t = clampSetting(position, 0.0f, 1.0f);

    // The same steps in the same order as noiseTick, so each sample matches it.
    for (int k = 0; k < n; ++k) {
        const float w = xorshiftBipolar(random);
        brown = kBrownLeak * brown + kBrownInput * w;
        float sum = 0.0f;
        for (int i = 0; i < kPinkPoles; ++i) {
            pinkState[i] += kPinkCoefficients[i] * (w - pinkState[i]);
            sum += pinkState[i];
        }
        const float pink = kPinkGain * sum;
        float y;
        if (colour == NoiseColour::Pink)
            y = pink * (0.45f + 0.55f * t) + 0.25f * t * w;
        else if (colour == NoiseColour::Brown)
            y = kBrownGain * brown * (1.0f - 0.55f * t) + pink * t;
        else
            y = w * (0.4f + 0.6f * t) + 0.8f * pink * (1.0f - t);
        out[k] = limitNoise(y);
    }

    state.randomState = random;
    state.brown = brown;
    for (int i = 0; i < kPinkPoles; ++i)
        state.pink[i] = pinkState[i];
}

namespace {

// Four noise lanes: each lane's white values for a stretch come first, four generators
// interleaved, then the filters and the colour mix run over them in vector lanes.
struct NoiseLanes {
    // White values for at most 32 samples are drawn into a stack buffer before any filtering; run
    // splits n into stretches of this size.
    static constexpr int kStretch = 32;

    std::uint64_t random[kNoiseLanes];
    __m128 brown;
    __m128 pinkPole[kPinkPoles];

    // For each sample, each lane draws one value from its own generator, so lane j's white
    // sequence is the one noiseTick would draw from that state.
    void whitePass(int count, __m128* white) noexcept
    {
        for (int k = 0; k < count; ++k) {
            alignas(16) float w[kNoiseLanes];
            for (int j = 0; j < kNoiseLanes; ++j)
                w[j] = xorshiftBipolar(random[j]);
            white[k] = _mm_load_ps(w);
        }
    }

    // One sample of every lane from its white value w, with the scalar formulas per lane.
    template <int colour>
    __m128 tick(__m128 w, __m128 a, __m128 b, __m128 c) noexcept
    {
        brown = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(kBrownLeak), brown), _mm_mul_ps(_mm_set1_ps(kBrownInput), w));
        __m128 sum = _mm_setzero_ps();
        for (int i = 0; i < kPinkPoles; ++i) {
            pinkPole[i] =
                _mm_add_ps(pinkPole[i], _mm_mul_ps(_mm_set1_ps(kPinkCoefficients[i]), _mm_sub_ps(w, pinkPole[i])));
            sum = _mm_add_ps(sum, pinkPole[i]);
        }
        const __m128 pink = _mm_mul_ps(_mm_set1_ps(kPinkGain), sum);
        __m128 y;
        // colour is a template parameter, so this choice is fixed per instantiation.
        if (colour == NoiseColour::Pink)
            y = _mm_add_ps(_mm_mul_ps(pink, a), _mm_mul_ps(b, w));
        else if (colour == NoiseColour::Brown)
            y = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(kBrownGain), brown), a), _mm_mul_ps(pink, b));
        else
            y = _mm_add_ps(_mm_mul_ps(w, a), _mm_mul_ps(_mm_mul_ps(b, pink), c));
        // The limit as limitNoise: the operand order keeps a NaN as it is.
        return _mm_max_ps(_mm_set1_ps(-kNoiseOutputLimit), _mm_min_ps(_mm_set1_ps(kNoiseOutputLimit), y));
    }

    // a, b, c: the colour's factors, a x first + b x second (x c for white), in the scalar
    // formula's order of products.
    template <int colour>
    void run(int lanes, int n, float* const* out, __m128 a, __m128 b, __m128 c) noexcept
    {
        __m128 white[kStretch];
        for (int start = 0; start < n; start += kStretch) {
            // For example, n = 70 runs stretches of 32, 32 and 6 samples.
            const int count = n - start < kStretch ? n - start : kStretch;
            whitePass(count, white);
            // storeLaneSamples asks for samples in order k = 0, 1, ..., which tick needs because
            // each call advances the filter states.
            storeLaneSamples([&](int k) { return tick<colour>(white[k], a, b, c); }, count, out, lanes, start);
        }
    }
};

}  // namespace

void noiseTickRunLanes(OscState* const* states, int lanes, int colour, float position, int n,
                       float* const* out) noexcept
{
    // The random steps stay scalar in the four-lane form (64-bit products).
    NoiseLaneStart start;
    // All eight wide lanes are filled; unused lanes get seed 1 and zeroed filters, so no state
    // beyond `lanes` is read.
    for (int j = 0; j < kNoiseWideLanes; ++j) {
        const bool used = j < lanes;
        start.random[j] = used ? states[j]->randomState : 1u;
        start.brown[j] = used ? states[j]->brown : 0.0f;
        for (int i = 0; i < kPinkPoles; ++i)
            start.pink[i][j] = used ? states[j]->pink[i] : 0.0f;
    }
    // For example, Pink at t = 0.5 gives a = 0.725 and b = 0.125.
    const float t = clampSetting(position, 0.0f, 1.0f);
    start.colour = colour;
    // c is only multiplied in by the white mix; the other colours leave it at 0.
    start.c = 0.0f;
    if (colour == NoiseColour::Pink) {
        start.a = 0.45f + 0.55f * t;
        start.b = 0.25f * t;
    } else if (colour == NoiseColour::Brown) {
        start.a = 1.0f - 0.55f * t;
        start.b = t;
    } else {
        start.a = 0.4f + 0.6f * t;
        start.b = 0.8f;
        start.c = 1.0f - t;
    }

    // More than four lanes can only run in the eight-lane AVX2 form.
    if (lanes > kNoiseLanes || wideKernelsEnabled()) {
        noiseLanesAvx2(start, lanes, n, out);
    } else {
        NoiseLanes v;
        // Only the first four lanes of start are loaded; the alignas(32) arrays satisfy
        // _mm_load_ps's alignment.
        for (int j = 0; j < kNoiseLanes; ++j)
            v.random[j] = start.random[j];
        v.brown = _mm_load_ps(start.brown);
        for (int i = 0; i < kPinkPoles; ++i)
            v.pinkPole[i] = _mm_load_ps(start.pink[i]);
        const __m128 a = _mm_set1_ps(start.a);
        const __m128 b = _mm_set1_ps(start.b);
        const __m128 c = _mm_set1_ps(start.c);
        if (colour == NoiseColour::Pink)
            v.run<NoiseColour::Pink>(lanes, n, out, a, b, c);
        else if (colour == NoiseColour::Brown)
            v.run<NoiseColour::Brown>(lanes, n, out, a, b, c);
        else
            v.run<NoiseColour::White>(lanes, n, out, a, b, c);
        // The results go back into start, so the write-back below serves both forms.
        for (int j = 0; j < kNoiseLanes; ++j)
            start.random[j] = v.random[j];
        _mm_store_ps(start.brown, v.brown);
        for (int i = 0; i < kPinkPoles; ++i)
            _mm_store_ps(start.pink[i], v.pinkPole[i]);
    }

    // Only the used lanes reach the caller's states.
    for (int j = 0; j < lanes; ++j) {
        states[j]->randomState = start.random[j];
        states[j]->brown = start.brown[j];
        for (int i = 0; i < kPinkPoles; ++i)
            states[j]->pink[i] = start.pink[i][j];
    }
}

}  // namespace vantik
