#pragma once

// Checks on phases held two to a vector, shared by the kernels that read tables side by side.

#include <emmintrin.h>

#include <cmath>

namespace vantik {

// True when all four lanes of a and b lie in [0, 1) (NaN does not).
inline bool allInUnit(__m128d a, __m128d b)
{
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d inA = _mm_and_pd(_mm_cmpge_pd(a, zero), _mm_cmplt_pd(a, one));
    const __m128d inB = _mm_and_pd(_mm_cmpge_pd(b, zero), _mm_cmplt_pd(b, one));
    return _mm_movemask_pd(_mm_and_pd(inA, inB)) == 3;
}

// Each of n phases at 1 or beyond less its floor, as a scalar phase advance wraps it.
inline void wrapPhaseLanes(double* lane, int n)
{
    for (int j = 0; j < n; ++j)
        if (lane[j] >= 1.0)
            lane[j] -= std::floor(lane[j]);
}

// p + increment for two lanes, less its floor once it reaches 1, as a scalar phase advance does.
// Below 2 that floor is 1 and the subtraction exact; a lane at 2 or beyond takes the scalar floor.
inline __m128d advancedPhases(__m128d p, __m128d increment)
{
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d next = _mm_add_pd(p, increment);
    const __m128d reached = _mm_cmpge_pd(next, one);
    const int reachedLanes = _mm_movemask_pd(reached);
    if (reachedLanes == 0)
        return next;
    if ((reachedLanes & ~_mm_movemask_pd(_mm_cmplt_pd(next, _mm_set1_pd(2.0)))) == 0)
        return _mm_sub_pd(next, _mm_and_pd(reached, one));
    alignas(16) double lane[2];
    _mm_store_pd(lane, next);
    wrapPhaseLanes(lane, 2);
    return _mm_load_pd(lane);
}

}  // namespace vantik
