#include "engine/oscillators/FmOscillator.h"

#include <emmintrin.h>

#include <cmath>

#include "engine/common/Clamp.h"
#include "engine/oscillators/FmSineTable.h"
#include "engine/common/TableIndex.h"

namespace vantik {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kGritSinePoints = 256;
constexpr double kGritFeedback = 0.18;  // modulator self-feedback, in cycles per unit

// The coarse grit sine at point i (any i >= 0), computed rather than stored.
double gritSine(int i) noexcept
{
    return std::sin(kTwoPi * static_cast<double>(i % kGritSinePoints) / kGritSinePoints);
}

double gritRead(double cycles) noexcept
{
    const TablePosition p = tablePosition(kGritSinePoints * cycles, kGritSinePoints);
    return (1.0 - p.fraction) * gritSine(p.index) + p.fraction * gritSine(p.index + 1);
}

double sineRead(const float* table, double cycles) noexcept
{
    const TablePosition p = tablePosition(kFmSineTableSize * cycles, kFmSineTableSize - 1);
    const double t0 = table[p.index];
    const double t1 = table[p.index + 1];
    return t0 + (t1 - t0) * p.fraction;
}

// fracPhase for a running phase: inside (0, 1) the floor is 0 and x - 0 is x, so the common case
// skips the floor (0 itself and -0 take the full road, which turns -0 into +0).
inline double runningPhase(double x) noexcept { return x > 0.0 && x < 1.0 ? x : fracPhase(x); }

// Two lanes of runningPhase: a lane outside (0, 1) takes fracPhase.
__m128d runningPhasePair(__m128d x) noexcept
{
    const __m128d inside = _mm_and_pd(_mm_cmpgt_pd(x, _mm_setzero_pd()), _mm_cmplt_pd(x, _mm_set1_pd(1.0)));
    if (_mm_movemask_pd(inside) == 3)
        return x;
    alignas(16) double lane[2];
    _mm_store_pd(lane, x);
    for (double& v : lane)
        v = runningPhase(v);
    return _mm_load_pd(lane);
}

// Two lanes of fracPhase: floor by truncation for |x| below 2^31 (exact there, and a zero keeps its
// sign as floor keeps it); any other lane takes fracPhase.
__m128d fracPhasePair(__m128d x) noexcept
{
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), x);
    if (_mm_movemask_pd(_mm_cmplt_pd(magnitude, _mm_set1_pd(2147483648.0))) != 3) {
        alignas(16) double lane[2];
        _mm_store_pd(lane, x);
        for (double& v : lane)
            v = fracPhase(v);
        return _mm_load_pd(lane);
    }
    const __m128d truncated = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
    const __m128d above = _mm_and_pd(_mm_cmpgt_pd(truncated, x), _mm_set1_pd(1.0));
    const __m128d zero = _mm_cmpeq_pd(x, _mm_setzero_pd());
    const __m128d floored = _mm_or_pd(_mm_and_pd(zero, x), _mm_andnot_pd(zero, _mm_sub_pd(truncated, above)));
    return _mm_sub_pd(x, floored);  // finite here, so the NaN test of fracPhase passes
}

// Two lanes of sineRead.
__m128d sineReadPair(const float* table, __m128d cycles) noexcept
{
    const __m128d x = _mm_mul_pd(_mm_set1_pd(static_cast<double>(kFmSineTableSize)), cycles);
    const __m128d last = _mm_set1_pd(static_cast<double>(kFmSineTableSize - 1));
    // tablePosition: NaN and negative positions read index 0 with fraction 0; x at or past the
    // last index reads the last index.
    const __m128d valid = _mm_cmpge_pd(x, _mm_setzero_pd());
    const __m128d below = _mm_cmplt_pd(x, last);
    const __m128d clamped = _mm_and_pd(valid, _mm_or_pd(_mm_and_pd(below, x), _mm_andnot_pd(below, last)));
    const __m128i index = _mm_cvttpd_epi32(clamped);
    const __m128d fraction = _mm_and_pd(valid, _mm_sub_pd(x, _mm_cvtepi32_pd(index)));
    alignas(16) int i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
    const __m128d t0 = _mm_set_pd(table[i[1]], table[i[0]]);
    const __m128d t1 = _mm_set_pd(table[i[1] + 1], table[i[0] + 1]);
    return _mm_add_pd(t0, _mm_mul_pd(_mm_sub_pd(t1, t0), fraction));
}

}  // namespace

