// AVX2 lane kernels. Only the functions marked VANTIK_AVX2 use AVX2 instructions; nothing here runs
// unless the caller has checked hasAvx2(). The arithmetic is plain IEEE multiply and add, one
// operation per intrinsic, so each lane rounds exactly like the scalar entry render.
#include "engine/kernels/WideLaneKernels.h"

#include <immintrin.h>

#include "engine/kernels/Avx2Target.h"

namespace vantik {

namespace {

constexpr int kTableMask = kRenderTableSize - 1;

// Four phases and their increments, read and advanced in registers as renderEntryScalar reads and
// advances one phase per sample.
struct PhaseLanes {
    __m256d phase;
    __m256d increment;
};

VANTIK_AVX2_INLINE PhaseLanes loadPhases(const RenderEntry* e)
{
    return {_mm256_set_pd(*e[3].phase, *e[2].phase, *e[1].phase, *e[0].phase),
            _mm256_set_pd(e[3].increment, e[2].increment, e[1].increment, e[0].increment)};
}

VANTIK_AVX2_INLINE void storePhases(const RenderEntry* e, __m256d phase)
{
    alignas(32) double p[4];
    _mm256_store_pd(p, phase);
    for (int k = 0; k < 4; ++k)
        *e[k].phase = p[k];
}

// Reads the table position of this sample and advances the phases. The general form takes any
// phase: it reads at p - floor(p) (a NaN wrap reads sample 0 with fraction 0) and wraps a sum of
// 1 or more by its floor. Phases known to lie in [0, 1), stepped by increments in (0, 1), need
// neither floor: p - floor(p) is p, and a sum below 2 loses exactly 1. Both forms give the same
// bits for such phases.
template <bool kInRange>
VANTIK_AVX2_INLINE void stepPhases(PhaseLanes& lanes, __m128i& index, __m128& fraction)
{
    const __m256d p = lanes.phase;
    const __m256d next = _mm256_add_pd(p, lanes.increment);
    const __m256d wraps = _mm256_cmp_pd(next, _mm256_set1_pd(1.0), _CMP_GE_OQ);
    __m256d x;
    if constexpr (kInRange) {
        x = _mm256_mul_pd(p, _mm256_set1_pd(kRenderTableSize));
        lanes.phase = _mm256_blendv_pd(next, _mm256_sub_pd(next, _mm256_set1_pd(1.0)), wraps);
    } else {
        const __m256d wrapped = _mm256_sub_pd(p, _mm256_floor_pd(p));
        const __m256d readable = _mm256_cmp_pd(wrapped, _mm256_setzero_pd(), _CMP_GE_OQ);
        x = _mm256_and_pd(_mm256_mul_pd(wrapped, _mm256_set1_pd(kRenderTableSize)), readable);
        lanes.phase = _mm256_blendv_pd(next, _mm256_sub_pd(next, _mm256_floor_pd(next)), wraps);
    }
    const __m128i i = _mm256_cvttpd_epi32(x);
    fraction = _mm256_cvtpd_ps(_mm256_sub_pd(x, _mm256_cvtepi32_pd(i)));
    // A wrap that rounds up to 1 reads sample 0; below 1, 2048 p truncates to at most 2047.
    index = kInRange ? i : _mm_and_si128(i, _mm_set1_epi32(kTableMask));
}

// True when the in-range form may step these lanes from now on: every phase in [0, 1) and every
// increment in (0, 1). A phase stepped once by a positive increment is never -0, whose read the
// two forms would treat differently.
VANTIK_AVX2_INLINE bool inRange(const PhaseLanes& lanes)
{
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    const __m256d ok = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(lanes.phase, zero, _CMP_GE_OQ), _mm256_cmp_pd(lanes.phase, one, _CMP_LT_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(lanes.increment, zero, _CMP_GT_OQ),
                      _mm256_cmp_pd(lanes.increment, one, _CMP_LT_OQ)));
    return _mm256_movemask_pd(ok) == 0xF;
}

VANTIK_AVX2_INLINE __m128i wrapIndex(__m128i i, int offset)
{
    return _mm_and_si128(_mm_add_epi32(i, _mm_set1_epi32(offset)), _mm_set1_epi32(kTableMask));
}

VANTIK_AVX2_INLINE __m256i wrapIndex(__m256i i, int offset)
{
    return _mm256_and_si256(_mm256_add_epi32(i, _mm256_set1_epi32(offset)), _mm256_set1_epi32(kTableMask));
}

// The four indices of a vector in plain integers: two 64-bit moves instead of four extractions.
VANTIK_AVX2_INLINE void unpackIndices(__m128i i, int* at)
{
    const unsigned long long low = static_cast<unsigned long long>(_mm_cvtsi128_si64(i));
    const unsigned long long high = static_cast<unsigned long long>(_mm_extract_epi64(i, 1));
    at[0] = static_cast<int>(low & 0xFFFFFFFFu);
    at[1] = static_cast<int>(low >> 32);
    at[2] = static_cast<int>(high & 0xFFFFFFFFu);
    at[3] = static_cast<int>(high >> 32);
}

// The two samples a linear read blends, frame[i] and frame[i + 1], for each lane. Gathers are slow
// on some processors, so while no lane sits on the last sample (where the pair wraps to sample 0)
// each lane's pair is fetched with one 64-bit load and the pairs are unzipped.
VANTIK_AVX2_INLINE __m128 loadPair2(const float* frame, int first, int second)
{
    const __m128 low = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(frame + first));
    return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(frame + second));
}

