// AVX2 lane kernels. Only the functions marked with kAvx2 use AVX2 instructions; nothing here runs
// unless the caller has checked hasAvx2(). The arithmetic is plain IEEE multiply and add, one
// operation per intrinsic, so each lane rounds exactly like the scalar entry render.
#include "engine/WideLaneKernels.h"

#include <immintrin.h>

// Compiles one function for AVX2 without requiring AVX2 of the whole file, so the rest still
// builds for the base instruction set.
#define VANTIK_AVX2 __attribute__((target("avx2")))
#define VANTIK_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace vantik {

namespace {

// An index ANDed with this mask stays within 0 .. kRenderTableSize - 1; wrapIndex relies on it, so
// index 0 with offset -1 reads the last entry.
constexpr int kTableMask = kRenderTableSize - 1;

// Four phases: the read position of this sample, then one step (renderEntryScalar's steps 1 and 4).
// A phase whose wrap is NaN reads sample 0 with fraction 0, as the scalar read does.
struct PhaseLanes
{
    // Four phases in double precision, lane k holding entry k of the group.
    __m256d phase;
    // Each lane's phase step per sample.
    __m256d increment;
};

// _mm256_set_pd takes its arguments highest lane first, so entry 0 lands in lane 0; phases are
// read through each entry's phase pointer.
VANTIK_AVX2_INLINE PhaseLanes loadPhases(const RenderEntry* e)
{
    return {_mm256_set_pd(*e[3].phase, *e[2].phase, *e[1].phase, *e[0].phase),
            _mm256_set_pd(e[3].increment, e[2].increment, e[1].increment, e[0].increment)};
}

// Writes each lane back through its entry's phase pointer, so the next block starts where this one
// stopped.
VANTIK_AVX2_INLINE void storePhases(const RenderEntry* e, __m256d phase)
{
    // The aligned store below needs this 32-byte alignment.
    alignas(32) double p[4];
    _mm256_store_pd(p, phase);
    for (int k = 0; k < 4; ++k)
        *e[k].phase = p[k];
}

VANTIK_AVX2_INLINE void stepPhases(PhaseLanes& lanes, __m128i& index, __m128& fraction)
{
    const __m256d p = lanes.phase;
    // The fractional part of the phase; a NaN or infinite phase makes it NaN.
    const __m256d wrapped = _mm256_sub_pd(p, _mm256_floor_pd(p));
    // The ordered compare is false for NaN, so the AND below zeroes x and such a lane reads index
    // 0 with fraction 0.
    const __m256d readable = _mm256_cmp_pd(wrapped, _mm256_setzero_pd(), _CMP_GE_OQ);
    const __m256d x = _mm256_and_pd(_mm256_mul_pd(wrapped, _mm256_set1_pd(kRenderTableSize)), readable);
    // Truncation toward zero; x is never negative here, so this is its floor.
    const __m128i i = _mm256_cvttpd_epi32(x);
    fraction = _mm256_cvtpd_ps(_mm256_sub_pd(x, _mm256_cvtepi32_pd(i)));
    index = _mm_and_si128(i, _mm_set1_epi32(kTableMask));

    const __m256d next = _mm256_add_pd(p, lanes.increment);
    // Only lanes that reach 1 wrap: phase 0.95 plus increment 0.1 gives 1.05, kept as about 0.05,
    // while 0.5 plus 0.1 stays 0.6. A NaN sum fails the compare, is kept and reads as index 0 next
    // sample.
    const __m256d wraps = _mm256_cmp_pd(next, _mm256_set1_pd(1.0), _CMP_GE_OQ);
    lanes.phase = _mm256_blendv_pd(next, _mm256_sub_pd(next, _mm256_floor_pd(next)), wraps);
}

VANTIK_AVX2_INLINE __m128i wrapIndex(__m128i i, int offset)
{
    return _mm_and_si128(_mm_add_epi32(i, _mm_set1_epi32(offset)), _mm_set1_epi32(kTableMask));
}

VANTIK_AVX2_INLINE __m256i wrapIndex(__m256i i, int offset)
{
    return _mm256_and_si256(_mm256_add_epi32(i, _mm256_set1_epi32(offset)), _mm256_set1_epi32(kTableMask));
}

// (1 - t) * frame[i] + t * frame[i + 1], eight and four lanes.
VANTIK_AVX2_INLINE __m256 readLinear8(const float* frame, __m256i i, __m256i next, __m256 t, __m256 oneMinusT)
{
    // Scale 4 is the byte size of a float, so the indices count samples.
    const __m256 a = _mm256_i32gather_ps(frame, i, 4);
    const __m256 b = _mm256_i32gather_ps(frame, next, 4);
    return _mm256_add_ps(_mm256_mul_ps(a, oneMinusT), _mm256_mul_ps(b, t));
}

VANTIK_AVX2_INLINE __m128 readLinear4(const float* frame, __m128i i, __m128i next, __m128 t, __m128 oneMinusT)
{
    const __m128 a = _mm_i32gather_ps(frame, i, 4);
    const __m128 b = _mm_i32gather_ps(frame, next, 4);
    return _mm_add_ps(_mm_mul_ps(a, oneMinusT), _mm_mul_ps(b, t));
}

// Catmull-Rom through y0..y3 around i:
// 0.5 (2 y1 + (t (y2 - y0) + (t^3 ((y3 - 3 y2) + (3 y1 - y0)) + t^2 (2 y0 + (4 y2 - (y3 + 5 y1)))))).
VANTIK_AVX2_INLINE __m128 readCubic4(const float* frame, __m128i i, __m128 t, __m128 t2, __m128 t3)
{
    // The neighbours i-1 .. i+2 wrap through the mask, so a read at either table end takes samples
    // from the other end.
    const __m128 y0 = _mm_i32gather_ps(frame, wrapIndex(i, -1), 4);
    const __m128 y1 = _mm_i32gather_ps(frame, i, 4);
    const __m128 y2 = _mm_i32gather_ps(frame, wrapIndex(i, 1), 4);
    const __m128 y3 = _mm_i32gather_ps(frame, wrapIndex(i, 2), 4);
    const __m128 two = _mm_set1_ps(2.0f), three = _mm_set1_ps(3.0f);
    const __m128 cubicTerm = _mm_add_ps(_mm_sub_ps(y3, _mm_mul_ps(three, y2)),
                                        _mm_sub_ps(_mm_mul_ps(three, y1), y0));
    const __m128 squareTerm = _mm_add_ps(
        _mm_mul_ps(two, y0),
        _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(4.0f), y2), _mm_add_ps(y3, _mm_mul_ps(_mm_set1_ps(5.0f), y1))));
    const __m128 upper = _mm_add_ps(_mm_mul_ps(t3, cubicTerm), _mm_mul_ps(t2, squareTerm));
    const __m128 sum = _mm_add_ps(_mm_mul_ps(t, _mm_sub_ps(y2, y0)), upper);
    return _mm_mul_ps(_mm_set1_ps(0.5f), _mm_add_ps(_mm_mul_ps(two, y1), sum));
}

