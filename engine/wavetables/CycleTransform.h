#pragma once

#include <cstdint>
#include <vector>

namespace vantik::wt {

// The transforms of the mip build for one 2048-sample cycle: one forward
// transform of the cycle, then one inverse transform per band-limited copy of
// its spectrum. The arithmetic is exactly fft()'s (same reordering, same
// twiddles from the same recurrence, same butterflies), so the results are
// bit-for-bit fft()'s; it is faster because the twiddles and the reordering are
// computed once, real and imaginary parts are kept apart, the butterflies run
// four at a time, two stages share a pass over the data and the inverse skips
// blocks whose inputs were all cut away.
class CycleTransform {
public:
    static constexpr int kSize = 2048;

    // allowWide = false keeps to the baseline instructions (for tests).
    explicit CycleTransform(bool allowWide = true);

    // Spectrum of a real cycle of kSize samples, unscaled.
    void forward(const double* cycle);

    // Keeps bins 1..harmonics and kSize-harmonics..kSize-1 of the spectrum
    // (never bin 0), transforms back with the 1/kSize scale and writes the real
    // parts, rounded to float. harmonics must be 1..kSize/2-1.
    void inverseBand(int harmonics, float* out);

    // Bins of the last forward transform, natural order.
    const double* spectrumReal() const noexcept { return specRe_.data(); }
    const double* spectrumImag() const noexcept { return specIm_.data(); }

private:
    bool useAvx_;
    std::vector<std::uint16_t> reversed_;        // bit-reversed index of each position
    std::vector<double> fwdRe_, fwdIm_;          // forward twiddles, stage by stage
    std::vector<double> invRe_, invIm_;          // inverse twiddles, stage by stage
    std::vector<double> specRe_, specIm_;        // spectrum of the current cycle
    std::vector<double> orderedRe_, orderedIm_;  // the same in bit-reversed order
    std::vector<double> workRe_, workIm_;        // transform in progress
};

}  // namespace vantik::wt
