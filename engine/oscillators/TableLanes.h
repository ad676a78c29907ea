#pragma once

// Four table reads side by side in the lanes of SSE2 vectors, each lane with its own level and
// phase, shared by the kernels that read unison copies or samples of a run side by side. Each lane
// takes wt::Bank::readLevel's operations in the same order, so it gives the bits readLevel gives.

#include <emmintrin.h>

#include "engine/wavetables/Bank.h"

namespace vantik {

// wt::Bank::readLevel of four lanes, each its own level, at the lanes' whole index i and
// fraction t (both from a phase in [0, 1)).
template <bool Cubic>
__attribute__((always_inline)) inline __m128 readLevels(const float* const* level, const int* i, __m128 t)
{
    constexpr int m = wt::kCycleMask;
    const __m128 y1 = _mm_setr_ps(level[0][i[0]], level[1][i[1]], level[2][i[2]], level[3][i[3]]);
    const __m128 y2 = _mm_setr_ps(level[0][(i[0] + 1) & m], level[1][(i[1] + 1) & m], level[2][(i[2] + 1) & m],
                                  level[3][(i[3] + 1) & m]);
    if constexpr (!Cubic) {
        return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), t), y1), _mm_mul_ps(t, y2));
    } else {
        const __m128 y0 = _mm_setr_ps(level[0][(i[0] - 1) & m], level[1][(i[1] - 1) & m], level[2][(i[2] - 1) & m],
                                      level[3][(i[3] - 1) & m]);
        const __m128 y3 = _mm_setr_ps(level[0][(i[0] + 2) & m], level[1][(i[1] + 2) & m], level[2][(i[2] + 2) & m],
                                      level[3][(i[3] + 2) & m]);
        const __m128 t2 = _mm_mul_ps(t, t);
        const __m128 t3 = _mm_mul_ps(t2, t);
        // a3 = (-3 y2 + (3 y1 - y0)) + y3, a2 = (4 y2 + (2 y0 - 5 y1)) - y3
        const __m128 a3 = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-3.0f), y2), _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(3.0f), y1), y0)), y3);
        const __m128 a2 =
            _mm_sub_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(4.0f), y2),
                                  _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), y0), _mm_mul_ps(_mm_set1_ps(5.0f), y1))),
                       y3);
        // 0.5 (a3 t3 + (a2 t2 + (2 y1 + (y2 - y0) t)))
        const __m128 inner = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(2.0f), y1), _mm_mul_ps(_mm_sub_ps(y2, y0), t));
        return _mm_mul_ps(_mm_set1_ps(0.5f), _mm_add_ps(_mm_mul_ps(a3, t3), _mm_add_ps(_mm_mul_ps(a2, t2), inner)));
    }
}

// The whole index and the fraction of two lanes' phases in [0, 1), as readLevel takes them: the
// phase less its floor (0, which turns a -0 into +0), times the cycle length.
inline void tablePositions(__m128d p, int* i, __m128& t)
{
    const __m128d wrapped = _mm_and_pd(p, _mm_cmpneq_pd(p, _mm_setzero_pd()));
    const __m128d x = _mm_mul_pd(wrapped, _mm_set1_pd(static_cast<double>(wt::kCycleSamples)));
    const __m128i whole = _mm_cvttpd_epi32(x);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(i), whole);
    t = _mm_cvtpd_ps(_mm_sub_pd(x, _mm_cvtepi32_pd(whole)));
}

}  // namespace vantik
