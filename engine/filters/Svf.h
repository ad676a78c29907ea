#pragma once

// State-variable filter (trapezoidal integrators), one per voice, filter and channel. Runs in
// double precision on float samples; the two integrator states are kept as floats between
// samples (stored1, stored2), and single-precision copies of the coefficients serve the voice
// render's fast low-pass path. A default-constructed Svf is in its reset state.

#include <emmintrin.h>

#include <cmath>
#include <cstddef>

#include "engine/filters/CoefficientUpdate.h"
#include "engine/filters/FilterResponse.h"
#include "engine/filters/LanePairs.h"

namespace vantik {

struct Svf {
    double state1 = 0.0;  // integrator states, working copies for the current sample
    double state2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;
    double k = 1.0;    // damping, 1 / Q
    float a1f = 0.0f;  // a1..a3 rounded to float, for the fast path
    float a2f = 0.0f;
    float a3f = 0.0f;
    float stored1 = 0.0f;  // integrator states kept from one sample to the next
    float stored2 = 0.0f;
    double lastCutoff = -1.0;  // arguments of the last coefficient computation, -1 = none
    double lastResonance = -1.0;
    double lastSampleRate = -1.0;
    int skipCount = 0;  // calls skipped since the last computation, 0..16

    // Brings the coefficients up to date under the skip rule (CoefficientUpdate.h). A cutoff
    // that is not a number counts as the lowest cutoff, a resonance that is not one as 0.
    // Inline for the common case of unchanged arguments (a NaN never compares equal, so it
    // always takes the full road).
    void update(double cutoff, double resonance, double sampleRate) noexcept
    {
        if (cutoff == lastCutoff && resonance == lastResonance && sampleRate == lastSampleRate)
            return;
        updateChanged(cutoff, resonance, sampleRate);
    }
    // update's road for arguments that differ from the last ones.
    void updateChanged(double cutoff, double resonance, double sampleRate) noexcept;
    // The coefficients for these arguments (cutoff and resonance already numbers), skip rule aside.
    void computeCoefficients(double cutoff, double resonance, double sampleRate) noexcept;
    void copyCoefficients(const Svf& from) noexcept
    {
        k = from.k;
        a1 = from.a1;
        a2 = from.a2;
        a3 = from.a3;
        a1f = from.a1f;
        a2f = from.a2f;
        a3f = from.a3f;
    }

    // One sample of the given response, double precision. A non-finite output puts the filter
    // in its reset state and yields 0.
    float process(float input, double cutoff, double resonance, double sampleRate, FilterResponse response) noexcept;

    // One low-pass sample in single precision from a1f..a3f and the stored states, for the
    // voice render's fast path; call update first. A non-finite output resets and yields 0.
    float processLowPassFast(float input) noexcept;

