// Generators of the 7 analog shapes (bank slots 26..32). Five are spectral
// (sine-phase harmonic amplitudes for 1 <= h < n), supersaw and half sine give
// one cycle of n samples.
#include "engine/wavetables/Generators.h"
#include "engine/wavetables/GeneratorMath.h"

#include <array>
#include <cmath>

namespace vantik::wt {
namespace {

using namespace genmath;

// Frame 0 falls off faster than a plain saw; frame 1 is the saw.
void saw(int f, double* a, int n)
{
    const double p = f == 0 ? 1.45 : 1.0;
    for (int h = 1; h < n; ++h)
        a[h] = std::pow(1.0 / h, p);
}

// A pulse whose duty runs from 0.08 (frame 0) to 0.5 (frame 15, the square).
void square(int f, double* a, int n)
{
    const double t = framePosition(f);
    const double d = 0.42 * t + 0.08;
    for (int h = 1; h < n; ++h)
        a[h] = pulseSpectrum(h, d) / h;
}

// Frame 0 is the triangle (alternating signs), frame 1 a rounder 1/h^3 shape.
void triangle(int f, double* a, int n)
{
    for (int h = 1; h < n; h += 2) {
        const double hd = h;
        if (f == 0)
            a[h] = std::pow(-1.0, (h - 1) * 0.5) / (hd * hd);
        else
            a[h] = 1.0 / (hd * hd * hd);
    }
}

// Frame 0 is a pure sine, frame 1 adds a little second and third harmonic.
void sine(int f, double* a, int n)
{
    if (1 < n)
        a[1] = 1.0;
    if (f == 0)
        return;
    if (2 < n)
        a[2] = 0.28;
    if (3 < n)
        a[3] = 0.08;
}

double sawWave(double q) noexcept { return 2.0 * (q - std::floor(q)) - 1.0; }

// Seven saws in one cycle, detuned by phase offsets that widen from frame to frame.
void supersaw(int f, double* cycle, int n)
{
    const double d = (f / 7.0) * 0.07 + 0.01;  // offset of the nearest pair, in cycles
    for (int k = 0; k < n; ++k) {
        const double x = double(k) / n;
        cycle[k] = sawWave(x) + 0.72 * sawWave(x + d) + 0.72 * sawWave(x - d) + 0.5 * sawWave(x + 1.6 * d)
                   + 0.5 * sawWave(x - 1.6 * d) + 0.32 * sawWave(x + 2.4 * d) + 0.32 * sawWave(x - 2.4 * d);
    }
}

// Frame 0 is a sine, frame 1 the half-wave rectified sine.
void halfSine(int f, double* cycle, int n)
{
    for (int k = 0; k < n; ++k) {
        const double s = std::sin((k * kTwoPi) / n);
        cycle[k] = (f == 1 && s < 0.0) ? 0.0 : s;
    }
}

// A square in frame 0 fading to a saw in frame 15.
void squareSaw(int f, double* a, int n)
{
    const double t = framePosition(f);
    for (int h = 1; h < n; ++h) {
        const double odd = h % 2 == 1 ? 1.0 / h : 0.0;
        a[h] = odd * (1.0 - t) + (1.0 / h) * t;
    }
}

constexpr std::array<Generator, kNumAnalogShapes> kGenerators = {saw,      square,   triangle, sine,
                                                                 supersaw, halfSine, squareSaw};

}  // namespace

Generator analogGenerator(int shape) noexcept
{
    return unsigned(shape) < kGenerators.size() ? kGenerators[std::size_t(shape)] : kGenerators[0];
}

}  // namespace vantik::wt
