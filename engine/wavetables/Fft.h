#pragma once

#include <complex>

namespace vantik::wt {

// In-place iterative radix-2 transform of n complex doubles (n a power of two):
// bit-reversed reordering, then stages of length 2, 4, .., n whose twiddles come
// from a recurrence (w := w · w_len, w_len = e^(±2πi/len)). Forward uses the
// negative exponent and is unscaled; the inverse scales by 1/n. Complex products
// are (ac - bd) + i(ad + bc).
void fft(std::complex<double>* data, int n, bool inverse);

}  // namespace vantik::wt
