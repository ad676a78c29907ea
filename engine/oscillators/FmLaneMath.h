#pragma once

// The FM lanes' arithmetic, two lanes to a register. Settings and states checked once per run keep
// every value in ranges where these short forms give the bits of the scalar tick's fracPhase,
// runningPhase and sine-table read.

#include <emmintrin.h>

#include "engine/oscillators/FmSineTable.h"

namespace vantik::fmlanes {

inline constexpr double kTwoPi = 6.283185307179586;

// runningPhase of two lanes in [0, 2) (not -0): the floor is 0 or 1.
inline __m128d wrapBelowTwo(__m128d x, __m128d one) noexcept
{
    return _mm_sub_pd(x, _mm_and_pd(_mm_cmpge_pd(x, one), one));
}

// fracPhase of two finite lanes below 2^31 in magnitude: the floor by truncation is exact there,
// and the max turns the -0 that -0 - 0 gives into fracPhase's +0.
inline __m128d fracBelow2p31(__m128d x, __m128d one) noexcept
{
    const __m128d truncated = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
    const __m128d floor = _mm_sub_pd(truncated, _mm_and_pd(_mm_cmpgt_pd(truncated, x), one));
    return _mm_max_pd(_mm_sub_pd(x, floor), _mm_setzero_pd());
}

// sineRead of two lanes at cycles in [0, 1], from the table's steps (fmSineSteps): the position is
// never negative or NaN there, so tablePosition's clamp is a min. Each lane's entry and its
// difference to the next come in one 16-byte load.
inline __m128d sineReadUnitPair(const double* steps, __m128d cycles) noexcept
{
    const __m128d x = _mm_mul_pd(_mm_set1_pd(static_cast<double>(kFmSineTableSize)), cycles);
    const __m128i index = _mm_cvttpd_epi32(_mm_min_pd(x, _mm_set1_pd(static_cast<double>(kFmSineTableSize - 1))));
    const __m128d fraction = _mm_sub_pd(x, _mm_cvtepi32_pd(index));
    const long long both = _mm_cvtsi128_si64(index);
    const __m128d a = _mm_load_pd(steps + 2 * static_cast<int>(both));
    const __m128d b = _mm_load_pd(steps + 2 * static_cast<int>(both >> 32));
    return _mm_add_pd(_mm_unpacklo_pd(a, b), _mm_mul_pd(_mm_unpackhi_pd(a, b), fraction));
}

}  // namespace vantik::fmlanes
