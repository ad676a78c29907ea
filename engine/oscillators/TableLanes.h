#pragma once

// Four table reads side by side in the lanes of SSE2 vectors, each lane with its own level and
// phase, shared by the kernels that read unison copies or samples of a run side by side. Each lane
// takes wt::Bank::readLevel's operations in the same order, so it gives the bits readLevel gives.

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cmath>
#include <limits>

#include "engine/wavetables/Bank.h"

namespace vantik {

// wt::Bank::mipLevel(f > 1 ? f : 1, bandLimit) of both lanes of f, into level[0] and level[1]: one
// division for the two ratios, the levels from their exponents as mipLevelOfRatio takes them.
inline void mipLevelsOfPair(__m128d f, double bandLimit, int* level)
{
    const __m128d limit = _mm_set1_pd(bandLimit > 1.0 ? bandLimit : 1.0);  // NaN counts as 1
    const __m128d r = _mm_div_pd(limit, f);
    const int above = _mm_movemask_pd(_mm_cmpgt_pd(f, _mm_set1_pd(1.0)));
    const int ratioAtLeast2 = _mm_movemask_pd(_mm_cmpge_pd(r, _mm_set1_pd(2.0)));
    const __m128i exponents = _mm_srli_epi64(_mm_castpd_si128(r), 52);  // r >= 2 is positive
    const int exponent[2] = {_mm_cvtsi128_si32(exponents) - 1023,
                             _mm_cvtsi128_si32(_mm_srli_si128(exponents, 8)) - 1023};
    for (int j = 0; j < 2; ++j) {
        const int fromRatio = (ratioAtLeast2 >> j & 1) == 0 ? 10 : (exponent[j] >= 10 ? 0 : 10 - exponent[j]);
        level[j] = (above >> j & 1) != 0 ? fromRatio : 0;
    }
}

// Frequencies f with lo < f < hi that keep mip level `level` at this band limit: the level's
// thresholds pulled in by a few units in the last place, so that every such f's ratio, however it
// rounds, lies within the level's powers of two. The span is empty for a level no f > 1 has.
inline void mipLevelSpan(int level, double bandLimit, double& lo, double& hi)
{
    constexpr double kInside = 0x1p-50;
    const double limit = bandLimit > 1.0 ? bandLimit : 1.0;  // NaN counts as 1
    const int exponent = 10 - level;                         // the ratio's binary exponent
    // limit / 2^e, exact: limit is at least 1 and e at most 11.
    const double atExponent = limit / static_cast<double>(1 << exponent);
    hi = level == 10 ? std::numeric_limits<double>::infinity() : atExponent * (1.0 - kInside);
    lo = level == 0 ? 1.0 : atExponent * 0.5 * (1.0 + kInside);
    lo = lo > 1.0 ? lo : 1.0;  // at 1 Hz and below the level is 0
}

// readLevel's interpolation of four lanes from their neighbouring samples y0..y3 (linear: y1, y2)
// at fraction t.
__attribute__((always_inline)) inline __m128 linearLanes(__m128 y1, __m128 y2, __m128 t)
{
    return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), t), y1), _mm_mul_ps(t, y2));
}

__attribute__((always_inline)) inline __m128 cubicLanes(__m128 y0, __m128 y1, __m128 y2, __m128 y3, __m128 t)
{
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
        return linearLanes(y1, y2, t);
    } else {
        const __m128 y0 = _mm_setr_ps(level[0][(i[0] - 1) & m], level[1][(i[1] - 1) & m], level[2][(i[2] - 1) & m],
                                      level[3][(i[3] - 1) & m]);
        const __m128 y3 = _mm_setr_ps(level[0][(i[0] + 2) & m], level[1][(i[1] + 2) & m], level[2][(i[2] + 2) & m],
                                      level[3][(i[3] + 2) & m]);
        return cubicLanes(y0, y1, y2, y3, t);
    }
}

// readLevels from whole rows: each lane's neighbouring samples in one unaligned load, the four
// rows turned into columns; the same samples in the same operations. Lanes whose neighbours wrap
// around the cycle's end (i of 0 or from n - 2 on for cubic reads, n - 1 for linear ones) take
// readLevels' single loads. whole holds i's four indices.
template <bool Cubic>
__attribute__((always_inline)) inline __m128 readLevelRows(const float* const* level, const int* i, __m128i whole,
                                                           __m128 t)
{
    constexpr int n = wt::kCycleSamples;
    const __m128i aboveLow = _mm_cmpgt_epi32(whole, _mm_set1_epi32(Cubic ? 0 : -1));
    const __m128i belowHigh = _mm_cmplt_epi32(whole, _mm_set1_epi32(Cubic ? n - 2 : n - 1));
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(aboveLow, belowHigh))) != 0xF)
        return readLevels<Cubic>(level, i, t);
    if constexpr (!Cubic) {
        const auto pair = [&](int j) {
            return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(level[j] + i[j])));
        };
        const __m128 r01 = _mm_unpacklo_ps(pair(0), pair(1));  // y1 y1' y2 y2' of lanes 0 and 1
        const __m128 r23 = _mm_unpacklo_ps(pair(2), pair(3));
        return linearLanes(_mm_movelh_ps(r01, r23), _mm_movehl_ps(r23, r01), t);
    } else {
        __m128 y0 = _mm_loadu_ps(level[0] + i[0] - 1);
        __m128 y1 = _mm_loadu_ps(level[1] + i[1] - 1);
        __m128 y2 = _mm_loadu_ps(level[2] + i[2] - 1);
        __m128 y3 = _mm_loadu_ps(level[3] + i[3] - 1);
        _MM_TRANSPOSE4_PS(y0, y1, y2, y3);
        return cubicLanes(y0, y1, y2, y3, t);
    }
}

// The whole index and the fraction of two lanes' phases in [0, 1), as readLevel takes them: the
// phase less its floor (0, which turns a -0 into +0), times the cycle length. Returns the two
// indices in the low lanes, as i gets them.
inline __m128i tablePositions(__m128d p, int* i, __m128& t)
{
    const __m128d wrapped = _mm_and_pd(p, _mm_cmpneq_pd(p, _mm_setzero_pd()));
    const __m128d x = _mm_mul_pd(wrapped, _mm_set1_pd(static_cast<double>(wt::kCycleSamples)));
    const __m128i whole = _mm_cvttpd_epi32(x);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(i), whole);
    t = _mm_cvtpd_ps(_mm_sub_pd(x, _mm_cvtepi32_pd(whole)));
    return whole;
}

// tablePositions of four lanes' phases, two to a vector: the indices into i and as a vector (a
// load of i right after its two halves are stored would wait for them), the fractions into t.
inline __m128i tablePositions(__m128d p01, __m128d p23, int* i, __m128& t)
{
    __m128 t01, t23;
    const __m128i whole01 = tablePositions(p01, i, t01);
    const __m128i whole23 = tablePositions(p23, i + 2, t23);
    t = _mm_movelh_ps(t01, t23);
    return _mm_unpacklo_epi64(whole01, whole23);
}

}  // namespace vantik
