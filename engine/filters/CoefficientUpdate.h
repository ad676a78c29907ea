#pragma once

// Shared by both filter kinds: the cutoff prewarp and the rule that limits coefficient
// computations while parameters move, so that a cutoff swept every sample costs one tangent per
// kCoefficientSkipCalls + 1 calls.

#include <emmintrin.h>

#include <cstring>

namespace vantik {

inline constexpr double kMinPrewarpCutoffHz = 5.0;
inline constexpr double kMaxPrewarpCutoffRatio = 0.45;  // of the sample rate
inline constexpr int kCoefficientSkipCalls = 16;

// g = tan(pi fc / sampleRate) with fc clamped to 5 .. 0.45 x sampleRate (the upper bound wins).
double prewarpGain(double cutoff, double sampleRate) noexcept;

// coefficientsDue for arguments known to differ from the last ones.
inline bool coefficientsDueChanged(double& lastCutoff, double& lastResonance, double& lastSampleRate, int& skipCount,
                                   double cutoff, double resonance, double sampleRate) noexcept
{
    if (lastCutoff >= 0.0 && skipCount < kCoefficientSkipCalls) {
        ++skipCount;
        return false;
    }
    skipCount = 0;
    lastCutoff = cutoff;
    lastResonance = resonance;
    lastSampleRate = sampleRate;
    return true;
}

// True when the coefficients are to be computed now for these arguments (and then stores them):
// never while they equal the last ones; after a computation, up to 16 calls with changed
// arguments keep the old coefficients and the 17th computes; a filter with no computation yet
// computes at once. Inline: every filter asks on every sample.
inline bool coefficientsDue(double& lastCutoff, double& lastResonance, double& lastSampleRate, int& skipCount,
                            double cutoff, double resonance, double sampleRate) noexcept
{
    if (cutoff == lastCutoff && resonance == lastResonance && sampleRate == lastSampleRate)
        return false;
    return coefficientsDueChanged(lastCutoff, lastResonance, lastSampleRate, skipCount, cutoff, resonance, sampleRate);
}

// Whether {cutoff, resonance} and sampleRate equal a filter's last arguments (its adjacent fields
// lastCutoff, lastResonance and its lastSampleRate), as coefficientsDue compares them: cutoff and
// resonance side by side, where a NaN equals nothing and -0 equals +0 as with ==.
inline bool sameArguments(__m128d cutoffResonance, double sampleRate, const double* lastCutoff,
                          double lastSampleRate) noexcept
{
    return _mm_movemask_pd(_mm_cmpeq_pd(cutoffResonance, _mm_loadu_pd(lastCutoff))) == 3
           && sampleRate == lastSampleRate;
}

// Whether two filters' skip rules are in the same state, bit for bit (fields lastCutoff,
// lastResonance, lastSampleRate, skipCount): given the same arguments they then decide alike.
template <class Filter>
inline bool sameSkipState(const Filter& a, const Filter& b) noexcept
{
    return std::memcmp(&a.lastCutoff, &b.lastCutoff, sizeof a.lastCutoff) == 0
           && std::memcmp(&a.lastResonance, &b.lastResonance, sizeof a.lastResonance) == 0
           && std::memcmp(&a.lastSampleRate, &b.lastSampleRate, sizeof a.lastSampleRate) == 0
           && a.skipCount == b.skipCount;
}

template <class Filter>
inline void copySkipState(const Filter& from, Filter& to) noexcept
{
    to.lastCutoff = from.lastCutoff;
    to.lastResonance = from.lastResonance;
    to.lastSampleRate = from.lastSampleRate;
    to.skipCount = from.skipCount;
}

// The coefficient update of a and b given the same arguments while their skip rules are in step
// (sameSkipState): a's rule decides for both, b's fields are left to copySkipState, and due
// coefficients are computed once. A cutoff that is not a number counts as the lowest cutoff, a
// resonance that is not one as 0.
template <class Filter>
inline void updateInStep(Filter& a, Filter& b, double cutoff, double resonance, double sampleRate) noexcept
{
    if (cutoff != cutoff)
        cutoff = kMinPrewarpCutoffHz;
    if (resonance != resonance)
        resonance = 0.0;
    if (coefficientsDue(a.lastCutoff, a.lastResonance, a.lastSampleRate, a.skipCount, cutoff, resonance, sampleRate)) {
        a.computeCoefficients(cutoff, resonance, sampleRate);
        b.copyCoefficients(a);
    }
}

// For two channels of one filter given the same arguments, each under its own skip rule: the
// coefficients of the due ones, computed once (Filter::computeCoefficients, copyCoefficients).
template <class Filter>
inline void computeDueCoefficients(Filter& a, Filter& b, bool dueA, bool dueB, double cutoff, double resonance,
                                   double sampleRate) noexcept
{
    if (!dueA && !dueB)
        return;
    Filter& first = dueA ? a : b;
    first.computeCoefficients(cutoff, resonance, sampleRate);
    if (dueA && dueB)
        b.copyCoefficients(a);
}

}  // namespace vantik
