// The sequential list render with AVX2. Sixteen entries at a time step their phases side by side,
// four phase chains in flight; once their fractions are turned into rows of samples, everything
// runs sample-major, one entry (or one run of two copies) at a time, so each entry's
// contributions are added to the outputs and to its oscillator's run as whole vectors of samples,
// in list order, right as they are read. Every operation is the scalar
// render's, one rounding per intrinsic.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "engine/kernels/Avx2Target.h"
#include "engine/oscillators/EntryLanes.h"
#include "engine/oscillators/SequentialListLanes.h"

namespace vantik {

namespace {

constexpr int kBlockEntries = 16;
constexpr int kChains = kBlockEntries / 4;  // phase registers of four entries
constexpr int kTableMask = kRenderTableSize - 1;
constexpr double kTableSize = kRenderTableSize;
constexpr int kSampleBlocks = kRenderMaxSpan / 8;

// One block's table positions: whole index and fraction of each entry's samples.
struct Positions {
    alignas(32) std::int32_t index[kRenderMaxSpan][kBlockEntries];  // sample-major
    alignas(32) float fraction[kRenderMaxSpan][kBlockEntries];      // sample-major
    alignas(32) float value[kBlockEntries][kRenderMaxSpan];         // entry-major
    std::uint16_t lastPoint[kSampleBlocks];  // per eight samples, the entries that read the last point
    int anyLastPoint;                        // the entries that read it in any eight
};

VANTIK_AVX2_INLINE bool allInUnit(const double* v)
{
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    __m256d in = _mm256_castsi256_pd(_mm256_set1_epi32(-1));
    for (int c = 0; c < kChains; ++c) {
        const __m256d a = _mm256_load_pd(v + 4 * c);
        in = _mm256_and_pd(in, _mm256_and_pd(_mm256_cmp_pd(a, zero, _CMP_GE_OQ), _mm256_cmp_pd(a, one, _CMP_LT_OQ)));
    }
    return _mm256_movemask_pd(in) == 0xF;
}

// The positions of samples [from, from + n) (n up to 8) of the block's lanes held as q = 2048 p,
// four lanes a register, the registers' phase chains side by side. Scaling by a power of two
// commutes with the rounding of the phase sums, so q + 2048 increment is 2048 times the scalar
// p + increment, and a wrap by 2048 is the scalar wrap by 1. Quiet: no lane wraps or reaches the
// last point.
template <int Chains, bool Quiet>
VANTIK_AVX2_INLINE void stepPositions(__m256d* q, const __m256d* inc, int from, int n, Positions& at)
{
    const __m256d size = _mm256_set1_pd(kTableSize);
    for (int s = from; s < from + n; ++s) {
        for (int c = 0; c < Chains; ++c) {
            const __m128i i = _mm256_cvttpd_epi32(q[c]);
            const __m128 f = _mm256_cvtpd_ps(_mm256_sub_pd(q[c], _mm256_cvtepi32_pd(i)));
            _mm_store_si128(reinterpret_cast<__m128i*>(at.index[s] + 4 * c), i);
            _mm_store_ps(at.fraction[s] + 4 * c, f);
            const __m256d next = _mm256_add_pd(q[c], inc[c]);
            if constexpr (Quiet) {
                q[c] = next;
            } else {
                // Below 2 x 2048 a wrap loses exactly 2048; the wrapped sum is exact and not negative
                // just when it is due, so its sign picks it.
                const __m256d wrapped = _mm256_sub_pd(next, size);
                q[c] = _mm256_blendv_pd(wrapped, next, wrapped);
            }
        }
    }
}

// The lanes that read the last point in the eight samples from `from`, from their stored
// indices; rows past the span hold index 0. Apart from the stepping, whose registers are full.
template <int Chains>
VANTIK_AVX2_INLINE int lastPointLanes(const Positions& at, int from)
{
    const __m256i last = _mm256_set1_epi32(kTableMask);
    int hits = 0;
    for (int c = 0; c + 1 < Chains; c += 2) {
        __m256i highest = _mm256_load_si256(reinterpret_cast<const __m256i*>(at.index[from] + 4 * c));
        for (int s = from + 1; s < from + 8; ++s)
            highest =
                _mm256_max_epi32(highest, _mm256_load_si256(reinterpret_cast<const __m256i*>(at.index[s] + 4 * c)));
        hits |= _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(highest, last))) << (4 * c);
    }
    if constexpr (Chains % 2 != 0) {
        constexpr int c = Chains - 1;
        __m128i highest = _mm_load_si128(reinterpret_cast<const __m128i*>(at.index[from] + 4 * c));
        for (int s = from + 1; s < from + 8; ++s)
            highest = _mm_max_epi32(highest, _mm_load_si128(reinterpret_cast<const __m128i*>(at.index[s] + 4 * c)));
        hits |= _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(highest, _mm256_castsi256_si128(last)))) << (4 * c);
    }
    return hits;
}

