#include "engine/oscillators/Noise.h"

#include <emmintrin.h>

#include <cstdint>

#include "engine/common/Clamp.h"
#include "engine/common/XorShift.h"
#include "patch/Patch.h"

namespace vantik {

namespace {

constexpr float kPinkCoefficients[kPinkPoles] = {0.0021f, 0.011f, 0.04f, 0.11f, 0.26f, 0.52f};
constexpr float kPinkGain = 0.36f;
constexpr float kBrownLeak = 0.9965f;
constexpr float kBrownInput = 0.028f;
constexpr float kBrownGain = 5.2f;

float limitNoise(float out) noexcept
{
    return out < -kNoiseOutputLimit ? -kNoiseOutputLimit : (out > kNoiseOutputLimit ? kNoiseOutputLimit : out);
}

}  // namespace

float noiseTick(OscState& state, int colour, float position) noexcept
{
    const float w = xorshiftBipolar(state.randomState);
    state.brown = kBrownLeak * state.brown + kBrownInput * w;

    float sum = 0.0f;
    for (int i = 0; i < kPinkPoles; ++i) {
        state.pink[i] += kPinkCoefficients[i] * (w - state.pink[i]);
        sum += state.pink[i];
    }
    const float pink = kPinkGain * sum;

    const float t = clampSetting(position, 0.0f, 1.0f);
    float out;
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
    std::uint64_t random = state.randomState;
    float brown = state.brown;
    float pinkState[kPinkPoles];
    for (int i = 0; i < kPinkPoles; ++i)
        pinkState[i] = state.pink[i];
    const float t = clampSetting(position, 0.0f, 1.0f);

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

void noiseTickRunLanes(OscState* const* states, int lanes, int colour, float position, int n,
                       float* const* out) noexcept
{
    // Lanes beyond `lanes` run from a seed of 1 and are never read back. The random steps stay
    // scalar (64-bit products); the filters and the colour mix are the scalar formulas per lane.
    std::uint64_t random[kNoiseLanes];
    alignas(16) float brownState[kNoiseLanes];
    alignas(16) float pinkState[kPinkPoles][kNoiseLanes];
    for (int j = 0; j < kNoiseLanes; ++j) {
        const bool used = j < lanes;
        random[j] = used ? states[j]->randomState : 1u;
        brownState[j] = used ? states[j]->brown : 0.0f;
        for (int i = 0; i < kPinkPoles; ++i)
            pinkState[i][j] = used ? states[j]->pink[i] : 0.0f;
    }
    __m128 brown = _mm_load_ps(brownState);
    __m128 pinkPole[kPinkPoles];
    for (int i = 0; i < kPinkPoles; ++i)
        pinkPole[i] = _mm_load_ps(pinkState[i]);

    const float t = clampSetting(position, 0.0f, 1.0f);
    const __m128 leak = _mm_set1_ps(kBrownLeak);
    const __m128 input = _mm_set1_ps(kBrownInput);
    const __m128 pinkGain = _mm_set1_ps(kPinkGain);
    const __m128 high = _mm_set1_ps(kNoiseOutputLimit);
    const __m128 low = _mm_set1_ps(-kNoiseOutputLimit);
    const __m128 brownGain = _mm_set1_ps(kBrownGain);
    // Each colour as a * first + b * second, with the scalar formula's products in its order.
    const __m128 pinkA = _mm_set1_ps(0.45f + 0.55f * t);
    const __m128 pinkB = _mm_set1_ps(0.25f * t);
    const __m128 brownA = _mm_set1_ps(1.0f - 0.55f * t);
    const __m128 brownB = _mm_set1_ps(t);
    const __m128 whiteA = _mm_set1_ps(0.4f + 0.6f * t);
    const __m128 whiteB = _mm_set1_ps(0.8f);
    const __m128 whiteC = _mm_set1_ps(1.0f - t);

    for (int k = 0; k < n; ++k) {
        alignas(16) float white[kNoiseLanes];
        for (int j = 0; j < kNoiseLanes; ++j)
            white[j] = xorshiftBipolar(random[j]);
        const __m128 w = _mm_load_ps(white);
        brown = _mm_add_ps(_mm_mul_ps(leak, brown), _mm_mul_ps(input, w));
        __m128 sum = _mm_setzero_ps();
        for (int i = 0; i < kPinkPoles; ++i) {
            const __m128 c = _mm_set1_ps(kPinkCoefficients[i]);
            pinkPole[i] = _mm_add_ps(pinkPole[i], _mm_mul_ps(c, _mm_sub_ps(w, pinkPole[i])));
            sum = _mm_add_ps(sum, pinkPole[i]);
        }
        const __m128 pink = _mm_mul_ps(pinkGain, sum);
        __m128 y;
        if (colour == NoiseColour::Pink)
            y = _mm_add_ps(_mm_mul_ps(pink, pinkA), _mm_mul_ps(pinkB, w));
        else if (colour == NoiseColour::Brown)
            y = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(brownGain, brown), brownA), _mm_mul_ps(pink, brownB));
        else
            y = _mm_add_ps(_mm_mul_ps(w, whiteA), _mm_mul_ps(_mm_mul_ps(whiteB, pink), whiteC));
        // The limit as limitNoise: the operand order keeps a NaN as it is.
        y = _mm_max_ps(low, _mm_min_ps(high, y));
        alignas(16) float value[kNoiseLanes];
        _mm_store_ps(value, y);
        for (int j = 0; j < lanes; ++j)
            out[j][k] = value[j];
    }

    _mm_store_ps(brownState, brown);
    for (int i = 0; i < kPinkPoles; ++i)
        _mm_store_ps(pinkState[i], pinkPole[i]);
    for (int j = 0; j < lanes; ++j) {
        states[j]->randomState = random[j];
        states[j]->brown = brownState[j];
        for (int i = 0; i < kPinkPoles; ++i)
            states[j]->pink[i] = pinkState[i][j];
    }
}

}  // namespace vantik