// Eight entries rendered together: frameA, frameB and the crossfade come from group[0] alone and
// serve all eight, while phase, increment and gains stay per entry.
template <bool kFade>
VANTIK_AVX2 void linear8(const RenderEntry* group, int n, float* laneL, float* laneR)
{
    PhaseLanes low = loadPhases(group);
    // Two phase registers, since one 256-bit register holds four doubles.
    PhaseLanes high = loadPhases(group + 4);
    const __m256 gainL = _mm256_set_ps(group[7].gainL, group[6].gainL, group[5].gainL, group[4].gainL,
                                       group[3].gainL, group[2].gainL, group[1].gainL, group[0].gainL);
    const __m256 gainR = _mm256_set_ps(group[7].gainR, group[6].gainR, group[5].gainR, group[4].gainR,
                                       group[3].gainR, group[2].gainR, group[1].gainR, group[0].gainR);
    const float* frameA = group[0].frameA;
    const float* frameB = group[0].frameB;
    const __m256 crossfade = _mm256_set1_ps(group[0].crossfade);
    const __m256 one = _mm256_set1_ps(1.0f);

    for (int s = 0; s < n; ++s) {
        __m128i iLow, iHigh;
        __m128 tLow, tHigh;
        stepPhases(low, iLow, tLow);
        stepPhases(high, iHigh, tHigh);
        // Low half first, so lanes 0-3 are entries 0-3 and lanes 4-7 are entries 4-7.
        const __m256i i = _mm256_set_m128i(iHigh, iLow);
        const __m256i next = wrapIndex(i, 1);
        const __m256 t = _mm256_set_m128(tHigh, tLow);
        const __m256 oneMinusT = _mm256_sub_ps(one, t);

        __m256 value = readLinear8(frameA, i, next, t, oneMinusT);
        if constexpr (kFade) {
            const __m256 b = readLinear8(frameB, i, next, t, oneMinusT);
            // Moves value toward frameB by the crossfade: with value 1, b 0 and crossfade 0.25
            // this gives 0.75.
            value = _mm256_add_ps(value, _mm256_mul_ps(_mm256_sub_ps(b, value), crossfade));
        }
        // Output is interleaved by sample: laneL[8 s + k] holds entry k at sample s, so each lane
        // buffer takes 8 n floats.
        _mm256_storeu_ps(laneL + 8 * s, _mm256_mul_ps(gainL, value));
        _mm256_storeu_ps(laneR + 8 * s, _mm256_mul_ps(gainR, value));
    }
    // Phases are written back only once all n samples are done.
    storePhases(group, low.phase);
    storePhases(group + 4, high.phase);
}