// True when no lane wraps or reaches the last point within n samples: q + n x increment lies below
// it by a margin far above the rounding of n sums.
template <int Chains>
VANTIK_AVX2_INLINE bool quietFor(int n, const __m256d* q, const __m256d* inc)
{
    const __m256d span = _mm256_set1_pd(static_cast<double>(n));
    const __m256d limit = _mm256_set1_pd(kTableMask - 0x1p-9);
    __m256d below = _mm256_castsi256_pd(_mm256_set1_epi32(-1));
    for (int c = 0; c < Chains; ++c)
        below =
            _mm256_and_pd(below, _mm256_cmp_pd(_mm256_add_pd(q[c], _mm256_mul_pd(span, inc[c])), limit, _CMP_LT_OQ));
    return _mm256_movemask_pd(below) == 0xF;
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
    const auto two = [frame](std::int32_t a, std::int32_t b) __attribute__((target("avx2"), always_inline))
    {
        // A 64-bit load that asks no alignment: frame + a need not lie on eight bytes.
        const __m128 first = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frame + a)));
        return _mm_loadh_pi(first, reinterpret_cast<const __m64*>(frame + b));
    };
    const __m256 low = _mm256_insertf128_ps(_mm256_castps128_ps256(two(i[0], i[d])), two(i[4 * d], i[5 * d]), 1);
    const __m256 high =
        _mm256_insertf128_ps(_mm256_castps128_ps256(two(i[2 * d], i[3 * d])), two(i[6 * d], i[7 * d]), 1);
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

// Entry j's table values, eight samples at a time, from its fractions in at.value[j]. Edge: some
// eight of it read the last point, so each eight is checked for it.
template <bool Fade, bool Edge>
struct PlainReads {
    const RenderEntry& e;
    const Positions& at;
    int j;

    VANTIK_AVX2_INLINE __m256 operator()(int b) const
    {
        const std::int32_t* i = &at.index[8 * b][j];
        const __m256 f = _mm256_load_ps(at.value[j] + 8 * b);
        const __m256 rest = _mm256_sub_ps(_mm256_set1_ps(1.0f), f);
        if (Edge && ((at.lastPoint[b] >> j) & 1) != 0)
            return valuesWrapping(e, Fade, i, f, rest);
        __m256 here, next;
        readPairs(e.frameA, i, here, next);
        const __m256 value = blendLinear(here, next, f, rest);
        if constexpr (!Fade)
            return value;
        readPairs(e.frameB, i, here, next);
        const __m256 other = blendLinear(here, next, f, rest);
        return _mm256_add_ps(value, _mm256_mul_ps(_mm256_sub_ps(other, value), _mm256_set1_ps(e.crossfade)));
    }
};

// render(PlainReads<fade, edge>{...}) for an entry read from the positions, or for a run of
// them (lanes j and up) whose crossfades are alike; edge when any of them reads the last point.
template <class Render>
VANTIK_AVX2_INLINE void withPlainReads(const RenderEntry& e, const Positions& at, int j, int lanes, Render render)
{
    const bool edge = ((at.anyLastPoint >> j) & ((1 << lanes) - 1)) != 0;
    if (e.crossfade > 0.0f) {
        if (edge)
            render(std::integral_constant<bool, true>{}, std::integral_constant<bool, true>{});
        else
            render(std::integral_constant<bool, true>{}, std::integral_constant<bool, false>{});
    } else {
        if (edge)
            render(std::integral_constant<bool, false>{}, std::integral_constant<bool, true>{});
        else
            render(std::integral_constant<bool, false>{}, std::integral_constant<bool, false>{});
    }
}

