#pragma once

// Shared by both filter kinds: the cutoff prewarp and the rule that limits coefficient
// computations while parameters move, so that a cutoff swept every sample costs one tangent per
// kCoefficientSkipCalls + 1 calls.

namespace vantik {

inline constexpr double kMinPrewarpCutoffHz = 5.0;
inline constexpr double kMaxPrewarpCutoffRatio = 0.45;  // of the sample rate
inline constexpr int kCoefficientSkipCalls = 16;

// g = tan(pi fc / sampleRate) with fc clamped to 5 .. 0.45 x sampleRate (the upper bound wins).
double prewarpGain(double cutoff, double sampleRate) noexcept;

// True when the coefficients are to be computed now for these arguments (and then stores them):
// never while they equal the last ones; after a computation, up to 16 calls with changed
// arguments keep the old coefficients and the 17th computes; a filter with no computation yet
// computes at once.
bool coefficientsDue(double& lastCutoff, double& lastResonance, double& lastSampleRate, int& skipCount, double cutoff,
                     double resonance, double sampleRate) noexcept;

}  // namespace vantik
