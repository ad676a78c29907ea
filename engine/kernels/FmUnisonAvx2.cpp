// The unison FM lanes four copies to a register, and the moving run's points four samples to a
// register: the arithmetic of the two-to-a-register forms (FmUnison.cpp, FmLaneMath.h) lane for
// lane, so every copy gets the same bits.

#include <immintrin.h>

#include "engine/kernels/Avx2Target.h"
#include "engine/oscillators/FmOscillator.h"
#include "engine/oscillators/FmSineTable.h"
#include "engine/oscillators/FmUnisonLanes.h"

namespace vantik {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kMaxQuads = kUnisonCopies / 4;
constexpr int kStretch = 32;

// runningPhase of four lanes in [0, 2) (not -0). Between 0.5 and 2, x - 1 is exact, so its sign
// tells x >= 1 as a compare would, one step sooner in the phase chain; below 0.5 it is negative.
VANTIK_AVX2_INLINE __m256d wrapBelowTwo(__m256d x, __m256d one)
{
    const __m256d less = _mm256_sub_pd(x, one);
    return _mm256_blendv_pd(less, x, less);
}

// fracPhase of four finite lanes: x less its floor, and the max turns the -0 that -0 - 0 gives into
// fracPhase's +0 (the two-lane form finds the same floor by truncation).
VANTIK_AVX2_INLINE __m256d fracBelow2p31(__m256d x, __m256d)
{
    return _mm256_max_pd(_mm256_sub_pd(x, _mm256_round_pd(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)),
                         _mm256_setzero_pd());
}

// sineRead of four lanes at cycles in [0, 1], from the table's steps: each lane's entry and its
// difference to the next in one 16-byte load. The indices become byte offsets before they leave the
// register, so each address takes one scalar step.
VANTIK_AVX2_INLINE __m256d sineReadUnitQuad(const double* steps, __m256d cycles)
{
    const __m256d x = _mm256_mul_pd(_mm256_set1_pd(static_cast<double>(kFmSineTableSize)), cycles);
    const __m256d clamped = _mm256_min_pd(x, _mm256_set1_pd(static_cast<double>(kFmSineTableSize - 1)));
    const __m128i offset = _mm_slli_epi32(_mm256_cvttpd_epi32(clamped), 4);
    const __m256d fraction = _mm256_sub_pd(x, _mm256_round_pd(clamped, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    const auto low = static_cast<unsigned long long>(_mm_cvtsi128_si64(offset));
    const auto high = static_cast<unsigned long long>(_mm_extract_epi64(offset, 1));
    const char* base = reinterpret_cast<const char*>(steps);
    const auto step = [base](unsigned long long at) { return _mm_load_pd(reinterpret_cast<const double*>(base + at)); };
    constexpr unsigned long long kLow = 0xffffffffu;
    const __m256d ac = _mm256_insertf128_pd(_mm256_castpd128_pd256(step(low & kLow)), step(high & kLow), 1);
    const __m256d bd = _mm256_insertf128_pd(_mm256_castpd128_pd256(step(low >> 32)), step(high >> 32), 1);
    return _mm256_add_pd(_mm256_unpacklo_pd(ac, bd), _mm256_mul_pd(_mm256_unpackhi_pd(ac, bd), fraction));
}

template <bool wideModulator>
VANTIK_AVX2_INLINE __m256d wrap(__m256d x, __m256d one)
{
    return wideModulator ? fracBelow2p31(x, one) : wrapBelowTwo(x, one);
}

// What each register of copies starts from: its lanes' lead (copy 0's modulator phase), lead
// step and depth. The copies of one oscillator share one lead; two oscillators of two copies each
// fill one register with a lead of their own in each half.
struct QuadLeads {
    __m256d lead[kMaxQuads];
    __m256d leadInc[kMaxQuads];
    __m256d depth[kMaxQuads];
};

// quads registers of copies, their phases and steps from carrier, step and modulatorStep (four
// lanes a register), n samples into out[lane] for the used lanes (count of them in all). The count
// of registers is fixed so that the chains stay in registers, not in memory, from sample to sample.
template <bool wideModulator, int quads>
VANTIK_AVX2 void runQuadsOf(QuadLeads& leads, double* carrier, const double* step, const double* modulatorStep,
                            int used, int n, float* const* out)
{
    const double* table = fmSineSteps();
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d twoPi = _mm256_set1_pd(kTwoPi);
    __m256d lead[quads], leadInc[quads], depth[quads], phase[quads], inc[quads], modInc[quads];
    for (int q = 0; q < quads; ++q) {
        lead[q] = leads.lead[q];
        leadInc[q] = leads.leadInc[q];
        depth[q] = leads.depth[q];
        phase[q] = _mm256_load_pd(&carrier[4 * q]);
        inc[q] = _mm256_load_pd(&step[4 * q]);
        modInc[q] = _mm256_load_pd(&modulatorStep[4 * q]);
    }
    // Lanes nobody reads (unused, or no buffer) store into sink.
    alignas(16) float sink[kStretch];
    __m256d m[kStretch][quads];
    for (int start = 0; start < n; start += kStretch) {
        const int count = n - start < kStretch ? n - start : kStretch;
        // The modulators, then the bent carrier phases, then the carrier reads: shorter chains.
        for (int k = 0; k < count; ++k)
            for (int q = 0; q < quads; ++q) {
                lead[q] = wrap<wideModulator>(_mm256_add_pd(lead[q], leadInc[q]), one);
                m[k][q] = sineReadUnitQuad(table, wrap<wideModulator>(_mm256_add_pd(lead[q], modInc[q]), one));
            }
        for (int k = 0; k < count; ++k)
            for (int q = 0; q < quads; ++q) {
                const __m256d bent = _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(depth[q], m[k][q]), twoPi), phase[q]);
                m[k][q] = fracBelow2p31(bent, one);
                phase[q] = wrapBelowTwo(_mm256_add_pd(phase[q], inc[q]), one);
            }
        for (int q = 0; q < quads; ++q) {
            float* to[4];
            for (int j = 0; j < 4; ++j) {
                const int lane = 4 * q + j;
                to[j] = lane < used && out[lane] != nullptr ? out[lane] + start : sink;
            }
            int k = 0;
            for (; k + 4 <= count; k += 4) {
                __m128 s0 = _mm256_cvtpd_ps(sineReadUnitQuad(table, m[k][q]));
                __m128 s1 = _mm256_cvtpd_ps(sineReadUnitQuad(table, m[k + 1][q]));
                __m128 s2 = _mm256_cvtpd_ps(sineReadUnitQuad(table, m[k + 2][q]));
                __m128 s3 = _mm256_cvtpd_ps(sineReadUnitQuad(table, m[k + 3][q]));
                _MM_TRANSPOSE4_PS(s0, s1, s2, s3);  // now one copy's four samples each
                _mm_storeu_ps(to[0] + k, s0);
                _mm_storeu_ps(to[1] + k, s1);
                _mm_storeu_ps(to[2] + k, s2);
                _mm_storeu_ps(to[3] + k, s3);
            }
            for (; k < count; ++k) {
                alignas(16) float value[4];
                _mm_store_ps(value, _mm256_cvtpd_ps(sineReadUnitQuad(table, m[k][q])));
                for (int j = 0; j < 4; ++j)
                    to[j][k] = value[j];
            }
        }
    }
    for (int q = 0; q < quads; ++q) {
        leads.lead[q] = lead[q];
        _mm256_store_pd(&carrier[4 * q], phase[q]);
    }
}

// runQuadsOf for 1 or 2 registers of copies.
template <bool wideModulator>
VANTIK_AVX2 void runQuads(QuadLeads& leads, int quads, double* carrier, const double* step, const double* modulatorStep,
                          int used, int n, float* const* out)
{
    static_assert(kMaxQuads == 2);
    if (quads == 1)
        runQuadsOf<wideModulator, 1>(leads, carrier, step, modulatorStep, used, n, out);
    else
        runQuadsOf<wideModulator, 2>(leads, carrier, step, modulatorStep, used, n, out);
}

template <bool wideModulator>
VANTIK_AVX2 void runLanes(FmUnisonStart& lanes, int n, float* const* out)
{
    const int quads = (lanes.copies + 3) / 4;
    QuadLeads leads;
    for (int q = 0; q < quads; ++q) {
        leads.lead[q] = _mm256_set1_pd(lanes.lead);
        leads.leadInc[q] = _mm256_set1_pd(lanes.leadStep);
        leads.depth[q] = _mm256_set1_pd(lanes.depth);
    }
    runQuads<wideModulator>(leads, quads, lanes.carrier, lanes.step, lanes.modulatorStep, lanes.copies, n, out);
    lanes.lead = _mm256_cvtsd_f64(leads.lead[0]);
}

// Runs of up to two copies each, two to a register: run 2q's copies in lanes 0 and 1 of register
// q, run 2q + 1's in lanes 2 and 3. Two registers give the chains of two pairs side by side.
template <bool wideModulator>
VANTIK_AVX2 void runPairs(FmUnisonStart* const* runs, int count, int n, float* const* const* outs)
{
    const int quads = count / 2;
    QuadLeads leads;
    alignas(32) double carrier[4 * kMaxQuads] = {};
    alignas(32) double step[4 * kMaxQuads] = {};
    alignas(32) double modulatorStep[4 * kMaxQuads] = {};
    float* out[4 * kMaxQuads] = {};
    for (int q = 0; q < quads; ++q) {
        const FmUnisonStart& a = *runs[2 * q];
        const FmUnisonStart& b = *runs[2 * q + 1];
        leads.lead[q] = _mm256_setr_pd(a.lead, a.lead, b.lead, b.lead);
        leads.leadInc[q] = _mm256_setr_pd(a.leadStep, a.leadStep, b.leadStep, b.leadStep);
        leads.depth[q] = _mm256_setr_pd(a.depth, a.depth, b.depth, b.depth);
    }
    for (int r = 0; r < count; ++r) {
        const FmUnisonStart& run = *runs[r];
        for (int j = 0; j < 2; ++j) {
            carrier[2 * r + j] = run.carrier[j];
            step[2 * r + j] = run.step[j];
            modulatorStep[2 * r + j] = run.modulatorStep[j];
            out[2 * r + j] = j < run.copies ? outs[r][j] : nullptr;
        }
    }
    runQuads<wideModulator>(leads, quads, carrier, step, modulatorStep, 4 * quads, n, out);
    for (int q = 0; q < quads; ++q) {
        alignas(32) double lead[4];
        _mm256_store_pd(lead, leads.lead[q]);
        runs[2 * q]->lead = lead[0];
        runs[2 * q + 1]->lead = lead[2];
    }
    for (int r = 0; r < count; ++r)
        for (int j = 0; j < 2; ++j)
            runs[r]->carrier[j] = carrier[2 * r + j];
}

template <bool wideModulator>
VANTIK_AVX2 void movingQuads(const FmMovingPoints& p, float (*y)[kFmMovingSamples])
{
    const double* table = fmSineSteps();
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d twoPi = _mm256_set1_pd(kTwoPi);
    for (int j = 0; j < p.copies; ++j)
        for (int q = 0; q < p.count; q += 4) {
            const __m256d lead = _mm256_load_pd(p.lead + q);
            const __m256d cycles =
                j == 0 ? lead : wrap<wideModulator>(_mm256_add_pd(lead, _mm256_load_pd(p.modulatorStep[j] + q)), one);
            const __m256d m = sineReadUnitQuad(table, cycles);
            const __m256d bent = _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(_mm256_load_pd(p.depth + q), m), twoPi),
                                               _mm256_load_pd(p.carrier[j] + q));
            _mm_store_ps(y[j] + q, _mm256_cvtpd_ps(sineReadUnitQuad(table, fracBelow2p31(bent, one))));
        }
}