// Entry j's values as the scalar reads left them in at.value[j].
struct StoredValues {
    const float* row;

    VANTIK_AVX2_INLINE __m256 operator()(int b) const { return _mm256_load_ps(row + 8 * b); }
};

// Stores the columns of eight rows at column[j][at], each column's elements in row order, for the
// first 4 x Chains columns. The rows are read in quarters of four lanes, as the positions stored them.
template <int Chains>
VANTIK_AVX2_INLINE void storeColumns(const float (*rows)[kBlockEntries], float (*column)[kRenderMaxSpan], int at)
{
    for (int quarter = 0; quarter < Chains; ++quarter) {
        __m256 r[4];
        for (int k = 0; k < 4; ++k)
            r[k] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(rows[k] + 4 * quarter)),
                                        _mm_load_ps(rows[k + 4] + 4 * quarter), 1);
        const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
        const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
        _mm256_store_ps(column[4 * quarter] + at, _mm256_shuffle_ps(t0, t2, 0x44));
        _mm256_store_ps(column[4 * quarter + 1] + at, _mm256_shuffle_ps(t0, t2, 0xEE));
        _mm256_store_ps(column[4 * quarter + 2] + at, _mm256_shuffle_ps(t1, t3, 0x44));
        _mm256_store_ps(column[4 * quarter + 3] + at, _mm256_shuffle_ps(t1, t3, 0xEE));
    }
}

// Steps m entries' phases (in [0, 1), as their increments) over n samples into at's positions,
// and puts each entry's fractions in its value row, blocks of eight samples. Only the Chains
// registers that hold the m entries are stepped; the lanes past m step phase 0 by 0. With moving
// (sample-major, every increment in [0, 1)) sample s steps by moving[s] in place of increment.
template <int Chains>
VANTIK_AVX2 void plainPositions(const RenderEntry* entries, int m, int n, const double* phase, const double* increment,
                                Positions& at, const double (*moving)[kBlockEntries] = nullptr)
{
    const __m256d scale = _mm256_set1_pd(kTableSize);
    __m256d q[Chains], inc[Chains];
    for (int c = 0; c < Chains; ++c) {
        q[c] = _mm256_mul_pd(_mm256_load_pd(phase + 4 * c), scale);
        inc[c] = moving != nullptr ? _mm256_setzero_pd() : _mm256_mul_pd(_mm256_load_pd(increment + 4 * c), scale);
    }
    const int blocks = (n + 7) / 8;
    for (int s = n; s < 8 * blocks; ++s)
        for (int c = 0; c < Chains; ++c) {
            _mm_store_si128(reinterpret_cast<__m128i*>(at.index[s] + 4 * c), _mm_setzero_si128());
            _mm_store_ps(at.fraction[s] + 4 * c, _mm_setzero_ps());
        }
    // Eight samples at a time, so a lane that wraps slows down only the eight it wraps in.
    at.anyLastPoint = 0;
    for (int b = 0; b < blocks; ++b) {
        const int span = std::min(8, n - 8 * b);
        if (moving != nullptr) {
            for (int t = 8 * b; t < 8 * b + span; ++t) {
                for (int c = 0; c < Chains; ++c)
                    inc[c] = _mm256_mul_pd(_mm256_load_pd(moving[t] + 4 * c), scale);
                stepPositions<Chains, false>(q, inc, t, 1, at);
            }
            at.lastPoint[b] = static_cast<std::uint16_t>(lastPointLanes<Chains>(at, 8 * b));
            at.anyLastPoint |= at.lastPoint[b];
        } else if (quietFor<Chains>(span, q, inc)) {
            stepPositions<Chains, true>(q, inc, 8 * b, span, at);
            at.lastPoint[b] = 0;
        } else {
            stepPositions<Chains, false>(q, inc, 8 * b, span, at);
            at.lastPoint[b] = static_cast<std::uint16_t>(lastPointLanes<Chains>(at, 8 * b));
            at.anyLastPoint |= at.lastPoint[b];
        }
    }
    alignas(32) double p[4 * Chains];
    const __m256d unscale = _mm256_set1_pd(1.0 / kTableSize);
    for (int c = 0; c < Chains; ++c)
        _mm256_store_pd(p + 4 * c, _mm256_mul_pd(q[c], unscale));
    for (int j = 0; j < m; ++j)
        *entries[j].phase = p[j];

    for (int b = 0; b < blocks; ++b)
        storeColumns<Chains>(at.fraction + 8 * b, at.value, 8 * b);
}

