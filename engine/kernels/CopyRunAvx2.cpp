// A copy's run of table reads eight samples to a register: the four-lane reads of GeneralRun.cpp
// (TableLanes.h) lane for lane, so every sample gets the same bits.

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

#include "engine/kernels/Avx2Target.h"
#include "engine/oscillators/CopyRunReads.h"
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/PhaseLanes.h"
#include "engine/oscillators/TableLanes.h"

namespace vantik {

namespace {

constexpr int kEight = 8;

VANTIK_AVX2_INLINE __m256 linearEight(__m256 y1, __m256 y2, __m256 t)
{
    return _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), t), y1), _mm256_mul_ps(t, y2));
}

VANTIK_AVX2_INLINE __m256 cubicEight(__m256 y0, __m256 y1, __m256 y2, __m256 y3, __m256 t)
{
    const __m256 t2 = _mm256_mul_ps(t, t);
    const __m256 t3 = _mm256_mul_ps(t2, t);
    const __m256 a3 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(-3.0f), y2),
                                                  _mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(3.0f), y1), y0)),
                                    y3);
    const __m256 a2 = _mm256_sub_ps(
        _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(4.0f), y2),
                      _mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(2.0f), y0), _mm256_mul_ps(_mm256_set1_ps(5.0f), y1))),
        y3);
    const __m256 inner =
        _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(2.0f), y1), _mm256_mul_ps(_mm256_sub_ps(y2, y0), t));
    return _mm256_mul_ps(_mm256_set1_ps(0.5f),
                         _mm256_add_ps(_mm256_mul_ps(a3, t3), _mm256_add_ps(_mm256_mul_ps(a2, t2), inner)));
}

// tablePositions of eight phases: the whole indices returned, the fractions into t.
VANTIK_AVX2_INLINE __m256i positionsEight(const double* at, __m256& t)
{
    const __m256d cycle = _mm256_set1_pd(static_cast<double>(wt::kCycleSamples));
    __m128i whole[2];
    __m128 fraction[2];
    for (int h = 0; h < 2; ++h) {
        const __m256d p = _mm256_loadu_pd(at + 4 * h);
        const __m256d wrapped = _mm256_and_pd(p, _mm256_cmp_pd(p, _mm256_setzero_pd(), _CMP_NEQ_UQ));
        const __m256d x = _mm256_mul_pd(wrapped, cycle);
        whole[h] = _mm256_cvttpd_epi32(x);
        fraction[h] = _mm256_cvtpd_ps(_mm256_sub_pd(x, _mm256_cvtepi32_pd(whole[h])));
    }
    t = _mm256_setr_m128(fraction[0], fraction[1]);
    return _mm256_setr_m128i(whole[0], whole[1]);
}

// Lanes j and j + 4 of a row load, in the low and the high half.
VANTIK_AVX2_INLINE __m256 pairOfRows(__m128 low, __m128 high) { return _mm256_setr_m128(low, high); }

