#pragma once

// Four-pole ladder filter with zero-delay feedback, one per voice, filter and channel; double
// precision throughout on float samples. A default-constructed Ladder is in its reset state.

#include <emmintrin.h>

#include <cmath>
#include <cstddef>

#include "engine/filters/CoefficientUpdate.h"
#include "engine/filters/FilterResponse.h"
#include "engine/filters/LanePairs.h"

namespace vantik {

inline constexpr double kLadderMaxFeedback = 3.92;

struct Ladder {
    double s[4] = {};  // states of the four one-pole stages
    double G = 0.0;    // one-pole gain g / (1 + g)
    double k = 0.0;    // feedback amount
    double G2 = 0.0;
    double G3 = 0.0;
    double G4 = 0.0;
    double oneMinusG = 1.0;
    double lastCutoff = -1.0;  // arguments of the last coefficient computation, -1 = none
    double lastResonance = -1.0;
    double lastSampleRate = -1.0;
    int skipCount = 0;  // calls skipped since the last computation, 0..16

    // Updates the coefficients under the skip rule, runs one sample and returns the output
    // (low-pass y4, band-pass 2 (y2 - y4), high-pass u - y4). A non-finite y4 puts the ladder in
    // its reset state and yields 0. A cutoff that is not a number counts as the lowest cutoff, a
    // resonance that is not one as 0.
    float process(float input, double cutoff, double resonance, double sampleRate, FilterResponse response) noexcept;

    // The coefficients for these arguments (cutoff and resonance already numbers), skip rule aside.
    void computeCoefficients(double cutoff, double resonance, double sampleRate) noexcept;
    void copyCoefficients(const Ladder& from) noexcept
    {
        G = from.G;
        k = from.k;
        G2 = from.G2;
        G3 = from.G3;
        G4 = from.G4;
        oneMinusG = from.oneMinusG;
    }

    // The reset state: stage states 0, no last arguments, no skips; coefficients stay.
    void reset() noexcept
    {
        s[0] = s[1] = s[2] = s[3] = 0.0;
        lastCutoff = lastResonance = lastSampleRate = -1.0;
        skipCount = 0;
    }
};

// processLadderPair moves these fields two at a time.
static_assert(offsetof(Ladder, k) == offsetof(Ladder, G) + sizeof(double)
              && offsetof(Ladder, lastResonance) == offsetof(Ladder, lastCutoff) + sizeof(double)
              && offsetof(Ladder, G3) == offsetof(Ladder, G2) + sizeof(double)
              && offsetof(Ladder, oneMinusG) == offsetof(Ladder, G4) + sizeof(double));

// The coefficient updates of a.process and b.process with the same arguments; when both channels
// are due the coefficients are computed once.
inline void updateLadderPair(Ladder& a, Ladder& b, double cutoff, double resonance, double sampleRate) noexcept
{
    if (cutoff != cutoff)
        cutoff = kMinPrewarpCutoffHz;
    if (resonance != resonance)
        resonance = 0.0;
    const __m128d arguments = _mm_setr_pd(cutoff, resonance);
    const bool dueA = !sameArguments(arguments, sampleRate, &a.lastCutoff, a.lastSampleRate)
                      && coefficientsDueChanged(a.lastCutoff, a.lastResonance, a.lastSampleRate, a.skipCount, cutoff,
                                                resonance, sampleRate);
    const bool dueB = !sameArguments(arguments, sampleRate, &b.lastCutoff, b.lastSampleRate)
                      && coefficientsDueChanged(b.lastCutoff, b.lastResonance, b.lastSampleRate, b.skipCount, cutoff,
                                                resonance, sampleRate);
    computeDueCoefficients(a, b, dueA, dueB, cutoff, resonance, sampleRate);
}

// Ladder::process's sums for a and b side by side (lane 0 channel a, lane 1 channel b, the
// operations of process in its order) on inputs and stage states s: the new states, y4 and the
// response's output.
__attribute__((always_inline)) inline __m128d ladderPairSample(const Ladder& a, const Ladder& b, __m128d input,
                                                               const __m128d (&s)[4], FilterResponse response,
                                                               __m128d (&next)[4], __m128d& y4) noexcept
{
    __m128d G, k, G2, G3, G4, oneMinusG;
    loadLanePairs(&a.G, &b.G, G, k);
    loadLanePairs(&a.G2, &b.G2, G2, G3);
    loadLanePairs(&a.G4, &b.G4, G4, oneMinusG);
    const __m128d S = _mm_mul_pd(
        _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(G3, s[0]), _mm_mul_pd(G2, s[1])), _mm_mul_pd(G, s[2])), s[3]),
        oneMinusG);
    const __m128d u = _mm_div_pd(_mm_sub_pd(input, _mm_mul_pd(k, S)), _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(k, G4)));

    __m128d w = u;
    __m128d y2 = w;
    for (int i = 0; i < 4; ++i) {
        const __m128d v = _mm_mul_pd(_mm_sub_pd(w, s[i]), G);
        const __m128d y = _mm_add_pd(s[i], v);
        next[i] = _mm_add_pd(y, v);
        w = y;
        if (i == 1)
            y2 = y;
    }
    y4 = w;
    if (response == FilterResponse::BandPass)
        return _mm_mul_pd(_mm_set1_pd(2.0), _mm_sub_pd(y2, y4));
    if (response != FilterResponse::LowPass)
        return _mm_sub_pd(u, y4);
    return y4;
}

