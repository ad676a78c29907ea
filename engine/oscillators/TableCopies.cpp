/*
 * Reads one sample of each table-reading unison copy and advances their phases, four copies per
 * group in SSE2 lanes. For each group it loads the phases and frequencies, takes increments and
 * mip levels from a matching CopyReadMemo group or computes them with copyIncrementsAndLevels and
 * stores them back, picks each lane's level rows, reads through readLanes, and writes the advanced
 * phases. A group with any phase outside [0, 1) is read one copy at a time through
 * readChosenLevels instead. Lanes beyond the copies read a zeroed row at phase 0, and neither
 * their values nor their phases are stored.
 */
#include "engine/oscillators/TableCopies.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "engine/oscillators/PhaseLanes.h"
#include "engine/oscillators/TableLanes.h"
#include "engine/wavetables/Bank.h"

namespace vantik {

namespace {

// This is the number of float copies that one group handles.
constexpr int kLanes = 4;

// Reads frame0's rows and, only when fading, frame1's rows, then blends them as a + (b - a) *
// crossfade. For example, a = 0.2, b = 0.6 and crossfade 0.25 give 0.3.
template <bool Cubic>
__attribute__((always_inline)) inline __m128 readLanes(const float* const* levelA, const float* const* levelB,
                                                       bool fade, float crossfade, __m128d p01, __m128d p23)
{
    alignas(16) int i[kLanes];
    __m128 t;
    const __m128i whole = tablePositions(p01, p23, i, t);
    const __m128 a = readLevelRows<Cubic>(levelA, i, whole, t);
    if (!fade)
        return a;
    const __m128 b = readLevelRows<Cubic>(levelB, i, whole, t);
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(crossfade)));
}

// Each of four lanes' phase increment f / rate and mip level (wt::Bank::mipLevel, 0..10 for every
// input), both divisions two lanes at a time: for the level the limit over f, with f at least 1
// (max takes 1 for a NaN f, as mipLevel's caller).
void copyIncrementsAndLevels(__m128d f01, __m128d f23, double sampleRate, double bandLimit, __m128d& increment01,
                             __m128d& increment23, int* mip)
{
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d rate = _mm_set1_pd(sampleRate);
    const __m128d limit = _mm_set1_pd(bandLimit > 1.0 ? bandLimit : 1.0);  // NaN counts as 1
    // f is floored at 1 only for the level ratio; the increments below still divide the unfloored
    // f.
    const __m128d above01 = _mm_max_pd(f01, one);
    const __m128d above23 = _mm_max_pd(f23, one);
    increment01 = _mm_div_pd(f01, rate);
    increment23 = _mm_div_pd(f23, rate);
    alignas(16) double ratioOf[kLanes];
    alignas(16) double floored[kLanes];
    _mm_store_pd(&ratioOf[0], _mm_div_pd(limit, above01));
    _mm_store_pd(&ratioOf[2], _mm_div_pd(limit, above23));
    _mm_store_pd(&floored[0], above01);
    _mm_store_pd(&floored[2], above23);
    for (int j = 0; j < kLanes; ++j)
        mip[j] = floored[j] > 1.0 ? wt::Bank::mipLevelOfRatio(ratioOf[j]) : 0;
}

}  // namespace

