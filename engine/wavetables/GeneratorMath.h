#pragma once

#include <cmath>
#include <cstdint>

// Shared building blocks of the table generators. All arithmetic is in double and
// every expression is evaluated in the order written, so each build gives the same bank.
namespace vantik::wt::genmath {

inline constexpr double kPi = 3.141592653589793;  // the double closest to pi
inline constexpr double kTwoPi = 2.0 * kPi;

// Position of frame f in a 16-frame table, 0..1.
inline double framePosition(int frame) noexcept { return frame / 15.0; }

// Gaussian bump over harmonic number h, centred on c with width w.
inline double bump(double h, double c, double w) noexcept
{
    const double q = (h - c) / w;
    return std::exp(-0.5 * (q * q));
}

// Magnitude spectrum of a pulse of duty d at harmonic h.
inline double pulseSpectrum(double h, double d) noexcept { return std::fabs(std::sin((h * kPi) * d)); }

// 32-bit integer hash (multiplications wrap modulo 2^32).
inline std::uint32_t lowbias32(std::uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Pseudo-random value in 0..1 from a seed.
inline double hashUnit(std::uint32_t seed) noexcept { return double(lowbias32(seed) & 1023u) / 1023.0; }

// |J_m(beta)|, the Bessel function of the first kind of integer order m, by its
// power series: at most 27 terms after the first, stopping once a term is
// negligible against the running sum.
inline double besselJ(int m, double beta) noexcept
{
    constexpr int kMaxTerms = 27;
    constexpr double kRelativeTolerance = 1e-12;
    double term = 1.0;
    for (int j = 1; j <= m; ++j)
        term *= beta / (2.0 * j);
    double sum = term;
    for (int k = 1; k <= kMaxTerms; ++k) {
        term = (-(beta * beta) / (double(m + k) * (4.0 * k))) * term;
        sum = sum + term;
        if ((std::fabs(sum) + 1.0) * kRelativeTolerance > std::fabs(term))
            break;
    }
    return std::fabs(sum);
}

}  // namespace vantik::wt::genmath
