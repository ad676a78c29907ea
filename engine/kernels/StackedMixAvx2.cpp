// The mix of a stacked run eight samples to a register: per sample the same products and sums in
// copy order as mixStackedRun's four-sample steps give them, and the peak's lanes joined the same way (a
// largest magnitude does not depend on which lane saw it).

#include <immintrin.h>

#include <algorithm>

#include "engine/kernels/Avx2Target.h"
#include "engine/oscillators/StackedOscillator.h"

namespace vantik {

namespace {

VANTIK_AVX2_INLINE __m256 mixEight(const float* gain, int copies, const float* const* y, int k, __m256 level,
                                   __m256 norm)
{
    __m256 sum = _mm256_setzero_ps();
    for (int j = 0; j < copies; ++j)
        sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_set1_ps(gain[j]), _mm256_loadu_ps(y[j] + k)));
    return _mm256_div_ps(_mm256_mul_ps(level, sum), norm);
}

}  // namespace

VANTIK_AVX2 float mixStackedStepsAvx2(const StackedMixGains& g, const float* const* y, int n, float* left, float* right,
                                      float peak) noexcept
{
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 level = _mm256_set1_ps(g.level);
    const __m256 norm = _mm256_set1_ps(g.norm);
    __m256 lanes = _mm256_set1_ps(peak);
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 l = mixEight(g.left, g.copies, y, k, level, norm);
        const __m256 r = mixEight(g.right, g.copies, y, k, level, norm);
        _mm256_storeu_ps(left + k, _mm256_add_ps(_mm256_loadu_ps(left + k), l));
        _mm256_storeu_ps(right + k, _mm256_add_ps(_mm256_loadu_ps(right + k), r));
        lanes = _mm256_max_ps(_mm256_max_ps(_mm256_and_ps(r, magnitude), _mm256_and_ps(l, magnitude)), lanes);
    }
    alignas(32) float joined[8];
    _mm256_store_ps(joined, lanes);
    for (const float lane : joined)
        peak = std::max(peak, lane);
    return peak;
}

}  // namespace vantik
