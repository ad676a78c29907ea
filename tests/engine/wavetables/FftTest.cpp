/*
 * Checks the radix-2 fft() against the naive DFT in both directions. It also checks that the
 * inverse undoes the forward transform, which shows the inverse carries the 1/n scaling, and that
 * a transform of size 1 leaves its data unchanged. Finally, CycleTransform's forward spectrum and
 * band-limited inverse must reproduce fft()'s results bit for bit, both with and without its wide
 * path.
 */
#include "engine/wavetables/Fft.h"

#include "engine/wavetables/CycleTransform.h"
#include "tests/engine/wavetables/SpectrumProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using vantik::wt::CycleTransform;
using vantik::wt::fft;
using Complex = std::complex<double>;

// Deterministic test data in -1..1.
struct TestNoise {
    // A fixed seed, so every TestNoise produces the same sequence and each run of a test sees the
    // same data.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    double next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The top 53 bits divided by 2^52 lie in [0, 2), so the result lies in [-1, 1).
        return double(state >> 11) / double(1ull << 52) - 1.0;
    }
};

TEST(Fft, MatchesTheDirectSumBothWays)
{
    for (int n : {2, 4, 8, 64, 256}) {
        TestNoise noise;
        std::vector<Complex> x(static_cast<std::size_t>(n));
        for (auto& v : x)
            v = {noise.next(), noise.next()};
        for (bool inverse : {false, true}) {
            const auto expected = vantik::test::naiveDft(x, inverse);
            auto data = x;
            fft(data.data(), n, inverse);
            for (int m = 0; m < n; ++m)
                ASSERT_LT(std::abs(data[std::size_t(m)] - expected[std::size_t(m)]), 1e-12 * n)
                    << "n " << n << " inverse " << inverse << " bin " << m;
        }
    }
}

TEST(Fft, InverseUndoesForward)
{
    TestNoise noise;
    std::vector<Complex> x(2048);
    for (auto& v : x)
        v = {noise.next(), noise.next()};
    auto data = x;
    fft(data.data(), 2048, false);
    fft(data.data(), 2048, true);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_LT(std::abs(data[i] - x[i]), 1e-13);
}

TEST(Fft, SizeOneIsLeftAlone)
{
    Complex one{0.25, -0.5};
    fft(&one, 1, true);
    EXPECT_EQ(one, Complex(0.25, -0.5));
}

std::vector<double> bankLikeCycle()
{
    TestNoise noise;
    std::vector<double> cycle(CycleTransform::kSize);
    for (std::size_t k = 0; k < cycle.size(); ++k)
        cycle[k] = std::sin(double(k) * 0.01) + 0.3 * noise.next() + 0.2;  // with an offset
    return cycle;
}

// The mip build's transforms must give exactly what fft() gives on the same
// data, so that the fast build does not change the tables.
TEST(CycleTransform, MatchesFftBitForBit)
{
    constexpr int n = CycleTransform::kSize;
    const std::vector<double> cycle = bankLikeCycle();

    std::vector<Complex> spectrum(n);
    for (int k = 0; k < n; ++k)
        spectrum[std::size_t(k)] = {cycle[std::size_t(k)], 0.0};
    fft(spectrum.data(), n, false);

    for (bool allowWide : {true, false}) {
        CycleTransform transform(allowWide);
        transform.forward(cycle.data());
        for (int m = 0; m < n; ++m) {
            // Exact equality of doubles: the result must come from the same operations in the same
            // order, not merely be close.
            ASSERT_EQ(transform.spectrumReal()[m], spectrum[std::size_t(m)].real()) << "bin " << m;
            ASSERT_EQ(transform.spectrumImag()[m], spectrum[std::size_t(m)].imag()) << "bin " << m;
        }
        // Harmonics 1 to n/2 - 1 cover every band below the Nyquist bin.
        for (int harmonics = 1; harmonics <= n / 2 - 1; ++harmonics) {  // every band the inverse can skip by
            std::vector<Complex> band(n);
            // Same banding as the bank's plain build: bins 1..harmonics and their mirrors are
            // kept, and DC and Nyquist stay zero.
            for (int m = 1; m <= harmonics; ++m) {
                band[std::size_t(m)] = spectrum[std::size_t(m)];
                band[std::size_t(n - m)] = spectrum[std::size_t(n - m)];
            }
            fft(band.data(), n, true);
            std::vector<float> expected(n), got(n);
            for (int k = 0; k < n; ++k)
                expected[std::size_t(k)] = float(band[std::size_t(k)].real());
            transform.inverseBand(harmonics, got.data());
            ASSERT_EQ(std::memcmp(expected.data(), got.data(), n * sizeof(float)), 0)
                << "harmonics " << harmonics << " wide " << allowWide;
        }
    }
}

}  // namespace
