// AVX2 summing of rendered lanes into a chunk's outputs and per-oscillator sums. The lanes of one
// sample have to be added in lane order, so blocks of samples are transposed and the lanes added
// as whole columns: the same additions in the same order, eight or four samples at once.
#include "engine/kernels/WideLaneKernels.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

#include "engine/kernels/Avx2Target.h"

namespace vantik {

namespace {

// rows[s] holds the 8 lanes of sample s; afterwards rows[k] holds lane k of the 8 samples.
VANTIK_AVX2_INLINE void transpose8(__m256 rows[8])
{
    const __m256 t0 = _mm256_unpacklo_ps(rows[0], rows[1]), t1 = _mm256_unpackhi_ps(rows[0], rows[1]);
    const __m256 t2 = _mm256_unpacklo_ps(rows[2], rows[3]), t3 = _mm256_unpackhi_ps(rows[2], rows[3]);
    const __m256 t4 = _mm256_unpacklo_ps(rows[4], rows[5]), t5 = _mm256_unpackhi_ps(rows[4], rows[5]);
    const __m256 t6 = _mm256_unpacklo_ps(rows[6], rows[7]), t7 = _mm256_unpackhi_ps(rows[6], rows[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    rows[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    rows[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    rows[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    rows[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    rows[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    rows[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    rows[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    rows[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

// One channel of an eight-lane group. Samples past n read as 0 and are never added to out.
VANTIK_AVX2 void addChannel8(const float* lanes, int n, const int* osc, bool freshUniform, float* out,
                             float (*rows)[kWideChunk])
{
    for (int j = 0; j < n; j += 8) {
        const int present = std::min(8, n - j);
        __m256 v[8];
        for (int s = 0; s < 8; ++s)
            v[s] = s < present ? _mm256_loadu_ps(lanes + 8 * (j + s)) : _mm256_setzero_ps();
        transpose8(v);
        __m256 sum = _mm256_setzero_ps();
        for (int k = 0; k < 8; ++k)
            sum = _mm256_add_ps(sum, v[k]);

        if (present == 8) {
            _mm256_storeu_ps(out + j, _mm256_add_ps(_mm256_loadu_ps(out + j), sum));
        } else {
            alignas(32) float part[8];
            _mm256_store_ps(part, sum);
            for (int s = 0; s < present; ++s)
                out[j + s] += part[s];
        }

        if (freshUniform) {
            _mm256_store_ps(rows[osc[0]] + j, sum);
        } else {
            for (int k = 0; k < 8; ++k) {
                float* row = rows[osc[k]] + j;
                _mm256_store_ps(row, _mm256_add_ps(_mm256_load_ps(row), v[k]));
            }
        }
    }
}

VANTIK_AVX2 void addChannel4(const float* lanes, int n, const int* osc, bool freshUniform, float* out,
                             float (*rows)[kWideChunk])
{
    for (int j = 0; j < n; j += 4) {
        const int present = std::min(4, n - j);
        __m128 v[4];
        for (int s = 0; s < 4; ++s)
            v[s] = s < present ? _mm_loadu_ps(lanes + 4 * (j + s)) : _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
        __m128 sum = _mm_setzero_ps();
        for (int k = 0; k < 4; ++k)
            sum = _mm_add_ps(sum, v[k]);

        if (present == 4) {
            _mm_storeu_ps(out + j, _mm_add_ps(_mm_loadu_ps(out + j), sum));
        } else {
            alignas(16) float part[4];
            _mm_store_ps(part, sum);
            for (int s = 0; s < present; ++s)
                out[j + s] += part[s];
        }

        if (freshUniform) {
            _mm_store_ps(rows[osc[0]] + j, sum);
        } else {
            for (int k = 0; k < 4; ++k) {
                float* row = rows[osc[k]] + j;
                _mm_store_ps(row, _mm_add_ps(_mm_load_ps(row), v[k]));
            }
        }
    }
}

VANTIK_AVX2 float peakOfRow(const float* row, int n, float peak)
{
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    __m256 acc = _mm256_set1_ps(peak);
    int j = 0;
    for (; j + 8 <= n; j += 8)  // maxps keeps its second operand when the first is NaN, as std::max does
        acc = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(row + j), magnitude), acc);
    __m128 half = _mm_max_ps(_mm256_castps256_ps128(acc), _mm256_extractf128_ps(acc, 1));
    half = _mm_max_ps(half, _mm_movehl_ps(half, half));
    half = _mm_max_ss(half, _mm_shuffle_ps(half, half, 1));
    peak = _mm_cvtss_f32(half);
    for (; j < n; ++j)
        peak = std::max(peak, std::fabs(row[j]));
    return peak;
}

}  // namespace

void addGroupLanes(const float* laneL, const float* laneR, int lanes, int n, const RenderEntry* group, float* outL,
                   float* outR, OscChunkSums& sums)
{
    int osc[8] = {};
    bool uniform = true;
    for (int k = 0; k < lanes; ++k) {
        osc[k] = oscRow(group[k]);
        uniform = uniform && osc[k] == osc[0];
    }
    // The first group of an oscillator that holds nothing else: its lane sum is the oscillator's
    // sum so far, the same additions from 0 in the same order, so it is stored, not added.
    const bool freshUniform = uniform && (sums.touched & (1u << osc[0])) == 0;
    if (freshUniform) {
        sums.touched |= 1u << osc[0];
        // The blocks below write whole multiples of the lane count; clear what lies past them so
        // that later groups never add to unwritten samples.
        const int written = (n + lanes - 1) / lanes * lanes;
        std::fill(sums.left[osc[0]] + written, sums.left[osc[0]] + kWideChunk, 0.0f);
        std::fill(sums.right[osc[0]] + written, sums.right[osc[0]] + kWideChunk, 0.0f);
    } else {
        for (int k = 0; k < lanes; ++k)
            sums.claim(osc[k]);
    }
    if (lanes == 8) {
        addChannel8(laneL, n, osc, freshUniform, outL, sums.left);
        addChannel8(laneR, n, osc, freshUniform, outR, sums.right);
    } else {
        addChannel4(laneL, n, osc, freshUniform, outL, sums.left);
        addChannel4(laneR, n, osc, freshUniform, outR, sums.right);
    }
}

void raiseOscPeaks(const OscChunkSums& sums, int n, float* peakL, float* peakR)
{
    for (uint32_t rest = sums.touched; rest != 0; rest &= rest - 1) {
        const int o = __builtin_ctz(rest);
        peakL[o] = peakOfRow(sums.left[o], n, peakL[o]);
        peakR[o] = peakOfRow(sums.right[o], n, peakR[o]);
    }
}

}  // namespace vantik
