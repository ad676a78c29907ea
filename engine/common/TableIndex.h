#pragma once

// Guarded conversions from a position in a table to an index. A position that is not a number
// (from an FM index, a phase or a curve gone non-finite) must never reach an integer conversion,
// which would be undefined and could read anywhere; it reads index 0 instead. On finite input
// the cost is one comparison.

#include <cmath>

namespace vantik {

struct TablePosition {
    int index = 0;        // 0 .. maxIndex
    double fraction = 0;  // x - index
};

// Splits x (expected in 0 .. maxIndex + 1) into its integer part, clamped to 0..maxIndex, and
// the fraction past it. NaN and negative positions read index 0 with fraction 0.
inline TablePosition tablePosition(double x, int maxIndex) noexcept
{
    if (!(x >= 0.0))
        return {};
    const int i = x < static_cast<double>(maxIndex) ? static_cast<int>(x) : maxIndex;
    return {i, x - static_cast<double>(i)};
}

// A phase that has reached 1 (or is not finite) wrapped back into [0, 1); a phase that is not
// finite restarts at 0. Phases below 1 pass unchanged.
inline double wrapPhase(double p) noexcept
{
    if (p < 1.0)
        return p;
    const double w = p - std::floor(p);
    return w < 1.0 ? w : 0.0;
}

// frac(x) = x - floor(x); 0 when x is not finite.
inline double fracPhase(double x) noexcept
{
    const double w = x - std::floor(x);
    return w == w ? w : 0.0;
}

// fracPhase for a running phase: inside (0, 1) the floor is 0 and x - 0 is x, so the common case
// skips the floor (0 itself and -0 take the full road, which turns -0 into +0).
inline double runningPhase(double x) noexcept { return x > 0.0 && x < 1.0 ? x : fracPhase(x); }

}  // namespace vantik