VANTIK_AVX2_INLINE void loadPairs8(const float* frame, const int* i, __m256& a, __m256& b)
{
    const __m256 even = _mm256_set_m128(loadPair2(frame, i[4], i[5]), loadPair2(frame, i[0], i[1]));
    const __m256 odd = _mm256_set_m128(loadPair2(frame, i[6], i[7]), loadPair2(frame, i[2], i[3]));
    a = _mm256_shuffle_ps(even, odd, _MM_SHUFFLE(2, 0, 2, 0));
    b = _mm256_shuffle_ps(even, odd, _MM_SHUFFLE(3, 1, 3, 1));
}

VANTIK_AVX2_INLINE void loadPairs4(const float* frame, const int* i, __m128& a, __m128& b)
{
    const __m128 even = loadPair2(frame, i[0], i[1]);
    const __m128 odd = loadPair2(frame, i[2], i[3]);
    a = _mm_shuffle_ps(even, odd, _MM_SHUFFLE(2, 0, 2, 0));
    b = _mm_shuffle_ps(even, odd, _MM_SHUFFLE(3, 1, 3, 1));
}

// (1 - t) * frame[i] + t * frame[i + 1], the scalar read's products and sum.
VANTIK_AVX2_INLINE __m256 blendLinear(__m256 a, __m256 b, __m256 t, __m256 oneMinusT)
{
    return _mm256_add_ps(_mm256_mul_ps(a, oneMinusT), _mm256_mul_ps(b, t));
}

VANTIK_AVX2_INLINE __m128 blendLinear(__m128 a, __m128 b, __m128 t, __m128 oneMinusT)
{
    return _mm_add_ps(_mm_mul_ps(a, oneMinusT), _mm_mul_ps(b, t));
}

// The four samples around i of each lane, y0..y3 = frame[i - 1 .. i + 2] with indices modulo 2048.
// Away from the ends of the table each lane's four are one unaligned load, transposed into place.
VANTIK_AVX2_INLINE void loadCubic4(const float* frame, __m128i i, bool inside, __m128 y[4])
{
    if (inside) {
        int at[4];
        unpackIndices(i, at);
        y[0] = _mm_loadu_ps(frame + at[0] - 1);
        y[1] = _mm_loadu_ps(frame + at[1] - 1);
        y[2] = _mm_loadu_ps(frame + at[2] - 1);
        y[3] = _mm_loadu_ps(frame + at[3] - 1);
        _MM_TRANSPOSE4_PS(y[0], y[1], y[2], y[3]);
    } else {
        y[0] = _mm_i32gather_ps(frame, wrapIndex(i, -1), 4);
        y[1] = _mm_i32gather_ps(frame, i, 4);
        y[2] = _mm_i32gather_ps(frame, wrapIndex(i, 1), 4);
        y[3] = _mm_i32gather_ps(frame, wrapIndex(i, 2), 4);
    }
}

