#pragma once

// What the two forms of the noise lanes (four lanes to a register, and eight under AVX2) start
// from and leave, and the filters' constants that both share with the one-lane tick.

#include <cstdint>

#include "engine/oscillators/Noise.h"

namespace vantik {

inline constexpr float kPinkCoefficients[kPinkPoles] = {0.0021f, 0.011f, 0.04f, 0.11f, 0.26f, 0.52f};
inline constexpr float kPinkGain = 0.36f;
inline constexpr float kBrownLeak = 0.9965f;
inline constexpr float kBrownInput = 0.028f;
inline constexpr float kBrownGain = 5.2f;

// Lane j's random state and filters; lanes beyond the used ones run from a seed of 1 and are
// never read back. The colour's factors a, b, c: a x first + b x second (x c for white), in the
// scalar formula's order of products.
struct NoiseLaneStart {
    std::uint64_t random[kNoiseWideLanes];
    alignas(32) float brown[kNoiseWideLanes];
    alignas(32) float pink[kPinkPoles][kNoiseWideLanes];
    float a, b, c;
    int colour;  // a NoiseColour; any other value plays white
};

// n samples of up to eight lanes into out[j][0, n) for j < lanes, the states left in `lanes`
// (AVX2: only where hasAvx2() holds).
void noiseLanesAvx2(NoiseLaneStart& lanes, int used, int n, float* const* out) noexcept;

}  // namespace vantik
