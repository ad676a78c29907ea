#pragma once

// How audible a discontinuity is: the largest step between successive samples, and the peak of the signal
// high-passed at 3 kHz. A held low tone has almost nothing above 3 kHz, so whatever a change adds there is the
// click.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vantik::test {
struct ClickFigures {
    float largestStep = 0.0f;
    float highPassedPeak = 0.0f;
};

// An eighth-order Butterworth high-pass (four biquads) run over the whole signal, so it has settled long before
// any window of interest.
inline std::vector<float> highPassed(const float* x, int n, double sampleRate, double cutoff = 3000.0)
{
    std::vector<double> y(x, x + n);
    const double w = 2.0 * std::numbers::pi * cutoff / sampleRate;
    for (int k = 1; k <= 4; ++k) {
        const double q = 1.0 / (2.0 * std::cos((2.0 * k - 1.0) * std::numbers::pi / 16.0));
        const double alpha = std::sin(w) / (2.0 * q);
        const double c = std::cos(w);
        const double a0 = 1.0 + alpha;
        const double b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, b2 = b0;
        const double a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (double& v : y) {
            const double out = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    return {y.begin(), y.end()};
}

// The figures over samples [from, to) of one channel; `highPass` is highPassed () of the same channel.
inline ClickFigures clickFigures(const float* x, const std::vector<float>& highPass, int from, int to)
{
    ClickFigures f;
    for (int i = std::max(1, from); i < to; ++i) {
        f.largestStep = std::max(f.largestStep, std::abs(x[i] - x[i - 1]));
        f.highPassedPeak = std::max(f.highPassedPeak, std::abs(highPass[(size_t) i]));
    }
    return f;
}

inline float peakOf(const float* x, int from, int to)
{
    float peak = 0.0f;
    for (int i = from; i < to; ++i)
        peak = std::max(peak, std::abs(x[i]));
    return peak;
}

inline double rmsOf(const float* x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt(sum / std::max(1, to - from));
}

inline double decibels(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-30)); }

// Where the new patch starts to fade in after a change at `change`: the first sample that is not silent after
// the first silent one.
inline int fadeInStart(const float* x, int n, int change)
{
    int i = change;
    while (i < n && x[i] != 0.0f)
        ++i;
    while (i < n && x[i] == 0.0f)
        ++i;
    return i;
}
}  // namespace vantik::test