// Catmull-Rom through y0..y3:
// 0.5 (2 y1 + (t (y2 - y0) + (t^3 ((y3 - 3 y2) + (3 y1 - y0)) + t^2 (2 y0 + (4 y2 - (y3 + 5 y1)))))).
VANTIK_AVX2_INLINE __m128 readCubic4(const float* frame, __m128i i, bool inside, __m128 t, __m128 t2, __m128 t3)
{
    __m128 y[4];
    loadCubic4(frame, i, inside, y);
    const __m128 two = _mm_set1_ps(2.0f), three = _mm_set1_ps(3.0f);
    const __m128 cubicTerm =
        _mm_add_ps(_mm_sub_ps(y[3], _mm_mul_ps(three, y[2])), _mm_sub_ps(_mm_mul_ps(three, y[1]), y[0]));
    const __m128 squareTerm =
        _mm_add_ps(_mm_mul_ps(two, y[0]), _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(4.0f), y[2]),
                                                     _mm_add_ps(y[3], _mm_mul_ps(_mm_set1_ps(5.0f), y[1]))));
    const __m128 upper = _mm_add_ps(_mm_mul_ps(t3, cubicTerm), _mm_mul_ps(t2, squareTerm));
    const __m128 sum = _mm_add_ps(_mm_mul_ps(t, _mm_sub_ps(y[2], y[0])), upper);
    return _mm_mul_ps(_mm_set1_ps(0.5f), _mm_add_ps(_mm_mul_ps(two, y[1]), sum));
}

// Eight lanes of linear reads; one sample per call of sample().
template <bool kFade>
struct Linear8 {
    PhaseLanes low, high;
    __m256 gainL, gainR, crossfade;
    const float* frameA;
    const float* frameB;

    VANTIK_AVX2_INLINE explicit Linear8(const RenderEntry* group)
        : low(loadPhases(group)), high(loadPhases(group + 4)),
          gainL(_mm256_set_ps(group[7].gainL, group[6].gainL, group[5].gainL, group[4].gainL, group[3].gainL,
                              group[2].gainL, group[1].gainL, group[0].gainL)),
          gainR(_mm256_set_ps(group[7].gainR, group[6].gainR, group[5].gainR, group[4].gainR, group[3].gainR,
                              group[2].gainR, group[1].gainR, group[0].gainR)),
          crossfade(_mm256_set1_ps(group[0].crossfade)), frameA(group[0].frameA), frameB(group[0].frameB)
    {}

    VANTIK_AVX2_INLINE bool phasesInRange() const { return inRange(low) && inRange(high); }

    template <bool kInRange>
    VANTIK_AVX2_INLINE void sample(float* laneL, float* laneR)
    {
        __m128i iLow, iHigh;
        __m128 tLow, tHigh;
        stepPhases<kInRange>(low, iLow, tLow);
        stepPhases<kInRange>(high, iHigh, tHigh);
        const __m256i i = _mm256_set_m128i(iHigh, iLow);
        const __m256 t = _mm256_set_m128(tHigh, tLow);
        const __m256 oneMinusT = _mm256_sub_ps(_mm256_set1_ps(1.0f), t);

        __m256 a0, a1, b0, b1;
        if (_mm256_testz_si256(_mm256_cmpeq_epi32(i, _mm256_set1_epi32(kTableMask)), _mm256_cmpeq_epi32(i, i))) {
            int at[8];
            unpackIndices(iLow, at);
            unpackIndices(iHigh, at + 4);
            loadPairs8(frameA, at, a0, a1);
            if constexpr (kFade)
                loadPairs8(frameB, at, b0, b1);
        } else {
            const __m256i next = wrapIndex(i, 1);
            a0 = _mm256_i32gather_ps(frameA, i, 4);
            a1 = _mm256_i32gather_ps(frameA, next, 4);
            if constexpr (kFade) {
                b0 = _mm256_i32gather_ps(frameB, i, 4);
                b1 = _mm256_i32gather_ps(frameB, next, 4);
            }
        }
        __m256 value = blendLinear(a0, a1, t, oneMinusT);
        if constexpr (kFade) {
            const __m256 b = blendLinear(b0, b1, t, oneMinusT);
            value = _mm256_add_ps(value, _mm256_mul_ps(_mm256_sub_ps(b, value), crossfade));
        }
        _mm256_storeu_ps(laneL, _mm256_mul_ps(gainL, value));
        _mm256_storeu_ps(laneR, _mm256_mul_ps(gainR, value));
    }

    VANTIK_AVX2_INLINE void storeBack(const RenderEntry* group) const
    {
        storePhases(group, low.phase);
        storePhases(group + 4, high.phase);
    }
};

// Four lanes of linear or cubic reads.
template <bool kFade, bool kCubic>
struct Narrow4 {
    PhaseLanes lanes;
    __m128 gainL, gainR, crossfade;
    const float* frameA;
    const float* frameB;

    VANTIK_AVX2_INLINE explicit Narrow4(const RenderEntry* group)
        : lanes(loadPhases(group)), gainL(_mm_set_ps(group[3].gainL, group[2].gainL, group[1].gainL, group[0].gainL)),
          gainR(_mm_set_ps(group[3].gainR, group[2].gainR, group[1].gainR, group[0].gainR)),
          crossfade(_mm_set1_ps(group[0].crossfade)), frameA(group[0].frameA), frameB(group[0].frameB)
    {}