    // The reset state: signal states 0, no last arguments, no skips. Coefficients stay; the -1
    // arguments force a computation on the next call.
    void reset() noexcept;
};

// processSvfPair moves these fields two at a time.
static_assert(offsetof(Svf, state2) == offsetof(Svf, state1) + sizeof(double)
              && offsetof(Svf, lastResonance) == offsetof(Svf, lastCutoff) + sizeof(double)
              && offsetof(Svf, a2) == offsetof(Svf, a1) + sizeof(double)
              && offsetof(Svf, k) == offsetof(Svf, a3) + sizeof(double));

// a.update and b.update with the same arguments; when both channels are due the coefficients are
// computed once.
inline void updateSvfPair(Svf& a, Svf& b, double cutoff, double resonance, double sampleRate) noexcept
{
    const __m128d arguments = _mm_setr_pd(cutoff, resonance);
    const bool changedA = !sameArguments(arguments, sampleRate, &a.lastCutoff, a.lastSampleRate);
    const bool changedB = !sameArguments(arguments, sampleRate, &b.lastCutoff, b.lastSampleRate);
    if (!changedA && !changedB)
        return;
    // updateChanged's road for the changed ones. Without a NaN put right the arguments still
    // differ from the last ones, so only the skip rule is left to ask.
    const bool numbers = cutoff == cutoff && resonance == resonance;
    if (cutoff != cutoff)
        cutoff = kMinPrewarpCutoffHz;
    if (resonance != resonance)
        resonance = 0.0;
    const auto due = [&](Svf& f) {
        return numbers ? coefficientsDueChanged(f.lastCutoff, f.lastResonance, f.lastSampleRate, f.skipCount, cutoff,
                                                resonance, sampleRate)
                       : coefficientsDue(f.lastCutoff, f.lastResonance, f.lastSampleRate, f.skipCount, cutoff,
                                         resonance, sampleRate);
    };
    const bool dueA = changedA && due(a);
    const bool dueB = changedB && due(b);
    computeDueCoefficients(a, b, dueA, dueB, cutoff, resonance, sampleRate);
}

// The end of one channel of processSvfPair: its float states and output, or the reset.
inline float finishSvfLane(Svf& svf, bool finite, float stored1, float stored2, float out) noexcept
{
    if (!finite) {
        svf.reset();
        return 0.0f;
    }
    svf.stored1 = stored1;
    svf.stored2 = stored2;
    return out;
}

// Svf::process's sums for a and b side by side on inputs v and float states s1, s2 (as doubles):
// the new states n1, n2 and the response's output.
__attribute__((always_inline)) inline __m128d svfPairSample(const Svf& a, const Svf& b, __m128d v, __m128d s1,
                                                            __m128d s2, FilterResponse response, __m128d& n1,
                                                            __m128d& n2) noexcept
{
    __m128d a1, a2, a3, k;
    loadLanePairs(&a.a1, &b.a1, a1, a2);
    loadLanePairs(&a.a3, &b.a3, a3, k);
    const __m128d d = _mm_sub_pd(v, s2);
    const __m128d bp = _mm_add_pd(_mm_mul_pd(a1, s1), _mm_mul_pd(a2, d));
    const __m128d lp = _mm_add_pd(_mm_add_pd(s2, _mm_mul_pd(a2, s1)), _mm_mul_pd(a3, d));
    const __m128d two = _mm_set1_pd(2.0);
    n1 = _mm_sub_pd(_mm_mul_pd(two, bp), s1);
    n2 = _mm_sub_pd(_mm_mul_pd(two, lp), s2);
    if (response == FilterResponse::BandPass)
        return bp;
    if (response != FilterResponse::LowPass)
        return _mm_sub_pd(_mm_sub_pd(v, _mm_mul_pd(k, bp)), lp);
    return lp;
}

// a.process(inA, ...) and b.process(inB, ...) with the same arguments, the two channels' sums side
// by side: the same bits in each. Inline: it runs for every voice and channel of every sample.
__attribute__((always_inline)) inline void processSvfPair(Svf& a, Svf& b, float inA, float inB, double cutoff,
                                                          double resonance, double sampleRate, FilterResponse response,
                                                          float& outA, float& outB) noexcept
{
    updateSvfPair(a, b, cutoff, resonance, sampleRate);
    const __m128d v = _mm_setr_pd(inA, inB);
    const __m128d s1 = _mm_setr_pd(a.stored1, b.stored1);
    const __m128d s2 = _mm_setr_pd(a.stored2, b.stored2);
    __m128d n1, n2;
    const __m128d out = svfPairSample(a, b, v, s1, s2, response, n1, n2);
    // Each channel's new states, its float copies and its output; a non-finite output resets it.
    storeLanePairs(&a.state1, &b.state1, n1, n2);
    alignas(16) float stored1[4];
    alignas(16) float stored2[4];
    alignas(16) float o[4];
    _mm_store_ps(stored1, _mm_cvtpd_ps(n1));
    _mm_store_ps(stored2, _mm_cvtpd_ps(n2));
    _mm_store_ps(o, _mm_cvtpd_ps(out));
    const int finite = finiteLanes(out);
    outA = finishSvfLane(a, (finite & 1) != 0, stored1[0], stored2[0], o[0]);
    outB = finishSvfLane(b, (finite & 2) != 0, stored1[1], stored2[1], o[1]);
}

// processSvfPair over a run of samples of a and b: their float states stay in registers from one
// sample to the next and go back to a and b by flush. Between flush and reload a and b may be
// reset from outside.
struct SvfPairRun {
    Svf& a;
    Svf& b;
    __m128d s1;  // stored1 and stored2 of both channels as doubles
    __m128d s2;
    __m128d n1;  // state1 and state2
    __m128d n2;

