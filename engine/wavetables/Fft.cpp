/*
 * Transforms n complex values in place; forward and inverse share every step except the sign of
 * the twiddle angle and the closing 1/n scale.
 */
#include "engine/wavetables/Fft.h"

#include "engine/wavetables/GeneratorMath.h"

#include <cmath>
#include <utility>

namespace vantik::wt {

void fft(std::complex<double>* data, int n, bool inverse)
{
    if (n < 2 || data == nullptr)
        return;
    // j is i with its bits reversed, kept as a counter that carries from the top bit downward; for
    // n = 8, i = 3 gives j = 6. Swapping only when i < j moves each pair once.
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    for (int len = 2; len <= n; len <<= 1) {
        // For len = 4 forward, theta = -π/2, so each block's twiddles run 1, then about -i.
        const double theta = inverse ? genmath::kTwoPi / len : -(genmath::kTwoPi / len);
        const double wlr = std::cos(theta), wli = std::sin(theta);
        const int half = len / 2;
        for (int s = 0; s < n; s += len) {
            double wr = 1.0, wi = 0.0;
            for (int m = 0; m < half; ++m) {
                const std::complex<double> u = data[s + m];
                const std::complex<double> x = data[s + m + half];
                const double vr = x.real() * wr - x.imag() * wi;
                const double vi = x.real() * wi + x.imag() * wr;
                data[s + m + half] = {u.real() - vr, u.imag() - vi};
                data[s + m] = {u.real() + vr, u.imag() + vi};
                const double nr = wr * wlr - wi * wli;
                const double ni = wr * wli + wi * wlr;
                wr = nr;
                wi = ni;
            }
        }
    }
    if (inverse) {
        const double scale = 1.0 / n;
        for (int i = 0; i < n; ++i)
            data[i] = {data[i].real() * scale, data[i].imag() * scale};
    }
}

}  // namespace vantik::wt
