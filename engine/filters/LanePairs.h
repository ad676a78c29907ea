#pragma once

// Two channels' filter fields side by side in SSE2 lanes (lane 0 the first channel, lane 1 the
// second), moved two adjacent doubles of each channel at a time.

#include <emmintrin.h>

namespace vantik {

// first = {a[0], b[0]}, second = {a[1], b[1]}.
inline void loadLanePairs(const double* a, const double* b, __m128d& first, __m128d& second) noexcept
{
    const __m128d fromA = _mm_loadu_pd(a);
    const __m128d fromB = _mm_loadu_pd(b);
    first = _mm_unpacklo_pd(fromA, fromB);
    second = _mm_unpackhi_pd(fromA, fromB);
}

// a[0], a[1] = first[0], second[0]; b[0], b[1] = first[1], second[1].
inline void storeLanePairs(double* a, double* b, __m128d first, __m128d second) noexcept
{
    _mm_storeu_pd(a, _mm_unpacklo_pd(first, second));
    _mm_storeu_pd(b, _mm_unpackhi_pd(first, second));
}

// Bit 0 set where lane 0 is finite, bit 1 where lane 1 is: |x| < inf is false for an infinity and
// for a NaN.
inline int finiteLanes(__m128d x) noexcept
{
    return _mm_movemask_pd(_mm_cmplt_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), x), _mm_set1_pd(__builtin_huge_val())));
}

}  // namespace vantik
