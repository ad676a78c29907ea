#pragma once

// A plain transform for tests, written independently of the bank's own: the
// recursive radix-2 split with twiddles from sin/cos, good to ~1e-12 relative.
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace vantik::test {

// roots[j] = e^(-2 pi i j / total); a sub-transform of size n uses every (total/n)-th.
inline void recursiveDft(const std::complex<double>* x, std::size_t n, std::size_t stride,
                         const std::vector<std::complex<double>>& roots, std::complex<double>* out)
{
    if (n == 1) {
        out[0] = x[0];
        return;
    }
    const std::size_t half = n / 2;
    recursiveDft(x, half, stride * 2, roots, out);                  // even samples
    recursiveDft(x + stride, half, stride * 2, roots, out + half);  // odd samples
    const std::size_t step = roots.size() / n;
    for (std::size_t k = 0; k < half; ++k) {
        const std::complex<double> odd = roots[k * step] * out[k + half];
        const std::complex<double> even = out[k];
        out[k] = even + odd;
        out[k + half] = even - odd;
    }
}

// Spectrum of n real samples (n a power of two), unscaled: a sine of amplitude a
// at harmonic h shows |X[h]| = a * n / 2.
template <class Sample>
std::vector<std::complex<double>> spectrumOf(const Sample* samples, std::size_t n)
{
    const double pi = std::acos(-1.0);
    std::vector<std::complex<double>> in(n), out(n), roots(n);
    for (std::size_t k = 0; k < n; ++k) {
        in[k] = double(samples[k]);
        roots[k] = std::polar(1.0, -2.0 * pi * double(k) / double(n));
    }
    recursiveDft(in.data(), n, 1, roots, out.data());
    return out;
}

// The naive O(n^2) sum, for small checks of the fast transforms.
inline std::vector<std::complex<double>> naiveDft(const std::vector<std::complex<double>>& x, bool inverse)
{
    const std::size_t n = x.size();
    const double pi = std::acos(-1.0);
    std::vector<std::complex<double>> out(n);
    for (std::size_t m = 0; m < n; ++m) {
        std::complex<double> sum = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            const double angle = (inverse ? 2.0 : -2.0) * pi * double((m * k) % n) / double(n);
            sum += x[k] * std::polar(1.0, angle);
        }
        out[m] = inverse ? sum / double(n) : sum;
    }
    return out;
}

}  // namespace vantik::test
