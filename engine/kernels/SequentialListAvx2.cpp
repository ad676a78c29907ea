// The sequential list render with AVX2. Eight entries at a time step their phases side by side;
// everything after that runs sample-major, one entry at a time, so each entry's contributions are
// added to the outputs and to its oscillator's run as whole vectors of samples, in list order,
// without a pass that turns lanes into samples. Every operation is the scalar render's, one
// rounding per intrinsic.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "engine/kernels/Avx2Target.h"
#include "engine/kernels/Avx2Transpose.h"
#include "engine/oscillators/SequentialListLanes.h"

namespace vantik {

namespace {

constexpr int kBlockEntries = 8;
constexpr int kTableMask = kRenderTableSize - 1;
constexpr double kTableSize = kRenderTableSize;
constexpr int kSampleBlocks = kRenderMaxSpan / 8;

// One block's table positions: whole index and fraction of each entry's samples.
struct Positions {
    alignas(32) std::int32_t index[kRenderMaxSpan][kBlockEntries];  // sample-major
    alignas(32) float fraction[kRenderMaxSpan][kBlockEntries];      // sample-major
    alignas(32) float value[kBlockEntries][kRenderMaxSpan];         // entry-major
    std::uint8_t lastPoint[kSampleBlocks];  // per eight samples, the entries that read the last point
};

VANTIK_AVX2_INLINE bool allInUnit(__m256d a, __m256d b)
{
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    const __m256d inA = _mm256_and_pd(_mm256_cmp_pd(a, zero, _CMP_GE_OQ), _mm256_cmp_pd(a, one, _CMP_LT_OQ));
    const __m256d inB = _mm256_and_pd(_mm256_cmp_pd(b, zero, _CMP_GE_OQ), _mm256_cmp_pd(b, one, _CMP_LT_OQ));
    return _mm256_movemask_pd(_mm256_and_pd(inA, inB)) == 0xF;
}

// The positions of n samples of four lanes held as q = 2048 p. Scaling by a power of two commutes
// with the rounding of the phase sums, so q + 2048 increment is 2048 times the scalar p + increment,
// and a wrap by 2048 is the scalar wrap by 1. Quiet: no lane wraps or reaches the last point.
template <bool Quiet>
VANTIK_AVX2_INLINE void stepPositions(__m256d& q0, __m256d& q1, __m256d inc0, __m256d inc1, int n, Positions& at)
{
    const __m256d size = _mm256_set1_pd(kTableSize);
    const __m128i last = _mm_set1_epi32(kTableMask);
    __m128i hits = _mm_setzero_si128();
    for (int s = 0; s < n; ++s) {
        const __m128i i0 = _mm256_cvttpd_epi32(q0);
        const __m128i i1 = _mm256_cvttpd_epi32(q1);
        const __m128 f0 = _mm256_cvtpd_ps(_mm256_sub_pd(q0, _mm256_cvtepi32_pd(i0)));
        const __m128 f1 = _mm256_cvtpd_ps(_mm256_sub_pd(q1, _mm256_cvtepi32_pd(i1)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(at.index[s]), _mm256_set_m128i(i1, i0));
        _mm256_store_ps(at.fraction[s], _mm256_set_m128(f1, f0));
        const __m256d next0 = _mm256_add_pd(q0, inc0);
        const __m256d next1 = _mm256_add_pd(q1, inc1);
        if constexpr (Quiet) {
            q0 = next0;
            q1 = next1;
        } else {
            // Below 2 x 2048 a wrap loses exactly 2048; the wrapped sum is exact and not negative
            // just when it is due, so its sign picks it.
            const __m256d wrapped0 = _mm256_sub_pd(next0, size);
            const __m256d wrapped1 = _mm256_sub_pd(next1, size);
            q0 = _mm256_blendv_pd(wrapped0, next0, wrapped0);
            q1 = _mm256_blendv_pd(wrapped1, next1, wrapped1);
            hits = _mm_or_si128(hits, _mm_packs_epi32(_mm_cmpeq_epi32(i0, last), _mm_cmpeq_epi32(i1, last)));
            if ((s & 7) == 7 || s + 1 == n) {
                at.lastPoint[s / 8] = static_cast<std::uint8_t>(_mm_movemask_epi8(_mm_packs_epi16(hits, hits)));
                hits = _mm_setzero_si128();
            }
        }
    }
}

VANTIK_AVX2_INLINE __m256 pairAt(const float* frame, std::int32_t i)
{
    return _mm256_castpd_ps(_mm256_broadcast_sd(reinterpret_cast<const double*>(frame + i)));
}

// frame[i] and frame[i + 1] of eight samples, i below the last point: each pair is one 64-bit
// broadcast, blended into place and split. The samples' indices lie kBlockEntries apart.
VANTIK_AVX2_INLINE void readPairs(const float* frame, const std::int32_t* i, __m256& here, __m256& next)
{
    constexpr int d = kBlockEntries;
    const __m256 low = _mm256_blend_ps(_mm256_blend_ps(pairAt(frame, i[0]), pairAt(frame, i[d]), 0x0C),
                                       _mm256_blend_ps(pairAt(frame, i[4 * d]), pairAt(frame, i[5 * d]), 0xC0), 0xF0);
    const __m256 high = _mm256_blend_ps(_mm256_blend_ps(pairAt(frame, i[2 * d]), pairAt(frame, i[3 * d]), 0x0C),
                                        _mm256_blend_ps(pairAt(frame, i[6 * d]), pairAt(frame, i[7 * d]), 0xC0), 0xF0);
    here = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    next = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
}

// readLinear of eight samples: frame[i] x (1 - f) + frame[i + 1] x f.
VANTIK_AVX2_INLINE __m256 blendLinear(__m256 here, __m256 next, __m256 f, __m256 rest)
{
    return _mm256_add_ps(_mm256_mul_ps(here, rest), _mm256_mul_ps(next, f));
}

// The entry's values of eight samples of which some sit on the last point, whose next sample is
// sample 0. Apart from the main loop: the compiler would share its addresses with the fast reads.
__attribute__((noinline)) VANTIK_AVX2 __m256 valuesWrapping(const RenderEntry& e, bool fade, const std::int32_t* i,
                                                            __m256 f, __m256 rest)
{
    alignas(32) float h[8], x[8], hb[8], xb[8];
    for (int t = 0; t < 8; ++t) {
        const std::int32_t k = i[kBlockEntries * t];
        h[t] = e.frameA[k];
        x[t] = e.frameA[(k + 1) & kTableMask];
        hb[t] = e.frameB[k];
        xb[t] = e.frameB[(k + 1) & kTableMask];
    }
    const __m256 value = blendLinear(_mm256_load_ps(h), _mm256_load_ps(x), f, rest);
    if (!fade)
        return value;
    const __m256 other = blendLinear(_mm256_load_ps(hb), _mm256_load_ps(xb), f, rest);
    return _mm256_add_ps(value, _mm256_mul_ps(_mm256_sub_ps(other, value), _mm256_set1_ps(e.crossfade)));
}

// Entry j's values over its fractions in at.value[j], eight samples at a time.
template <bool Fade>
VANTIK_AVX2_INLINE void entryValues(const RenderEntry& e, int j, int blocks, Positions& at)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 crossfade = _mm256_set1_ps(e.crossfade);
    const float* frameA = e.frameA;
    const float* frameB = e.frameB;
    for (int b = 0; b < blocks; ++b) {
        const std::int32_t* i = &at.index[8 * b][j];
        const __m256 f = _mm256_load_ps(at.value[j] + 8 * b);
        const __m256 rest = _mm256_sub_ps(one, f);
        __m256 value;
        if (((at.lastPoint[b] >> j) & 1) != 0) {
            value = valuesWrapping(e, Fade, i, f, rest);
        } else {
            __m256 here, next;
            readPairs(frameA, i, here, next);
            value = blendLinear(here, next, f, rest);
            if constexpr (Fade) {
                readPairs(frameB, i, here, next);
                const __m256 other = blendLinear(here, next, f, rest);
                value = _mm256_add_ps(value, _mm256_mul_ps(_mm256_sub_ps(other, value), crossfade));
            }
        }
        _mm256_store_ps(at.value[j] + 8 * b, value);
    }
}

// The table values of m entries (phases and increments in [0, 1)) over n samples into at.value,
// blocks of eight samples; the phases advance.
VANTIK_AVX2 void plainValues(const RenderEntry* entries, int m, int n, const double* phase, const double* increment,
                             Positions& at)
{
    const __m256d scale = _mm256_set1_pd(kTableSize);
    __m256d q0 = _mm256_mul_pd(_mm256_load_pd(phase), scale);
    __m256d q1 = _mm256_mul_pd(_mm256_load_pd(phase + 4), scale);
    const __m256d inc0 = _mm256_mul_pd(_mm256_load_pd(increment), scale);
    const __m256d inc1 = _mm256_mul_pd(_mm256_load_pd(increment + 4), scale);
    // Clear of the last point for n samples by a margin far above the rounding of n sums.
    const __m256d span = _mm256_set1_pd(static_cast<double>(n));
    const __m256d limit = _mm256_set1_pd(kTableMask - 0x1p-9);
    const __m256d end0 = _mm256_add_pd(q0, _mm256_mul_pd(span, inc0));
    const __m256d end1 = _mm256_add_pd(q1, _mm256_mul_pd(span, inc1));
    const bool quiet = _mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(end0, limit, _CMP_LT_OQ),
                                                        _mm256_cmp_pd(end1, limit, _CMP_LT_OQ)))
                       == 0xF;
    const int blocks = (n + 7) / 8;
    for (int s = n; s < 8 * blocks; ++s) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(at.index[s]), _mm256_setzero_si256());
        _mm256_store_ps(at.fraction[s], _mm256_setzero_ps());
    }
    if (quiet) {
        std::fill(at.lastPoint, at.lastPoint + blocks, std::uint8_t{0});
        stepPositions<true>(q0, q1, inc0, inc1, n, at);
    } else {
        stepPositions<false>(q0, q1, inc0, inc1, n, at);
    }
    alignas(32) double p[kBlockEntries];
    const __m256d unscale = _mm256_set1_pd(1.0 / kTableSize);
    _mm256_store_pd(p, _mm256_mul_pd(q0, unscale));
    _mm256_store_pd(p + 4, _mm256_mul_pd(q1, unscale));
    for (int j = 0; j < m; ++j)
        *entries[j].phase = p[j];

    // Each entry's fractions in its value row first, then its values over them.
    for (int b = 0; b < blocks; ++b) {
        __m256 f[kBlockEntries];
        for (int t = 0; t < 8; ++t)
            f[t] = _mm256_load_ps(at.fraction[8 * b + t]);
        transpose8(f);
        for (int j = 0; j < kBlockEntries; ++j)
            _mm256_store_ps(at.value[j] + 8 * b, f[j]);
    }
    for (int j = 0; j < m; ++j) {
        const RenderEntry& e = entries[j];
        if (e.crossfade > 0.0f)
            entryValues<true>(e, j, blocks, at);
        else
            entryValues<false>(e, j, blocks, at);
    }
}