void readTableCopies(const TableChoice& choice, double frequency, const double* ratio, double* const* phase, int copies,
                     double bandLimit, double sampleRate, bool cubic, float* y, CopyReadMemo* memo) noexcept
{
    // Lanes beyond the copies read a silent level at phase 0 and write nowhere.
    static constexpr float kSilentLevel[wt::kCycleSamples] = {};
    // This is the phase that idle lanes load. It is never written back, because the stores below
    // cover only the m real lanes.
    static constexpr double kIdleLane = 0.0;
    const wt::BankTable& table = *choice.table;
    const FrameChoice& frames = choice.frames;
    // A crossfade of exactly 0 skips the second frame's reads entirely.
    const bool fade = frames.crossfade != 0.0f;
    // Groups start at multiples of four. With 7 copies, the first group has m = 4 and the second
    // has m = 3.
    for (int first = 0; first < copies; first += kLanes) {
        const int m = std::min(kLanes, copies - first);
        // The lanes' phases and ratios are gathered straight into vectors: going through a small
        // array, the copies' scalar stores would stall the vector loads behind them.
        const double* lanePhase[kLanes];
        for (int j = 0; j < kLanes; ++j)
            lanePhase[j] = j < m ? phase[first + j] : &kIdleLane;
        // The two-double loads read the ratios of all four lanes, including idle ones, whose
        // frequencies are never used.
        const double* laneRatio = ratio + first;  // idle lanes compute a frequency nothing reads
        const __m128d p01 = _mm_loadh_pd(_mm_load_sd(lanePhase[0]), lanePhase[1]);
        const __m128d p23 = _mm_loadh_pd(_mm_load_sd(lanePhase[2]), lanePhase[3]);
        const __m128d base = _mm_set1_pd(frequency);
        const __m128d f01 = _mm_mul_pd(base, _mm_loadu_pd(laneRatio));  // unisonCopyFrequency
        const __m128d f23 = _mm_mul_pd(base, _mm_loadu_pd(laneRatio + 2));
        // Each group of four has its own memo slot, indexed by first / 4.
        CopyReadMemo::Group* kept = memo != nullptr ? &memo->group[first / kLanes] : nullptr;
        __m128d increment01, increment23;
        int mip[kLanes];
        // Saved increments and levels are reused only when copyReadsKept accepts this group's
        // frequencies, rate and band limit.
        if (kept != nullptr && copyReadsKept(*kept, f01, f23, sampleRate, bandLimit)) {
            increment01 = _mm_loadu_pd(&kept->increment[0]);
            increment23 = _mm_loadu_pd(&kept->increment[2]);
            for (int j = 0; j < kLanes; ++j)
                mip[j] = kept->level[j];
        } else {
            copyIncrementsAndLevels(f01, f23, sampleRate, bandLimit, increment01, increment23, mip);
            // The inputs are stored alongside the results so that a later call can test them
            // against its own.
            if (kept != nullptr) {
                kept->kept = true;
                _mm_storeu_pd(&kept->frequency[0], f01);
                _mm_storeu_pd(&kept->frequency[2], f23);
                kept->sampleRate = sampleRate;
                kept->bandLimit = bandLimit;
                _mm_storeu_pd(&kept->increment[0], increment01);
                _mm_storeu_pd(&kept->increment[2], increment23);
                for (int j = 0; j < kLanes; ++j)
                    kept->level[j] = mip[j];
            }
        }
        const float* levelA[kLanes];
        const float* levelB[kLanes];
        for (int j = 0; j < kLanes; ++j) {
            // Idle lanes read the zeroed row, and real lanes read both frames' rows at their own
            // mip level.
            levelA[j] = levelB[j] = kSilentLevel;
            if (j < m) {
                levelA[j] = table.level(frames.frame0, mip[j]);
                levelB[j] = table.level(frames.frame1, mip[j]);
            }
        }
        // This path stores the vectors to arrays so each copy can be read and advanced on its own;
        // continue skips the lane read for this group.
        if (!allInUnit(p01, p23)) {  // a phase outside [0, 1): each copy as readChosenLevels reads it
            alignas(16) double f[kLanes];
            alignas(16) double increment[kLanes];
            _mm_store_pd(&f[0], f01);
            _mm_store_pd(&f[2], f23);
            _mm_store_pd(&increment[0], increment01);
            _mm_store_pd(&increment[2], increment23);
            for (int j = 0; j < m; ++j) {
                double& ph = *phase[first + j];
                y[first + j] = readChosenLevels(choice, ph, f[j], bandLimit, cubic);
                ph += increment[j];
                // Only phases at or above 1 are wrapped, so 1.3 becomes 0.3, while a phase below 0
                // is left as it is.
                if (ph >= 1.0)
                    ph -= std::floor(ph);
            }
            continue;
        }
        alignas(16) float value[kLanes];
        _mm_store_ps(value, cubic ? readLanes<true>(levelA, levelB, fade, frames.crossfade, p01, p23)
                                  : readLanes<false>(levelA, levelB, fade, frames.crossfade, p01, p23));
        // New phases are computed for all four lanes, but only the real ones are stored.
        const __m128d next01 = advancedPhases(p01, increment01);
        const __m128d next23 = advancedPhases(p23, increment23);
        double* const* out = phase + first;
        // The fall-through stores lanes from m - 1 down to 0, so idle lanes never write through a
        // phase pointer. With m = 2, only out[1] and out[0] are written.
        switch (m) {
        case 4:
            _mm_storeh_pd(out[3], next23);
            [[fallthrough]];
        case 3:
            _mm_storel_pd(out[2], next23);
            [[fallthrough]];
        case 2:
            _mm_storeh_pd(out[1], next01);
            [[fallthrough]];
        default:
            _mm_storel_pd(out[0], next01);
        }
        // Output values are copied only for the group's real copies.
        for (int j = 0; j < m; ++j)
            y[first + j] = value[j];
    }
}

}  // namespace vantik