    VANTIK_AVX2_INLINE bool phasesInRange() const { return inRange(lanes); }

    template <bool kInRange>
    VANTIK_AVX2_INLINE void sample(float* laneL, float* laneR)
    {
        __m128i i;
        __m128 t;
        stepPhases<kInRange>(lanes, i, t);
        __m128 value, b;
        if constexpr (kCubic) {
            const __m128 t2 = _mm_mul_ps(t, t);
            const __m128 t3 = _mm_mul_ps(t2, t);
            // Lanes at samples 1 .. 2045 need no index wrap.
            const __m128i outside =
                _mm_or_si128(_mm_cmplt_epi32(i, _mm_set1_epi32(1)), _mm_cmpgt_epi32(i, _mm_set1_epi32(kTableMask - 2)));
            const bool inside = _mm_testz_si128(outside, outside);
            value = readCubic4(frameA, i, inside, t, t2, t3);
            if constexpr (kFade)
                b = readCubic4(frameB, i, inside, t, t2, t3);
        } else {
            const __m128 oneMinusT = _mm_sub_ps(_mm_set1_ps(1.0f), t);
            __m128 a0, a1, b0, b1;
            const __m128i atEnd = _mm_cmpeq_epi32(i, _mm_set1_epi32(kTableMask));
            if (_mm_testz_si128(atEnd, atEnd)) {
                int at[4];
                unpackIndices(i, at);
                loadPairs4(frameA, at, a0, a1);
                if constexpr (kFade)
                    loadPairs4(frameB, at, b0, b1);
            } else {
                const __m128i next = wrapIndex(i, 1);
                a0 = _mm_i32gather_ps(frameA, i, 4);
                a1 = _mm_i32gather_ps(frameA, next, 4);
                if constexpr (kFade) {
                    b0 = _mm_i32gather_ps(frameB, i, 4);
                    b1 = _mm_i32gather_ps(frameB, next, 4);
                }
            }
            value = blendLinear(a0, a1, t, oneMinusT);
            if constexpr (kFade)
                b = blendLinear(b0, b1, t, oneMinusT);
        }
        if constexpr (kFade)
            value = _mm_add_ps(value, _mm_mul_ps(_mm_sub_ps(b, value), crossfade));
        _mm_storeu_ps(laneL, _mm_mul_ps(gainL, value));
        _mm_storeu_ps(laneR, _mm_mul_ps(gainR, value));
    }

    VANTIK_AVX2_INLINE void storeBack(const RenderEntry* group) const { storePhases(group, lanes.phase); }
};

// n samples of one group: the first in the general form, which brings any phase into [0, 1) for
// a positive increment below 1, and the rest in the in-range form when that holds.
template <class Kernel, int kLanes>
VANTIK_AVX2 void renderGroup(const RenderEntry* group, int n, float* laneL, float* laneR)
{
    Kernel kernel(group);
    if (n > 0)
        kernel.template sample<false>(laneL, laneR);
    if (kernel.phasesInRange()) {
        for (int s = 1; s < n; ++s)
            kernel.template sample<true>(laneL + kLanes * s, laneR + kLanes * s);
    } else {
        for (int s = 1; s < n; ++s)
            kernel.template sample<false>(laneL + kLanes * s, laneR + kLanes * s);
    }
    kernel.storeBack(group);
}

}  // namespace

void renderGroup8Linear(const RenderEntry* group, int n, float* laneL, float* laneR)
{
    if (group[0].crossfade > 0.0f)
        renderGroup<Linear8<true>, 8>(group, n, laneL, laneR);
    else
        renderGroup<Linear8<false>, 8>(group, n, laneL, laneR);
}

void renderGroup4Linear(const RenderEntry* group, int n, float* laneL, float* laneR)
{
    if (group[0].crossfade > 0.0f)
        renderGroup<Narrow4<true, false>, 4>(group, n, laneL, laneR);
    else
        renderGroup<Narrow4<false, false>, 4>(group, n, laneL, laneR);
}

void renderGroup4Cubic(const RenderEntry* group, int n, float* laneL, float* laneR)
{
    if (group[0].crossfade > 0.0f)
        renderGroup<Narrow4<true, true>, 4>(group, n, laneL, laneR);
    else
        renderGroup<Narrow4<false, true>, 4>(group, n, laneL, laneR);
}

}  // namespace vantik