// a.process(inA, ...) and b.process(inB, ...) with the same arguments, the two channels side by
// side in one register: the same bits in each, the same coefficient states and resets. Inline:
// it runs for every ladder voice and channel of every oversampled sample.
__attribute__((always_inline)) inline void processLadderPair(Ladder& a, Ladder& b, float inA, float inB, double cutoff,
                                                             double resonance, double sampleRate,
                                                             FilterResponse response, float& outA, float& outB) noexcept
{
    updateLadderPair(a, b, cutoff, resonance, sampleRate);
    __m128d s[4];
    loadLanePairs(a.s, b.s, s[0], s[1]);
    loadLanePairs(a.s + 2, b.s + 2, s[2], s[3]);
    __m128d next[4];
    __m128d y4;
    const __m128d out = ladderPairSample(a, b, _mm_setr_pd(inA, inB), s, response, next, y4);
    storeLanePairs(a.s, b.s, next[0], next[1]);
    storeLanePairs(a.s + 2, b.s + 2, next[2], next[3]);
    alignas(16) float o[4];
    _mm_store_ps(o, _mm_cvtpd_ps(out));
    const int finite = finiteLanes(y4);
    outA = o[0];
    outB = o[1];
    if ((finite & 1) == 0) {
        a.reset();
        outA = 0.0f;
    }
    if ((finite & 2) == 0) {
        b.reset();
        outB = 0.0f;
    }
}

// processLadderPair over a run of samples of a and b, as SvfPairRun: the stage states stay in
// registers and go back by flush; while both skip rules are in step, a's decides for both.
struct LadderPairRun {
    Ladder& a;
    Ladder& b;
    __m128d s[4];
    bool inStep = false;

    LadderPairRun(Ladder& first, Ladder& second) noexcept : a(first), b(second) { reload(); }

    void reload() noexcept
    {
        loadLanePairs(a.s, b.s, s[0], s[1]);
        loadLanePairs(a.s + 2, b.s + 2, s[2], s[3]);
        inStep = sameSkipState(a, b);
    }

    void flush() noexcept
    {
        if (inStep)
            copySkipState(a, b);
        storeLanePairs(a.s, b.s, s[0], s[1]);
        storeLanePairs(a.s + 2, b.s + 2, s[2], s[3]);
    }

    // processLadderPair's sample: the same bits in outputs, states and coefficients.
    __attribute__((always_inline)) void step(const float (&input)[2], double cutoff, double resonance,
                                             double sampleRate, FilterResponse response, float (&output)[2]) noexcept
    {
        if (inStep)
            updateInStep(a, b, cutoff, resonance, sampleRate);
        else
            updateLadderPair(a, b, cutoff, resonance, sampleRate);
        __m128d next[4];
        __m128d y4;
        const __m128d out = ladderPairSample(a, b, _mm_setr_pd(input[0], input[1]), s, response, next, y4);
        for (int i = 0; i < 4; ++i)
            s[i] = next[i];
        _mm_storel_pi(reinterpret_cast<__m64*>(output), _mm_cvtpd_ps(out));
        const int finite = finiteLanes(y4);
        if (finite == 3)
            return;
        // Rare: a channel's reset on a and b, then the states again from them.
        flush();
        if ((finite & 1) == 0) {
            a.reset();
            output[0] = 0.0f;
        }
        if ((finite & 2) == 0) {
            b.reset();
            output[1] = 0.0f;
        }
        reload();
    }
};

}  // namespace vantik