// readLevelRows of eight lanes whose neighbours do not wrap around the cycle's end: lane j reads
// from frame[j] + at[j], its mip level's offset and whole index.
template <bool Cubic, class Frames>
VANTIK_AVX2_INLINE __m256 readRowsEight(Frames frame, const int* at, __m256 t)
{
    if constexpr (!Cubic) {
        const auto pair = [&](int j) {
            return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frame[j] + at[j])));
        };
        __m256 r[4];
        for (int j = 0; j < 4; ++j)
            r[j] = pairOfRows(pair(j), pair(j + 4));
        // y1 y1' y2 y2' of lanes 0 and 1 (4 and 5 above), and of lanes 2 and 3 (6 and 7)
        const __m256d r01 = _mm256_castps_pd(_mm256_unpacklo_ps(r[0], r[1]));
        const __m256d r23 = _mm256_castps_pd(_mm256_unpacklo_ps(r[2], r[3]));
        return linearEight(_mm256_castpd_ps(_mm256_unpacklo_pd(r01, r23)),
                           _mm256_castpd_ps(_mm256_unpackhi_pd(r01, r23)), t);
    } else {
        __m256 r[4];
        for (int j = 0; j < 4; ++j)
            r[j] = pairOfRows(_mm_loadu_ps(frame[j] + at[j] - 1), _mm_loadu_ps(frame[j + 4] + at[j + 4] - 1));
        // _MM_TRANSPOSE4_PS in each half
        const __m256d lo01 = _mm256_castps_pd(_mm256_unpacklo_ps(r[0], r[1]));
        const __m256d lo23 = _mm256_castps_pd(_mm256_unpacklo_ps(r[2], r[3]));
        const __m256d hi01 = _mm256_castps_pd(_mm256_unpackhi_ps(r[0], r[1]));
        const __m256d hi23 = _mm256_castps_pd(_mm256_unpackhi_ps(r[2], r[3]));
        return cubicEight(
            _mm256_castpd_ps(_mm256_unpacklo_pd(lo01, lo23)), _mm256_castpd_ps(_mm256_unpackhi_pd(lo01, lo23)),
            _mm256_castpd_ps(_mm256_unpacklo_pd(hi01, hi23)), _mm256_castpd_ps(_mm256_unpackhi_pd(hi01, hi23)), t);
    }
}

// The lanes' frames, each its own or one for all.
struct EachFrame {
    const float* const* frame;
    const float* operator[](int j) const { return frame[j]; }
};
struct OneFrame {
    const float* frame;
    const float* operator[](int) const { return frame; }
};

// A group with a lane whose neighbours wrap: readLevels' single loads, half by half.
template <bool Cubic>
VANTIK_AVX2_INLINE __m256 readLevelsEight(const float* const* frame, const int* mip, __m256i whole, __m256 t)
{
    const float* level[kEight];
    for (int j = 0; j < kEight; ++j)
        level[j] = frame[j] + std::ptrdiff_t(mip[j]) * wt::kCycleSamples;
    alignas(32) int i[kEight];
    _mm256_store_si256(reinterpret_cast<__m256i*>(i), whole);
    return pairOfRows(readLevels<Cubic>(level, i, _mm256_castps256_ps128(t)),
                      readLevels<Cubic>(level + 4, i + 4, _mm256_extractf128_ps(t, 1)));
}

// The first frames' reads of a group of eight, and when the group fades, the second frames' and the
// crossfade; a lane without crossfade keeps its first frame's read as it is.
template <bool Cubic>
VANTIK_AVX2_INLINE __m256 readGroup(const RunFrames& frames, int first, const int* mip, __m256i whole, __m256 t)
{
    constexpr int n = wt::kCycleSamples;
    static_assert((n & (n - 1)) == 0);
    const __m256i aboveLow = _mm256_cmpgt_epi32(whole, _mm256_set1_epi32(Cubic ? 0 : -1));
    const __m256i belowHigh = _mm256_cmpgt_epi32(_mm256_set1_epi32(Cubic ? n - 2 : n - 1), whole);
    const bool inside = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(aboveLow, belowHigh))) == 0xFF;
    const bool fades = frames.fades[first / 4] || frames.fades[first / 4 + 1];
    __m256 a, b;
    if (inside) {
        // The mip level's offset and the whole index in one.
        alignas(32) int at[kEight];
        const __m256i level = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mip));
        _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                           _mm256_add_epi32(_mm256_slli_epi32(level, std::countr_zero(unsigned(n))), whole));
        if (frames.uniform) {
            a = readRowsEight<Cubic>(OneFrame{frames.first[0]}, at, t);
            if (!fades)
                return a;
            b = readRowsEight<Cubic>(OneFrame{frames.second[0]}, at, t);
        } else {
            a = readRowsEight<Cubic>(EachFrame{frames.first + first}, at, t);
            if (!fades)
                return a;
            b = readRowsEight<Cubic>(EachFrame{frames.second + first}, at, t);
        }
    } else {
        a = readLevelsEight<Cubic>(frames.first + first, mip, whole, t);
        if (!fades)
            return a;
        b = readLevelsEight<Cubic>(frames.second + first, mip, whole, t);
    }
    const __m256 cf = _mm256_loadu_ps(frames.crossfade + first);
    const __m256 faded = _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), cf));
    return _mm256_blendv_ps(faded, a, _mm256_cmp_ps(cf, _mm256_setzero_ps(), _CMP_EQ_OQ));
}

