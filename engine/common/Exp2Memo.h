#pragma once

// std::exp2 of the argument last asked for, kept: a voice's pitch and cutoff exponents mostly stand
// still from sample to sample, and the same argument gives the same bits.

#include <cmath>
#include <limits>

namespace vantik {

struct Exp2Memo {
    double argument = std::numeric_limits<double>::quiet_NaN();  // never equal: nothing kept yet
    double value = 0.0;

    double operator()(double x) noexcept
    {
        // -0 and +0 compare equal and both give 1.
        if (!(x == argument)) {
            argument = x;
            value = std::exp2(x);
        }
        return value;
    }
};

}  // namespace vantik