// Phases or increments outside [0, 1): the scalar reads, entry by entry.
void generalValues(const RenderEntry* entries, int m, int n, Positions& at)
{
    for (int j = 0; j < m; ++j) {
        const RenderEntry& e = entries[j];
        double p = *e.phase;
        for (int s = 0; s < n; ++s) {
            at.value[j][s] = renderEntryRead::entryValue(e, p, false);
            p = renderEntryRead::advancedPhase(p, e.increment);
        }
        std::fill(at.value[j] + n, at.value[j] + kRenderMaxSpan, 0.0f);
        *e.phase = p;
    }
}

// The largest magnitude of eight lanes and a peak; lanes whose mask is set are left out.
VANTIK_AVX2_INLINE __m256 raisedPeak(__m256 peak, __m256 run, __m256 outside)
{
    const __m256 magnitude = _mm256_and_ps(run, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
    // All bits set is a NaN, and maxps keeps its second operand when the first is NaN, as std::max
    // keeps the peak.
    return _mm256_max_ps(_mm256_or_ps(magnitude, outside), peak);
}

VANTIK_AVX2_INLINE float widest(__m256 v)
{
    __m128 half = _mm_max_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    half = _mm_max_ps(half, _mm_movehl_ps(half, half));
    return _mm_cvtss_f32(_mm_max_ss(half, _mm_shuffle_ps(half, half, 1)));
}

}  // namespace