// While the pitch moves: the increments of m entries (lane j entry block[j], copy copy[j] of its
// oscillator) at each of n samples, sample-major, as MovingTuning gives them; lanes past m get 0.
VANTIK_AVX2 void movingIncrements(const RenderEntry* block, const std::int32_t* copy, int m, int n,
                                  const MovingTuning& tuning, double (*increment)[kBlockEntries])
{
    alignas(32) double ratio[kBlockEntries] = {};
    for (int j = 0; j < m; ++j)
        ratio[j] = tuning.pitchRatio[block[j].oscillator];
    const int chains = (m + 3) / 4;
    const __m256d rate = _mm256_set1_pd(tuning.sampleRate);
    for (int s = 0; s < n; ++s) {
        const __m256d fv = _mm256_set1_pd(static_cast<double>(tuning.frequency[s]));
        for (int c = 0; c < kChains; ++c) {
            if (c >= chains) {
                _mm256_store_pd(increment[s] + 4 * c, _mm256_setzero_pd());
                continue;
            }
            // retuneRenderList's increment: (ratio x fv, times the copy's ratio) / rate.
            __m256d f = _mm256_mul_pd(_mm256_load_pd(ratio + 4 * c), fv);
            if (tuning.copyRatio != nullptr)
                f = _mm256_mul_pd(
                    f, _mm256_mask_i32gather_pd(_mm256_setzero_pd(), tuning.copyRatio[s],
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(copy + 4 * c)),
                                                _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8));
            _mm256_store_pd(increment[s] + 4 * c, _mm256_div_pd(f, rate));
        }
    }
}