template <bool Cubic>
VANTIK_AVX2 void readRun(const RunFrames& frames, int count, const double* at, const int* mip, float* y)
{
    for (int first = 0; first < count; first += kEight) {
        __m256 t;
        const __m256i whole = positionsEight(at + first, t);
        _mm256_storeu_ps(y + first, readGroup<Cubic>(frames, first, mip + first, whole, t));
    }
}

// advancedPhases of four lanes: p + increment, less its floor once it reaches 1.
VANTIK_AVX2_INLINE __m256d advancedQuad(__m256d p, __m256d increment)
{
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d next = _mm256_add_pd(p, increment);
    const __m256d reached = _mm256_cmp_pd(next, one, _CMP_GE_OS);
    const int reachedLanes = _mm256_movemask_pd(reached);
    if (reachedLanes == 0)
        return next;
    if ((reachedLanes & ~_mm256_movemask_pd(_mm256_cmp_pd(next, _mm256_set1_pd(2.0), _CMP_LT_OS))) == 0)
        return _mm256_sub_pd(next, _mm256_and_pd(reached, one));
    alignas(32) double lane[4];
    _mm256_store_pd(lane, next);
    wrapPhaseLanes(lane, 4);
    return _mm256_load_pd(lane);
}

// Four copies' phase chain with the increments and mip levels of the frequencies it last took;
// takeQuad's first call sets them all.
struct QuadChain {
    __m256d phase;
    __m256d increment;
    __m256d last;
    __m256d mipLo;  // the spans of frequencies that keep each lane's mip level
    __m256d mipHi;
    int mip[4];
    int live;  // the lanes that are copies; a lane past them counts as inside its span
};

// The copies' frequencies at a sample: the increments and mip levels stay while they keep their
// bits, the levels also while they stay inside their spans (a level taken again inside its span
// is the same level).
VANTIK_AVX2_INLINE void takeQuad(QuadChain& chain, __m256d f, bool first, const CopyChainRun& run)
{
    if (!first) {
        const __m256i same = _mm256_cmpeq_epi64(_mm256_castpd_si256(f), _mm256_castpd_si256(chain.last));
        if (_mm256_movemask_pd(_mm256_castsi256_pd(same)) == 0xF)
            return;
    }
    chain.last = f;
    chain.increment = _mm256_div_pd(f, _mm256_set1_pd(run.sampleRate));
    const int inside = first ? 0
                             : _mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(f, chain.mipLo, _CMP_GT_OS),
                                                                _mm256_cmp_pd(f, chain.mipHi, _CMP_LT_OS)));
    if (first || (inside & chain.live) != chain.live) {
        mipLevelsOfPair(_mm256_castpd256_pd128(f), run.bandLimit, chain.mip);
        mipLevelsOfPair(_mm256_extractf128_pd(f, 1), run.bandLimit, chain.mip + 2);
        alignas(32) double lo[4], hi[4];
        for (int j = 0; j < 4; ++j)
            mipLevelSpan(chain.mip[j], run.bandLimit, lo[j], hi[j]);
        chain.mipLo = _mm256_load_pd(lo);
        chain.mipHi = _mm256_load_pd(hi);
    }
}

}  // namespace