float fmTick(const OscSettings& settings, OscState& state, double f) noexcept
{
    const double ratio = settings.ratio > kFmMaxRatio ? kFmMaxRatio : atLeast(settings.ratio, kFmMinRatio);
    const double index = atLeast(settings.index, 0.0f);  // radians of phase deviation

    state.fmPhase = runningPhase(state.fmPhase + ratio * f);

    double out;
    if (settings.grit != 0) {
        const double m = gritRead(fracPhase(state.fmPhase + kGritFeedback * state.gritFeedback));
        state.gritFeedback = static_cast<float>(m);
        out = gritRead(fracPhase(index * m / kTwoPi + state.phase));
    } else {
        const float* table = fmSineTable();
        const double m = sineRead(table, runningPhase(state.fmPhase));
        out = sineRead(table, fracPhase(index * m / kTwoPi + state.phase));
    }
    state.phase = runningPhase(state.phase + f);
    return static_cast<float>(out);
}

void fmTickRun(const OscSettings& settings, OscState& state, double f, int n, float* out) noexcept
{
    const double ratio = settings.ratio > kFmMaxRatio ? kFmMaxRatio : atLeast(settings.ratio, kFmMinRatio);
    const double index = atLeast(settings.index, 0.0f);
    const double modulatorStep = ratio * f;
    double phase = state.phase;
    double fmPhase = state.fmPhase;

    if (settings.grit != 0) {
        float feedback = state.gritFeedback;
        for (int k = 0; k < n; ++k) {
            fmPhase = runningPhase(fmPhase + modulatorStep);
            const double m = gritRead(fracPhase(fmPhase + kGritFeedback * feedback));
            feedback = static_cast<float>(m);
            out[k] = static_cast<float>(gritRead(fracPhase(index * m / kTwoPi + phase)));
            phase = runningPhase(phase + f);
        }
        state.gritFeedback = feedback;
    } else {
        const float* table = fmSineTable();
        for (int k = 0; k < n; ++k) {
            fmPhase = runningPhase(fmPhase + modulatorStep);
            const double m = sineRead(table, runningPhase(fmPhase));
            out[k] = static_cast<float>(sineRead(table, fracPhase(index * m / kTwoPi + phase)));
            phase = runningPhase(phase + f);
        }
    }
    state.phase = phase;
    state.fmPhase = fmPhase;
}

}  // namespace vantik

namespace vantik {

void fmTickRunLanes(const OscSettings& settings, OscState* const* states, const double* f, int lanes, int n,
                    float* const* out) noexcept
{
    if (settings.grit != 0) {
        for (int j = 0; j < lanes; ++j)
            fmTickRun(settings, *states[j], f[j], n, out[j]);
        return;
    }
    const double ratio = settings.ratio > kFmMaxRatio ? kFmMaxRatio : atLeast(settings.ratio, kFmMinRatio);
    const double index = atLeast(settings.index, 0.0f);
    const float* table = fmSineTable();
    // Lanes beyond `lanes` run at phase 0.5 with no increment and are never read back.
    alignas(16) double carrier[kFmLanes], modulator[kFmLanes], step[kFmLanes], modulatorStep[kFmLanes];
    for (int j = 0; j < kFmLanes; ++j) {
        const bool used = j < lanes;
        carrier[j] = used ? states[j]->phase : 0.5;
        modulator[j] = used ? states[j]->fmPhase : 0.5;
        step[j] = used ? f[j] : 0.0;
        modulatorStep[j] = used ? ratio * f[j] : 0.0;
    }
    __m128d phase[2] = {_mm_load_pd(&carrier[0]), _mm_load_pd(&carrier[2])};
    __m128d fmPhase[2] = {_mm_load_pd(&modulator[0]), _mm_load_pd(&modulator[2])};
    const __m128d inc[2] = {_mm_load_pd(&step[0]), _mm_load_pd(&step[2])};
    const __m128d modInc[2] = {_mm_load_pd(&modulatorStep[0]), _mm_load_pd(&modulatorStep[2])};
    const __m128d depth = _mm_set1_pd(index);
    const __m128d twoPi = _mm_set1_pd(kTwoPi);
    for (int k = 0; k < n; ++k) {
        alignas(16) float value[kFmLanes];
        for (int h = 0; h < 2; ++h) {
            fmPhase[h] = runningPhasePair(_mm_add_pd(fmPhase[h], modInc[h]));
            const __m128d m = sineReadPair(table, runningPhasePair(fmPhase[h]));
            const __m128d bent = _mm_add_pd(_mm_div_pd(_mm_mul_pd(depth, m), twoPi), phase[h]);
            const __m128d y = sineReadPair(table, fracPhasePair(bent));
            _mm_storel_pi(reinterpret_cast<__m64*>(&value[2 * h]), _mm_cvtpd_ps(y));
            phase[h] = runningPhasePair(_mm_add_pd(phase[h], inc[h]));
        }
        for (int j = 0; j < lanes; ++j)
            out[j][k] = value[j];
    }
    for (int h = 0; h < 2; ++h) {
        _mm_store_pd(&carrier[2 * h], phase[h]);
        _mm_store_pd(&modulator[2 * h], fmPhase[h]);
    }
    for (int j = 0; j < lanes; ++j) {
        states[j]->phase = carrier[j];
        states[j]->fmPhase = modulator[j];
    }
}

}  // namespace vantik
