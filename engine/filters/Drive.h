#pragma once

// The saturating drive in front of the filters: a gain of 1..8 into a rational soft clipper,
// normalised so that the clipper's own limit comes out at exactly +-1. Inline: it runs per sample
// and channel at the oversampled rate.

#include <emmintrin.h>

namespace vantik {

inline constexpr float kDriveThreshold = 0.001f;  // at or below this the input passes untouched
inline constexpr float kDriveMaxGain = 8.0f;      // at drive 1
inline constexpr float kDriveLimit = 3.1f;        // the scaled input is clamped here
inline constexpr float kDriveMinNormaliser = 0.2f;

// u (u^2 + 27) / (9 u^2 + 27): odd, slope 1 at 0, rising to 1.01 ... at the limit.
inline float driveShape(float u) noexcept
{
    const float u2 = u * u;
    return u * (u2 + 27.0f) / (9.0f * u2 + 27.0f);
}

// Clamps a scaled sample to +-kDriveLimit; a NaN stays NaN.
inline float limitDriven(float u) noexcept
{
    return u < -kDriveLimit ? -kDriveLimit : (u > kDriveLimit ? kDriveLimit : u);
}

// What divides the shaped sample: the shape of the clamped gain itself, at least kDriveMinNormaliser.
inline float driveNormaliser(float gain) noexcept
{
    const float normaliser = driveShape(limitDriven(gain));
    return normaliser > kDriveMinNormaliser ? normaliser : kDriveMinNormaliser;
}

inline float driveGain(float drive) noexcept { return (kDriveMaxGain - 1.0f) * drive + 1.0f; }

// The driven input for drive (0..1). A sample that is not a number stays one, so the filters
// downstream can recover from it.
inline float driveStage(float input, float drive) noexcept
{
    if (!(drive > kDriveThreshold))
        return input;
    const float gain = driveGain(drive);
    return driveShape(limitDriven(input * gain)) / driveNormaliser(gain);
}

// driveStage of both channels, side by side in one register: the same bits in each. A third lane
// shapes the gain itself, for the normaliser.
inline void driveStagePair(const float (&input)[2], float drive, float (&output)[2]) noexcept
{
    if (!(drive > kDriveThreshold)) {
        output[0] = input[0];
        output[1] = input[1];
        return;
    }
    const float gain = driveGain(drive);
    __m128 u = _mm_mul_ps(_mm_setr_ps(input[0], input[1], 1.0f, 0.0f), _mm_set1_ps(gain));
    // max(-L, u) is -L only where -L > u and min(L, u) is L only where L < u: a NaN u passes
    // both, as in limitDriven.
    u = _mm_max_ps(_mm_set1_ps(-kDriveLimit), _mm_min_ps(_mm_set1_ps(kDriveLimit), u));
    const __m128 u2 = _mm_mul_ps(u, u);
    const __m128 shaped = _mm_div_ps(_mm_mul_ps(u, _mm_add_ps(u2, _mm_set1_ps(27.0f))),
                                     _mm_add_ps(_mm_mul_ps(_mm_set1_ps(9.0f), u2), _mm_set1_ps(27.0f)));
    // max(n, m) is n only where n > m, as in driveNormaliser.
    const __m128 normaliser = _mm_max_ps(shaped, _mm_set1_ps(kDriveMinNormaliser));
    const __m128 divisor = _mm_shuffle_ps(normaliser, normaliser, _MM_SHUFFLE(2, 2, 2, 2));
    _mm_storel_pi(reinterpret_cast<__m64*>(output), _mm_div_ps(shaped, divisor));
}

}  // namespace vantik