// Phases or increments outside [0, 1): the scalar reads, entry by entry; with moving increments
// (sample-major, as movingIncrements leaves them) each sample's own.
void generalValues(const RenderEntry* entries, int m, int n, Positions& at,
                   const double (*moving)[kBlockEntries] = nullptr)
{
    for (int j = 0; j < m; ++j) {
        const RenderEntry& e = entries[j];
        double p = *e.phase;
        for (int s = 0; s < n; ++s) {
            at.value[j][s] = renderEntryRead::entryValue(e, p, false);
            p = renderEntryRead::advancedPhase(p, moving != nullptr ? moving[s][j] : e.increment);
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

// The largest lanes of left and right, stored at *l and *r. Each lane holds the starting peak or a
// magnitude above it (a NaN peak stays in every lane), so no two lanes are zeros of different signs
// and the order of the comparisons does not matter.
VANTIK_AVX2_INLINE void storeWidest(__m256 left, __m256 right, float* l, float* r)
{
    __m256 v = _mm256_max_ps(_mm256_permute2f128_ps(left, right, 0x20), _mm256_permute2f128_ps(left, right, 0x31));
    v = _mm256_max_ps(v, _mm256_permute_ps(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm256_max_ps(v, _mm256_permute_ps(v, _MM_SHUFFLE(2, 3, 0, 1)));
    _mm_store_ss(l, _mm256_castps256_ps128(v));
    _mm_store_ss(r, _mm256_extractf128_ps(v, 1));
}

// The span's sums: the outputs and the run of the oscillator whose entries are being added.
struct Sums {
    alignas(32) float left[kRenderMaxSpan];
    alignas(32) float right[kRenderMaxSpan];
    alignas(32) float runL[kRenderMaxSpan];
    alignas(32) float runR[kRenderMaxSpan];
    __m256 lastOutside;  // lanes past the span in its last block of eight
};

// One entry's contributions, added to the outputs and to its oscillator's run, which it starts
// from +0 when it is the run's first entry; the run's last entry raises the peaks by it.
template <int Blocks, bool Starts, bool Ends, class Values>
VANTIK_AVX2_INLINE void addEntry(const RenderEntry& e, Values values, Sums& sums, float* peakL, float* peakR)
{
    const int o = e.oscillator;
    const __m256 gainL = _mm256_set1_ps(e.gainL);
    const __m256 gainR = _mm256_set1_ps(e.gainR);
    __m256 highL = _mm256_set1_ps(peakL[o]);
    __m256 highR = _mm256_set1_ps(peakR[o]);
    for (int b = 0; b < Blocks; ++b) {
        const __m256 v = values(b);
        const __m256 l = _mm256_mul_ps(gainL, v);
        const __m256 r = _mm256_mul_ps(gainR, v);
        _mm256_store_ps(sums.left + 8 * b, _mm256_add_ps(_mm256_load_ps(sums.left + 8 * b), l));
        _mm256_store_ps(sums.right + 8 * b, _mm256_add_ps(_mm256_load_ps(sums.right + 8 * b), r));
        const __m256 runL = _mm256_add_ps(Starts ? _mm256_setzero_ps() : _mm256_load_ps(sums.runL + 8 * b), l);
        const __m256 runR = _mm256_add_ps(Starts ? _mm256_setzero_ps() : _mm256_load_ps(sums.runR + 8 * b), r);
        if constexpr (Ends) {
            const __m256 outside = b + 1 == Blocks ? sums.lastOutside : _mm256_setzero_ps();
            highL = raisedPeak(highL, runL, outside);
            highR = raisedPeak(highR, runR, outside);
        } else {
            _mm256_store_ps(sums.runL + 8 * b, runL);
            _mm256_store_ps(sums.runR + 8 * b, runR);
        }
    }
    if constexpr (Ends) {
        storeWidest(highL, highR, peakL + o, peakR + o);
    }
}

template <int Blocks, class Values>
VANTIK_AVX2_INLINE void addEntryAt(const RenderEntry& e, bool starts, bool ends, Values values, Sums& sums,
                                   float* peakL, float* peakR)
{
    if (starts) {
        if (ends)
            addEntry<Blocks, true, true>(e, values, sums, peakL, peakR);
        else
            addEntry<Blocks, true, false>(e, values, sums, peakL, peakR);
    } else {
        if (ends)
            addEntry<Blocks, false, true>(e, values, sums, peakL, peakR);
        else
            addEntry<Blocks, false, false>(e, values, sums, peakL, peakR);
    }
}

// The lanes past the span in its last block of eight, all bits set.
VANTIK_AVX2_INLINE __m256 lastBlockOutside(int n)
{
    alignas(32) std::int32_t outsideBits[8];
    const int lastBlock = 8 * ((n + 7) / 8 - 1);
    for (int t = 0; t < 8; ++t)
        outsideBits[t] = lastBlock + t < n ? 0 : -1;
    return _mm256_load_ps(reinterpret_cast<const float*>(outsideBits));
}

// blockPositions while the pitch moves (copy: each entry's copy index in its oscillator's run).
VANTIK_AVX2 bool movingBlockPositions(const RenderEntry* block, const std::int32_t* copy, int m, int n,
                                      const MovingTuning& tuning, Positions& at)
{
    alignas(32) double phase[kBlockEntries] = {};
    alignas(32) double increment[kRenderMaxSpan][kBlockEntries];
    for (int j = 0; j < m; ++j)
        phase[j] = *block[j].phase;
    movingIncrements(block, copy, m, n, tuning, increment);
    bool plain = allInUnit(phase);
    for (int s = 0; s < n && plain; ++s)
        plain = allInUnit(increment[s]);
    if (!plain)
        generalValues(block, m, n, at, increment);
    else if (m <= 4)
        plainPositions<1>(block, m, n, phase, nullptr, at, increment);
    else if (m <= 8)
        plainPositions<2>(block, m, n, phase, nullptr, at, increment);
    else if (m <= 12)
        plainPositions<3>(block, m, n, phase, nullptr, at, increment);
    else
        plainPositions<4>(block, m, n, phase, nullptr, at, increment);
    return plain;
}

// The positions of m entries (up to sixteen) over n samples, or their values where a phase or an
// increment lies outside [0, 1); true for the positions.
VANTIK_AVX2_INLINE bool blockPositions(const RenderEntry* block, int m, int n, Positions& at)
{
    alignas(32) double phase[kBlockEntries] = {};
    alignas(32) double increment[kBlockEntries] = {};
    for (int j = 0; j < m; ++j) {
        phase[j] = *block[j].phase;
        increment[j] = block[j].increment;
    }
    const bool plain = allInUnit(phase) && allInUnit(increment);
    if (!plain)
        generalValues(block, m, n, at);
    else if (m <= 4)
        plainPositions<1>(block, m, n, phase, increment, at);
    else if (m <= 8)
        plainPositions<2>(block, m, n, phase, increment, at);
    else if (m <= 12)
        plainPositions<3>(block, m, n, phase, increment, at);
    else
        plainPositions<4>(block, m, n, phase, increment, at);
    return plain;
}

// The list a block of entries at a time: each block's positions, then add(k, j, plain) for its entries
// in list order (entry k in lane j of the positions; plain as blockPositions gives it).
template <class Add>
VANTIK_AVX2_INLINE void inListOrder(const RenderEntry* entries, int count, int n, Positions& at, Add add)
{
    for (int first = 0; first < count; first += kBlockEntries) {
        const int m = std::min(kBlockEntries, count - first);
        const bool plain = blockPositions(entries + first, m, n, at);
        for (int j = 0; j < m; ++j)
            add(first + j, j, plain);
    }
}

// render(std::integral_constant<int, blocks>) for the span's blocks of eight samples, so the
// loops over them unroll.
template <class Render>
VANTIK_AVX2_INLINE void withBlocks(int n, Render render)
{
    switch ((n + 7) / 8) {
    case 1:
        render(std::integral_constant<int, 1>{});
        break;
    case 2:
        render(std::integral_constant<int, 2>{});
        break;
    case 3:
        render(std::integral_constant<int, 3>{});
        break;
    default:
        render(std::integral_constant<int, 4>{});
        break;
    }
}

// A whole run of two entries a and b: each sample's sums take a's contribution, then b's, and
// the run (+0 + a's) + b's raises the peaks, with the outputs and the run in registers. The run
// is taken as a's + b's: it differs from it only in the sign of a zero, and a NaN leaves the peak
// as it is either way, so the peaks are the same.
template <int Blocks, class Values>
VANTIK_AVX2_INLINE void addPair(const RenderEntry& a, const RenderEntry& b, Values valuesA, Values valuesB, Sums& sums,
                                float* peakL, float* peakR)
{
    const int o = a.oscillator;
    const __m256 gainLA = _mm256_set1_ps(a.gainL), gainRA = _mm256_set1_ps(a.gainR);
    const __m256 gainLB = _mm256_set1_ps(b.gainL), gainRB = _mm256_set1_ps(b.gainR);
    __m256 highL = _mm256_set1_ps(peakL[o]);
    __m256 highR = _mm256_set1_ps(peakR[o]);
    for (int s = 0; s < Blocks; ++s) {
        const __m256 va = valuesA(s);
        const __m256 la = _mm256_mul_ps(gainLA, va), ra = _mm256_mul_ps(gainRA, va);
        const __m256 vb = valuesB(s);
        const __m256 lb = _mm256_mul_ps(gainLB, vb), rb = _mm256_mul_ps(gainRB, vb);
        _mm256_store_ps(sums.left + 8 * s, _mm256_add_ps(_mm256_add_ps(_mm256_load_ps(sums.left + 8 * s), la), lb));
        _mm256_store_ps(sums.right + 8 * s, _mm256_add_ps(_mm256_add_ps(_mm256_load_ps(sums.right + 8 * s), ra), rb));
        const __m256 outside = s + 1 == Blocks ? sums.lastOutside : _mm256_setzero_ps();
        highL = raisedPeak(highL, _mm256_add_ps(la, lb), outside);
        highR = raisedPeak(highR, _mm256_add_ps(ra, rb), outside);
    }
    storeWidest(highL, highR, peakL + o, peakR + o);
}

template <int Blocks>
VANTIK_AVX2 void renderSequential(const RenderEntry* entries, int count, int n, float* outL, float* outR, float* peakL,
                                  float* peakR, const MovingTuning* tuning = nullptr)
{
    Sums sums;
    std::fill(sums.left, sums.left + kRenderMaxSpan, 0.0f);
    std::fill(sums.right, sums.right + kRenderMaxSpan, 0.0f);
    std::copy(outL, outL + n, sums.left);
    std::copy(outR, outR + n, sums.right);
    sums.lastOutside = lastBlockOutside(n);

    Positions at;
    bool starts = true;         // entry k is its run's first: the entry before ended its own
    std::int32_t nextCopy = 0;  // the copy index of the entry after the last, in its oscillator's run
    for (int first = 0; first < count; first += kBlockEntries) {
        const int m = std::min(kBlockEntries, count - first);
        bool plain;
        if (tuning != nullptr) {
            alignas(16) std::int32_t copy[kBlockEntries] = {};
            for (int j = 0; j < m; ++j) {
                const int k = first + j;
                copy[j] = k > 0 && entries[k - 1].oscillator == entries[k].oscillator ? nextCopy : 0;
                nextCopy = copy[j] + 1;
            }
            plain = movingBlockPositions(entries + first, copy, m, n, *tuning, at);
        } else {
            plain = blockPositions(entries + first, m, n, at);
        }
        for (int j = 0; j < m; ++j) {
            const int k = first + j;
            const RenderEntry& e = entries[k];
            const bool ends = k + 1 == count || entries[k + 1].oscillator != e.oscillator;
            // A run of two copies read alike (unison 2) takes both entries at once.
            if (plain && starts && !ends && j + 1 < m && (k + 2 == count || entries[k + 2].oscillator != e.oscillator)
                && (e.crossfade > 0.0f) == (entries[k + 1].crossfade > 0.0f)) {
                const RenderEntry& next = entries[k + 1];
                withPlainReads(
                    e, at, j, 2, [&](auto fade, auto edge) __attribute__((target("avx2"), always_inline)) {
                        using Reads = PlainReads<decltype(fade)::value, decltype(edge)::value>;
                        addPair<Blocks>(e, next, Reads{e, at, j}, Reads{next, at, j + 1}, sums, peakL, peakR);
                    });
                ++j;
                starts = true;
                continue;
            }
            if (!plain) {
                addEntryAt<Blocks>(e, starts, ends, StoredValues{at.value[j]}, sums, peakL, peakR);
            } else {
                withPlainReads(
                    e, at, j, 1, [&](auto fade, auto edge) __attribute__((target("avx2"), always_inline)) {
                        using Reads = PlainReads<decltype(fade)::value, decltype(edge)::value>;
                        addEntryAt<Blocks>(e, starts, ends, Reads{e, at, j}, sums, peakL, peakR);
                    });
            }
            starts = ends;
        }
    }
    std::copy(sums.left, sums.left + n, outL);
    std::copy(sums.right, sums.right + n, outR);
}

}  // namespace

VANTIK_AVX2 void renderListSequentialAvx2(const RenderEntry* entries, int count, int n, float* outL, float* outR,
                                          float* peakL, float* peakR) noexcept
{
    if (count < 1 || n < 1)
        return;
    withBlocks(
        n, [&](auto blocks) __attribute__((target("avx2"))) {
            renderSequential<decltype(blocks)::value>(entries, count, n, outL, outR, peakL, peakR);
        });
}

VANTIK_AVX2 void renderListSequentialMovingAvx2(const RenderEntry* entries, int count, int n,
                                                const MovingTuning& tuning, float* outL, float* outR, float* peakL,
                                                float* peakR) noexcept
{
    if (count < 1 || n < 1)
        return;
    withBlocks(
        n, [&](auto blocks) __attribute__((target("avx2"))) {
            renderSequential<decltype(blocks)::value>(entries, count, n, outL, outR, peakL, peakR, &tuning);
        });
}

// A list whose every oscillator has one entry (the entry lanes' lists) takes the same reads; each
// entry is its oscillator's whole run, so it needs no run buffers, and the voice's sums stay in
// registers across the list.
namespace {

struct RegisterSums {
    __m256 left[kSampleBlocks];
    __m256 right[kSampleBlocks];
    __m256 lastOutside;  // lanes past the span in its last block of eight
};

// One entry's contributions into the sums; its oscillator's peak is the largest |contribution|
// (its run is 0 + l, whose magnitude is that of l).
template <int Blocks, class Values>
VANTIK_AVX2_INLINE void addSingle(const RenderEntry& e, Values values, RegisterSums& sums, float* peakL, float* peakR)
{
    const int o = e.oscillator;
    const __m256 gainL = _mm256_set1_ps(e.gainL);
    const __m256 gainR = _mm256_set1_ps(e.gainR);
    __m256 highL = _mm256_set1_ps(peakL[o]);
    __m256 highR = _mm256_set1_ps(peakR[o]);
    for (int b = 0; b < Blocks; ++b) {
        const __m256 v = values(b);
        const __m256 l = _mm256_mul_ps(gainL, v);
        const __m256 r = _mm256_mul_ps(gainR, v);
        sums.left[b] = _mm256_add_ps(sums.left[b], l);
        sums.right[b] = _mm256_add_ps(sums.right[b], r);
        const __m256 outside = b + 1 == Blocks ? sums.lastOutside : _mm256_setzero_ps();
        highL = raisedPeak(highL, l, outside);
        highR = raisedPeak(highR, r, outside);
    }
    storeWidest(highL, highR, peakL + o, peakR + o);
}

template <int Blocks>
VANTIK_AVX2 void renderSingles(const RenderEntry* entries, int count, int n, float* outL, float* outR, float* peakL,
                               float* peakR)
{
    alignas(32) float left[kRenderMaxSpan] = {};
    alignas(32) float right[kRenderMaxSpan] = {};
    std::copy(outL, outL + n, left);
    std::copy(outR, outR + n, right);
    RegisterSums sums;
    for (int b = 0; b < Blocks; ++b) {
        sums.left[b] = _mm256_load_ps(left + 8 * b);
        sums.right[b] = _mm256_load_ps(right + 8 * b);
    }
    sums.lastOutside = lastBlockOutside(n);

    Positions at;
    inListOrder(
        entries, count, n, at, [&](int k, int j, bool plain) __attribute__((target("avx2"))) {
            const RenderEntry& e = entries[k];
            if (!plain)
                addSingle<Blocks>(e, StoredValues{at.value[j]}, sums, peakL, peakR);
            else
                withPlainReads(
                    e, at, j, 1, [&](auto fade, auto edge) __attribute__((target("avx2"), always_inline)) {
                        addSingle<Blocks>(e, PlainReads<decltype(fade)::value, decltype(edge)::value>{e, at, j}, sums,
                                          peakL, peakR);
                    });
        });
    for (int b = 0; b < Blocks; ++b) {
        _mm256_store_ps(left + 8 * b, sums.left[b]);
        _mm256_store_ps(right + 8 * b, sums.right[b]);
    }
    std::copy(left, left + n, outL);
    std::copy(right, right + n, outR);
}

}  // namespace

VANTIK_AVX2 void renderEntryListAvx2(const RenderEntry* entries, int count, int n, float* left, float* right,
                                     float* peakL, float* peakR) noexcept
{
    if (count < 1 || n < 1)
        return;
    withBlocks(
        n, [&](auto blocks) __attribute__((target("avx2"))) {
            renderSingles<decltype(blocks)::value>(entries, count, n, left, right, peakL, peakR);
        });
}

}  // namespace vantik