// The four-entry form of linear8, with Catmull-Rom or linear reads; t squared and cubed are
// computed once per sample and shared by both frames.
template <bool kFade, bool kCubic>
VANTIK_AVX2 void narrow4(const RenderEntry* group, int n, float* laneL, float* laneR)
{
    PhaseLanes lanes = loadPhases(group);
    const __m128 gainL = _mm_set_ps(group[3].gainL, group[2].gainL, group[1].gainL, group[0].gainL);
    const __m128 gainR = _mm_set_ps(group[3].gainR, group[2].gainR, group[1].gainR, group[0].gainR);
    const float* frameA = group[0].frameA;
    const float* frameB = group[0].frameB;
    const __m128 crossfade = _mm_set1_ps(group[0].crossfade);
    const __m128 one = _mm_set1_ps(1.0f);

    for (int s = 0; s < n; ++s) {
        __m128i i;
        __m128 t;
        stepPhases(lanes, i, t);
        __m128 value, b;
        if constexpr (kCubic) {
            const __m128 t2 = _mm_mul_ps(t, t);
            const __m128 t3 = _mm_mul_ps(t2, t);
            value = readCubic4(frameA, i, t, t2, t3);
            if constexpr (kFade)
                b = readCubic4(frameB, i, t, t2, t3);
        } else {
            const __m128i next = wrapIndex(i, 1);
            const __m128 oneMinusT = _mm_sub_ps(one, t);
            value = readLinear4(frameA, i, next, t, oneMinusT);
            if constexpr (kFade)
                b = readLinear4(frameB, i, next, t, oneMinusT);
        }
        if constexpr (kFade)
            value = _mm_add_ps(value, _mm_mul_ps(_mm_sub_ps(b, value), crossfade));
        // laneL[4 s + k] holds entry k at sample s, so each buffer takes 4 n floats.
        _mm_storeu_ps(laneL + 4 * s, _mm_mul_ps(gainL, value));
        _mm_storeu_ps(laneR + 4 * s, _mm_mul_ps(gainR, value));
    }
    storePhases(group, lanes.phase);
}

} // namespace

void renderGroup8Linear(const RenderEntry* group, int n, float* laneL, float* laneR)
{
    // Only a positive crossfade reads frameB; a crossfade of zero, below zero or NaN takes the
    // variant that reads frameA alone and skips the frameB gathers.
    if (group[0].crossfade > 0.0f)
        linear8<true>(group, n, laneL, laneR);
    else
        linear8<false>(group, n, laneL, laneR);
}

void renderGroup4Linear(const RenderEntry* group, int n, float* laneL, float* laneR)
{
    // As in renderGroup8Linear, group[0].crossfade picks the variant.
    if (group[0].crossfade > 0.0f)
        narrow4<true, false>(group, n, laneL, laneR);
    else
        narrow4<false, false>(group, n, laneL, laneR);
}

void renderGroup4Cubic(const RenderEntry* group, int n, float* laneL, float* laneR)
{
    // A positive crossfade takes the cubic variant that also reads frameB.
    if (group[0].crossfade > 0.0f)
        narrow4<true, true>(group, n, laneL, laneR);
    else
        narrow4<false, true>(group, n, laneL, laneR);
}

} // namespace vantik