VANTIK_AVX2 bool planCopyReadsWide(const CopyChainRun& run, double* phase, double (*at)[kCopyRunRow],
                                   int (*mip)[kCopyRunRow]) noexcept
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    __m256d inUnit = _mm256_castsi256_pd(_mm256_set1_epi32(-1));
    for (int a = 0; a < run.copies; a += 4) {  // copies a to a + 3
        const int lanes = std::min(4, run.copies - a);
        alignas(32) double lane[4] = {0.0, 0.0, 0.0, 0.0};
        std::copy(phase + a, phase + a + lanes, lane);
        QuadChain chain;
        chain.phase = _mm256_load_pd(lane);
        chain.live = (1 << lanes) - 1;
        takeQuad(chain, _mm256_loadu_pd(&run.frequency[0][a]), true, run);
        double* const row[4] = {at[a], at[a + 1], at[a + 2], at[a + 3]};
        int* const levels[4] = {mip[a], mip[a + 1], mip[a + 2], mip[a + 3]};
        for (int q = 0; q < run.count; ++q) {
            if (!run.steady && q > 0)
                takeQuad(chain, _mm256_loadu_pd(&run.frequency[q][a]), false, run);
            const __m256d ph = chain.phase;
            inUnit = _mm256_and_pd(
                inUnit, _mm256_and_pd(_mm256_cmp_pd(ph, zero, _CMP_GE_OS), _mm256_cmp_pd(ph, one, _CMP_LT_OS)));
            const __m128d low = _mm256_castpd256_pd128(ph);
            const __m128d high = _mm256_extractf128_pd(ph, 1);
            _mm_storel_pd(row[0] + q, low);
            _mm_storeh_pd(row[1] + q, low);
            _mm_storel_pd(row[2] + q, high);
            _mm_storeh_pd(row[3] + q, high);
            if (!run.steady)
                for (int j = 0; j < 4; ++j)
                    levels[j][q] = chain.mip[j];
            chain.phase = advancedQuad(ph, chain.increment);
        }
        if (run.steady)
            for (int j = 0; j < 4; ++j)
                std::fill(levels[j], levels[j] + run.count, chain.mip[j]);
        _mm256_store_pd(lane, chain.phase);
        std::copy(lane, lane + lanes, phase + a);
    }
    for (int j = 0; j < run.copies; ++j) {
        std::fill(at[j] + run.count, at[j] + run.count + kCopyRunPad, 0.0);
        std::fill(mip[j] + run.count, mip[j] + run.count + kCopyRunPad, 0);
    }
    return _mm256_movemask_pd(inUnit) == 0xF;
}

void readCopyRunWide(const RunFrames& frames, int count, const double* at, const int* mip, bool cubic,
                     float* y) noexcept
{
    if (cubic)
        readRun<true>(frames, count, at, mip, y);
    else
        readRun<false>(frames, count, at, mip, y);
}

VANTIK_AVX2 bool distortPhasesWide(double* phase, int count, float pd) noexcept
{
    alignas(32) double sine[kCopyRunRow];
    for (int q = 0; q < count; ++q)
        sine[q] = std::sin(kPdTwoPi * phase[q]);
    // distortedPhase: x := phase + depth x sine, then x - floor(x), NaN to 0.
    const __m256d depth = _mm256_set1_pd(kPdDepth * pd);
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    __m256d inUnit = _mm256_castsi256_pd(_mm256_set1_epi32(-1));
    int q = 0;
    for (; q + 4 <= count; q += 4) {
        const __m256d x = _mm256_add_pd(_mm256_loadu_pd(phase + q), _mm256_mul_pd(depth, _mm256_load_pd(sine + q)));
        const __m256d w = _mm256_sub_pd(x, _mm256_floor_pd(x));
        const __m256d p = _mm256_and_pd(_mm256_cmp_pd(w, w, _CMP_EQ_OQ), w);
        _mm256_storeu_pd(phase + q, p);
        inUnit =
            _mm256_and_pd(inUnit, _mm256_and_pd(_mm256_cmp_pd(p, zero, _CMP_GE_OQ), _mm256_cmp_pd(p, one, _CMP_LT_OQ)));
    }
    bool scalarInUnit = true;
    for (; q < count; ++q) {
        phase[q] = distortedPhase(phase[q], pd);
        scalarInUnit = scalarInUnit && phase[q] >= 0.0 && phase[q] < 1.0;
    }
    return scalarInUnit && _mm256_movemask_pd(inUnit) == 0xF;
}

}  // namespace vantik