VANTIK_AVX2 void renderListSequentialAvx2(const RenderEntry* entries, int count, int n, float* outL, float* outR,
                                          float* peakL, float* peakR) noexcept
{
    if (count < 1 || n < 1)
        return;
    const int blocks = (n + 7) / 8;
    alignas(32) float left[kRenderMaxSpan] = {};
    alignas(32) float right[kRenderMaxSpan] = {};
    alignas(32) float runL[kRenderMaxSpan] = {};
    alignas(32) float runR[kRenderMaxSpan] = {};
    std::copy(outL, outL + n, left);
    std::copy(outR, outR + n, right);
    // Lanes past n in the last block of eight.
    alignas(32) std::int32_t outsideBits[8];
    for (int t = 0; t < 8; ++t)
        outsideBits[t] = 8 * (blocks - 1) + t < n ? 0 : -1;
    const __m256 lastOutside = _mm256_load_ps(reinterpret_cast<const float*>(outsideBits));

    Positions at;
    for (int first = 0; first < count; first += kBlockEntries) {
        const int m = std::min(kBlockEntries, count - first);
        const RenderEntry* block = entries + first;
        alignas(32) double phase[kBlockEntries] = {};
        alignas(32) double increment[kBlockEntries] = {};
        for (int j = 0; j < m; ++j) {
            phase[j] = *block[j].phase;
            increment[j] = block[j].increment;
        }
        if (allInUnit(_mm256_load_pd(phase), _mm256_load_pd(phase + 4))
            && allInUnit(_mm256_load_pd(increment), _mm256_load_pd(increment + 4)))
            plainValues(block, m, n, phase, increment, at);
        else
            generalValues(block, m, n, at);

        // Each stretch of one oscillator's entries in this block, added in list order.
        for (int j0 = 0; j0 < m;) {
            const int o = block[j0].oscillator;
            int j1 = j0 + 1;
            while (j1 < m && block[j1].oscillator == o)
                ++j1;
            const bool starts = first + j0 == 0 || entries[first + j0 - 1].oscillator != o;
            const bool ends = first + j1 == count || entries[first + j1].oscillator != o;
            __m256 highL = _mm256_set1_ps(peakL[o]);
            __m256 highR = _mm256_set1_ps(peakR[o]);
            for (int b = 0; b < blocks; ++b) {
                __m256 sumL = _mm256_load_ps(left + 8 * b);
                __m256 sumR = _mm256_load_ps(right + 8 * b);
                __m256 rL = starts ? _mm256_setzero_ps() : _mm256_load_ps(runL + 8 * b);
                __m256 rR = starts ? _mm256_setzero_ps() : _mm256_load_ps(runR + 8 * b);
                for (int j = j0; j < j1; ++j) {
                    const __m256 v = _mm256_load_ps(at.value[j] + 8 * b);
                    const __m256 l = _mm256_mul_ps(_mm256_set1_ps(block[j].gainL), v);
                    const __m256 r = _mm256_mul_ps(_mm256_set1_ps(block[j].gainR), v);
                    sumL = _mm256_add_ps(sumL, l);
                    sumR = _mm256_add_ps(sumR, r);
                    rL = _mm256_add_ps(rL, l);
                    rR = _mm256_add_ps(rR, r);
                }
                _mm256_store_ps(left + 8 * b, sumL);
                _mm256_store_ps(right + 8 * b, sumR);
                if (ends) {
                    const __m256 outside = b + 1 == blocks ? lastOutside : _mm256_setzero_ps();
                    highL = raisedPeak(highL, rL, outside);
                    highR = raisedPeak(highR, rR, outside);
                } else {
                    _mm256_store_ps(runL + 8 * b, rL);
                    _mm256_store_ps(runR + 8 * b, rR);
                }
            }
            if (ends) {
                peakL[o] = widest(highL);
                peakR[o] = widest(highR);
            }
            j0 = j1;
        }
    }
    std::copy(left, left + n, outL);
    std::copy(right, right + n, outR);
}

}  // namespace vantik
