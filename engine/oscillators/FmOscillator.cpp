#include "engine/oscillators/FmOscillator.h"

#include <emmintrin.h>

#include <cmath>

#include "engine/common/Clamp.h"
#include "engine/oscillators/FmSineTable.h"
#include "engine/common/TableIndex.h"
#include "engine/kernels/WideKernels.h"
#include "engine/oscillators/FmLaneMath.h"
#include "engine/oscillators/LaneSamples.h"

namespace vantik {

namespace {

using namespace fmlanes;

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

}  // namespace

float fmTick(const OscSettings& settings, OscState& state, double f) noexcept
{
    const double ratio = fmRatio(settings);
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
    const double ratio = fmRatio(settings);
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

namespace {

// Four FM lanes in two register pairs, phases in [0, 1], carrier steps in [0, 0.5], modulator
// steps (ratio x carrier step, so at most 16) at most 0.5 unless wideModulator, depth at most 2^20.
struct FmLanes {
    __m128d phase[2], fmPhase[2], inc[2], modInc[2];
    __m128d depth;
    const double* table;  // fmSineSteps

    // The modulator's reads of a stretch go first and the carrier's second: each pass keeps a
    // shorter chain per sample, so more samples are in flight at once.
    static constexpr int kStretch = 32;

    template <bool wideModulator>
    void modulatorPass(int count, __m128d (*m)[2]) noexcept
    {
        const __m128d one = _mm_set1_pd(1.0);
        for (int k = 0; k < count; ++k)
            for (int h = 0; h < 2; ++h) {
                // The phase lands in [0, 1), where a second runningPhase changes nothing.
                const __m128d advanced = _mm_add_pd(fmPhase[h], modInc[h]);
                fmPhase[h] = wideModulator ? fracBelow2p31(advanced, one) : wrapBelowTwo(advanced, one);
                m[k][h] = sineReadUnitPair(table, fmPhase[h]);
            }
    }

    // The carrier's bent phases, over the modulator's values in m.
    void bendPass(int count, __m128d (*m)[2]) noexcept
    {
        const __m128d one = _mm_set1_pd(1.0);
        for (int k = 0; k < count; ++k)
            for (int h = 0; h < 2; ++h) {
                const __m128d bent = _mm_add_pd(_mm_div_pd(_mm_mul_pd(depth, m[k][h]), _mm_set1_pd(kTwoPi)), phase[h]);
                m[k][h] = fracBelow2p31(bent, one);
                phase[h] = wrapBelowTwo(_mm_add_pd(phase[h], inc[h]), one);
            }
    }

    __m128 carrier(const __m128d* c) const noexcept
    {
        return _mm_movelh_ps(_mm_cvtpd_ps(sineReadUnitPair(table, c[0])), _mm_cvtpd_ps(sineReadUnitPair(table, c[1])));
    }

    template <bool wideModulator>
    void run(int lanes, int n, float* const* out) noexcept
    {
        __m128d m[kStretch][2];
        for (int start = 0; start < n; start += kStretch) {
            const int count = n - start < kStretch ? n - start : kStretch;
            modulatorPass<wideModulator>(count, m);
            bendPass(count, m);
            storeLaneSamples([&](int k) { return carrier(m[k]); }, count, out, lanes, start);
        }
    }
};

}  // namespace

void fmTickRunLanes(const OscSettings& settings, OscState* const* states, const double* f, int lanes, int n,
                    float* const* out) noexcept
{
    if (settings.grit != 0) {
        for (int j = 0; j < lanes; ++j)
            fmTickRun(settings, *states[j], f[j], n, out[j]);
        return;
    }
    const double ratio = fmRatio(settings);
    const double index = atLeast(settings.index, 0.0f);
    // Lanes beyond `lanes` run at phase 0.5 with no increment and are never read back.
    FmPlainLanes v;
    bool inRange = index <= 1048576.0;
    v.wideModulator = false;
    for (int j = 0; j < kFmWideLanes; ++j) {
        const bool used = j < lanes;
        v.carrier[j] = used ? states[j]->phase : 0.5;
        v.modulator[j] = used ? states[j]->fmPhase : 0.5;
        v.step[j] = used ? f[j] : 0.0;
        v.modulatorStep[j] = used ? ratio * f[j] : 0.0;
        inRange = inRange && v.carrier[j] >= 0.0 && v.carrier[j] <= 1.0 && v.modulator[j] >= 0.0
                  && v.modulator[j] <= 1.0 && !std::signbit(v.step[j])
                  && v.step[j] <= 0.5;  // a negative step or -0 has the sign bit
        v.wideModulator = v.wideModulator || v.modulatorStep[j] > 0.5;
    }
    if (!inRange) {  // not a number, out of range or a huge index: each lane on its own
        for (int j = 0; j < lanes; ++j)
            fmTickRun(settings, *states[j], f[j], n, out[j]);
        return;
    }
    v.depth = index;
    if (lanes > kFmLanes || wideKernelsEnabled())
        fmPlainLanesAvx2(v, lanes, n, out);
    else
        fmPlainLanesSse2(v, lanes, n, out);
    for (int j = 0; j < lanes; ++j) {
        states[j]->phase = v.carrier[j];
        states[j]->fmPhase = v.modulator[j];
    }
}

void fmPlainLanesSse2(FmPlainLanes& lanes, int count, int n, float* const* out) noexcept
{
    FmLanes v;
    for (int h = 0; h < 2; ++h) {
        v.phase[h] = _mm_load_pd(&lanes.carrier[2 * h]);
        v.fmPhase[h] = _mm_load_pd(&lanes.modulator[2 * h]);
        v.inc[h] = _mm_load_pd(&lanes.step[2 * h]);
        v.modInc[h] = _mm_load_pd(&lanes.modulatorStep[2 * h]);
    }
    v.depth = _mm_set1_pd(lanes.depth);
    v.table = fmSineSteps();
    if (lanes.wideModulator)
        v.run<true>(count, n, out);
    else
        v.run<false>(count, n, out);
    for (int h = 0; h < 2; ++h) {
        _mm_store_pd(&lanes.carrier[2 * h], v.phase[h]);
        _mm_store_pd(&lanes.modulator[2 * h], v.fmPhase[h]);
    }
}

}  // namespace vantik
