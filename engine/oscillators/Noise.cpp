#include "engine/oscillators/Noise.h"

#include <emmintrin.h>

#include <cstdint>

#include "engine/common/Clamp.h"
#include "engine/common/XorShift.h"
#include "engine/oscillators/LaneSamples.h"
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

namespace {

// Four noise lanes: each lane's white values for a stretch come first, four generators
// interleaved, then the filters and the colour mix run over them in vector lanes.
struct NoiseLanes {
    static constexpr int kStretch = 32;

    std::uint64_t random[kNoiseLanes];
    __m128 brown;
    __m128 pinkPole[kPinkPoles];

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
            const int count = n - start < kStretch ? n - start : kStretch;
            whitePass(count, white);
            storeLaneSamples([&](int k) { return tick<colour>(white[k], a, b, c); }, count, out, lanes, start);
        }
    }
};

}  // namespace

void noiseTickRunLanes(OscState* const* states, int lanes, int colour, float position, int n,
                       float* const* out) noexcept
{
    // Lanes beyond `lanes` run from a seed of 1 and are never read back. The random steps stay
    // scalar (64-bit products).
    NoiseLanes v;
    alignas(16) float brownState[kNoiseLanes];
    alignas(16) float pinkState[kPinkPoles][kNoiseLanes];
    for (int j = 0; j < kNoiseLanes; ++j) {
        const bool used = j < lanes;
        v.random[j] = used ? states[j]->randomState : 1u;
        brownState[j] = used ? states[j]->brown : 0.0f;
        for (int i = 0; i < kPinkPoles; ++i)
            pinkState[i][j] = used ? states[j]->pink[i] : 0.0f;
    }
    v.brown = _mm_load_ps(brownState);
    for (int i = 0; i < kPinkPoles; ++i)
        v.pinkPole[i] = _mm_load_ps(pinkState[i]);

    const float t = clampSetting(position, 0.0f, 1.0f);
    if (colour == NoiseColour::Pink)
        v.run<NoiseColour::Pink>(lanes, n, out, _mm_set1_ps(0.45f + 0.55f * t), _mm_set1_ps(0.25f * t),
                                 _mm_setzero_ps());
    else if (colour == NoiseColour::Brown)
        v.run<NoiseColour::Brown>(lanes, n, out, _mm_set1_ps(1.0f - 0.55f * t), _mm_set1_ps(t), _mm_setzero_ps());
    else
        v.run<NoiseColour::White>(lanes, n, out, _mm_set1_ps(0.4f + 0.6f * t), _mm_set1_ps(0.8f),
                                  _mm_set1_ps(1.0f - t));

    _mm_store_ps(brownState, v.brown);
    for (int i = 0; i < kPinkPoles; ++i)
        _mm_store_ps(pinkState[i], v.pinkPole[i]);
    for (int j = 0; j < lanes; ++j) {
        states[j]->randomState = v.random[j];
        states[j]->brown = brownState[j];
        for (int i = 0; i < kPinkPoles; ++i)
            states[j]->pink[i] = pinkState[i][j];
    }
}

}  // namespace vantik