// The plain FM lanes as copies whose lead is their own modulator phase, stepped by their own
// modulator step, with a modulator step of +0 from it: a phase in [0, 1) plus +0, wrapped,
// is itself, so each lane reads its modulator where fmTickRunLanes does.
template <bool wideModulator>
VANTIK_AVX2 void runPlain(FmPlainLanes& lanes, int count, int n, float* const* out)
{
    static_assert(kFmWideLanes == 4 * kMaxQuads);
    QuadLeads leads;
    alignas(32) static constexpr double kNoStep[kFmWideLanes] = {};
    for (int q = 0; q < kMaxQuads; ++q) {
        leads.lead[q] = _mm256_load_pd(&lanes.modulator[4 * q]);
        leads.leadInc[q] = _mm256_load_pd(&lanes.modulatorStep[4 * q]);
        leads.depth[q] = _mm256_set1_pd(lanes.depth);
    }
    runQuads<wideModulator>(leads, (count + 3) / 4, lanes.carrier, lanes.step, kNoStep, count, n, out);
    for (int q = 0; q < kMaxQuads; ++q)
        _mm256_store_pd(&lanes.modulator[4 * q], leads.lead[q]);
}

}  // namespace

VANTIK_AVX2 void fmPlainLanesAvx2(FmPlainLanes& lanes, int count, int n, float* const* out) noexcept
{
    if (lanes.wideModulator)
        runPlain<true>(lanes, count, n, out);
    else
        runPlain<false>(lanes, count, n, out);
}

VANTIK_AVX2 void fmMovingPointsAvx2(const FmMovingPoints& points, float (*y)[kFmMovingSamples]) noexcept
{
    if (points.wideModulator)
        movingQuads<true>(points, y);
    else
        movingQuads<false>(points, y);
}

VANTIK_AVX2 void fmUnisonLanesAvx2(FmUnisonStart& lanes, int n, float* const* out) noexcept
{
    if (lanes.wideModulator)
        runLanes<true>(lanes, n, out);
    else
        runLanes<false>(lanes, n, out);
}

VANTIK_AVX2 void fmUnisonLanePairsAvx2(FmUnisonStart* const* runs, int count, int n, float* const* const* out) noexcept
{
    if (runs[0]->wideModulator)
        runPairs<true>(runs, count, n, out);
    else
        runPairs<false>(runs, count, n, out);
}

}  // namespace vantik
