#include "engine/oscillators/Noise.h"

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

}  // namespace vantik