    // Both channels' skip rules in the same state (the usual case, as they see the same
    // arguments): then a's rule decides for both and b's fields follow at flush.
    bool inStep = false;

    SvfPairRun(Svf& first, Svf& second) noexcept : a(first), b(second) { reload(); }

    void reload() noexcept
    {
        s1 = _mm_setr_pd(a.stored1, b.stored1);
        s2 = _mm_setr_pd(a.stored2, b.stored2);
        loadLanePairs(&a.state1, &b.state1, n1, n2);
        inStep = sameSkipState(a, b);
    }

    void followSkipRule() noexcept
    {
        if (inStep)
            copySkipState(a, b);
    }

    // updateSvfPair(a, b, ...).
    __attribute__((always_inline)) void update(double cutoff, double resonance, double sampleRate) noexcept
    {
        if (!inStep) {
            updateSvfPair(a, b, cutoff, resonance, sampleRate);
            return;
        }
        updateInStep(a, b, cutoff, resonance, sampleRate);
    }

    void flush() noexcept
    {
        followSkipRule();
        storeLanePairs(&a.state1, &b.state1, n1, n2);
        alignas(16) float stored1[4];
        alignas(16) float stored2[4];
        _mm_store_ps(stored1, _mm_cvtpd_ps(s1));
        _mm_store_ps(stored2, _mm_cvtpd_ps(s2));
        a.stored1 = stored1[0];
        b.stored1 = stored1[1];
        a.stored2 = stored2[0];
        b.stored2 = stored2[1];
    }

    // processSvfPair's sample: the same bits in outputs, states and coefficients.
    __attribute__((always_inline)) void step(const float (&input)[2], double cutoff, double resonance,
                                             double sampleRate, FilterResponse response, float (&output)[2]) noexcept
    {
        update(cutoff, resonance, sampleRate);
        const __m128d v = _mm_setr_pd(input[0], input[1]);
        const __m128d out = svfPairSample(a, b, v, s1, s2, response, n1, n2);
        const __m128 rounded1 = _mm_cvtpd_ps(n1);
        const __m128 rounded2 = _mm_cvtpd_ps(n2);
        const __m128 o = _mm_cvtpd_ps(out);
        if (finiteLanes(out) == 3) {
            s1 = _mm_cvtps_pd(rounded1);
            s2 = _mm_cvtps_pd(rounded2);
            _mm_storel_pi(reinterpret_cast<__m64*>(output), o);
            return;
        }
        // Rare: processSvfPair's ending on a and b, then the states again from them.
        followSkipRule();
        storeLanePairs(&a.state1, &b.state1, n1, n2);
        alignas(16) float stored1[4];
        alignas(16) float stored2[4];
        alignas(16) float outs[4];
        _mm_store_ps(stored1, rounded1);
        _mm_store_ps(stored2, rounded2);
        _mm_store_ps(outs, o);
        const int finite = finiteLanes(out);
        output[0] = finishSvfLane(a, (finite & 1) != 0, stored1[0], stored2[0], outs[0]);
        output[1] = finishSvfLane(b, (finite & 2) != 0, stored1[1], stored2[1], outs[1]);
        reload();
    }
};

inline float Svf::processLowPassFast(float input) noexcept
{
    const float s1 = stored1;
    const float s2 = stored2;
    const float d = input - s2;
    const float bp = a1f * s1 + a2f * d;
    const float lp = s2 + a2f * s1 + a3f * d;
    if (!std::isfinite(lp)) {
        reset();
        return 0.0f;
    }
    stored1 = 2.0f * bp - s1;
    stored2 = 2.0f * lp - s2;
    return lp;
}

}  // namespace vantik
