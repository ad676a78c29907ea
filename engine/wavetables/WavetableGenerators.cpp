// Spectral generators of the 26 wavetables, 16 frames each. Each writes the
// amplitude of harmonic h (sine phase) for 1 <= h < n; the bank adds phases,
// band limits and levels. t is the frame position 0..1.
#include "engine/wavetables/Generators.h"
#include "engine/wavetables/GeneratorMath.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace vantik::wt {
namespace {

using namespace genmath;

// Harmonic-limited shapes write nothing above their last harmonic.
int harmonicEnd(int n, int lastHarmonic) noexcept { return n < lastHarmonic + 1 ? n : lastHarmonic + 1; }

// Frame 0 is a sine (w = 0 for h ≥ 2); a saw fades in up to t = 0.5, then even harmonics sink
// toward 0.15/h, e.g. 0.075 at h = 2, t = 1.
void dune(int f, double* a, int n)
{
    const double t = framePosition(f);
    const double k = 1.15 - t;
    const double c = 2.0 * (t - 0.5);
    for (int h = 1; h < n; ++h) {
        double w = 1.0;
        if (h >= 2) {
            if (t < 0.5)
                w = (2.0 * t) / h;
            else
                w = (1.0 - c) / h + c * (h % 2 == 1 ? 1.0 / h : 0.15 / h);
        }
        a[h] = std::exp((h * -0.0025) * k) * w;
    }
}

// f1 climbs from harmonic 2 to 20 while f2 falls from 47 to 13; the fundamental adds 0.85.
void crater(int f, double* a, int n)
{
    const double t = framePosition(f);
    const double f1 = 18.0 * t + 2.0;
    const double f2 = 6.0 * t + ((1.0 - t) * 40.0 + 7.0);
    for (int h = 1; h < n; ++h) {
        if (h == 1)
            a[h] = (0.65 * bump(h, f2, 3.2) + bump(h, f1, 2.4)) + 0.85;
        else
            a[h] = (bump(h, f1, 2.4) + 0.65 * bump(h, f2, 3.2)) / std::sqrt(double(h));
    }
}

// Only h = 1, 4, 7, ..; from frame 10 (t ≈ 0.667) odd harmonics join; p falls 0.85 → 0.6.
void solis(int f, double* a, int n)
{
    const double t = framePosition(f);
    const double p = -0.25 * t + 0.85;
    for (int h = 1; h < n; ++h)
        if (h % 3 == 1 || (t > 0.66 && h % 2 == 1))
            a[h] = std::pow(1.0 / h, p);
}

// f1 swings 3 → about 12 → 3 as a raised cosine; f2 rises 8 → 30.
void mareChoir(int f, double* a, int n)
{
    const double t = framePosition(f);
    const double f1 = (std::cos(kTwoPi * t) * -0.5 + 0.5) * 9.0 + 3.0;
    const double f2 = 22.0 * t + 8.0;
    for (int h = 1; h < n; ++h) {
        const double base = h == 1 ? 0.7 : h == 2 ? 0.18 : 0.0;
        a[h] = (0.85 * bump(h, f1, 1.6) + base) + 0.55 * bump(h, f2, 2.2);
    }
}

// f1 reaches nearly 4 around frame 8; f2 starts near 19.5; f3 rises 14 → 32.
void habitatVowel(int f, double* a, int n)
{
    const double t = framePosition(f);
    const double u = 3.0 * t;
    const double f1 = std::sin(u) * 1.5 + 2.5;
    const double f2 = (std::sin(u + 1.2) * 0.5 + 0.5) * 14.0 + 6.0;
    const double f3 = 18.0 * t + 14.0;
    for (int h = 1; h < n; ++h) {
        const double fundamental = h == 1 ? 1.0 : 0.0;
        a[h] = ((bump(h, f1, 1.3) + 0.55 * fundamental) + 0.8 * bump(h, f2, 1.8)) + 0.35 * bump(h, f3, 2.5);
    }
}

// Odd harmonics fall as 1/h^p, p 1.75 → 1.15, with a 0.3..1.0 ripple; even ones stay at 0.04/h.
void dustHymn(int f, double* a, int n)
{
    const double t = framePosition(f);
    const double p = (1.0 - t) * 0.6 + 1.15;
    for (int h = 1; h < n; ++h) {
        if (h % 2 == 1)
            a[h] = (std::sin(0.7 * h + 4.0 * t) * 0.35 + 0.65) * std::pow(1.0 / h, p);
        else
            a[h] = 0.04 / h;
    }
}

// Pulse duty widens 0.18 → 0.63 while the bump's centre moves 8 → 2.
void airlockAh(int f, double* a, int n)
{
    const double t = framePosition(f);
    const double d = 0.45 * t + 0.18;
    const double centre = (1.0 - t) * 6.0 + 2.0;
    for (int h = 1; h < n; ++h)
        a[h] = (bump(h, centre, 3.0) * 0.65 + 0.35) * pulseSpectrum(h, d) / h;
}

// Harmonics 1..7 only; a[7] is about 0.0099 at frame 0 and 0.267 at frame 15.
void lullMesa(int f, double* a, int n)
{
    const double k = f / -15.0 + 1.4;
    for (int h = 1; h < harmonicEnd(n, 7); ++h)
        a[h] = std::exp(((h - 1) * -0.55) * k);
}

// A unit bump sweeps harmonic 2 → 72, widening 4 → 14.
void solGrid(int f, double* a, int n)
{
    const double t = framePosition(f);
    const double c = 70.0 * t + 2.0;
    const double w = 10.0 * t + 4.0;
    for (int h = 1; h < n; ++h)
        a[h] = 0.15 / h + bump(h, c, w);
}

// Duty is 0.06 at both ends and about 0.515 at frames 7 and 8.
void vantikPwm(int f, double* a, int n)
{
    const double t = framePosition(f);
    const double d = (std::cos(kTwoPi * t) * -0.5 + 0.5) * 0.46 + 0.06;
    for (int h = 1; h < n; ++h)
        a[h] = pulseSpectrum(h, d) / std::pow(double(h), 0.72);
}

// The envelope nulls near multiples of r, e.g. h = 8 when r = 1.6 at frame 0.
void syncScarp(int f, double* a, int n)
{
    const double t = framePosition(f);
    const double r = 6.5 * t + 1.6;
    for (int h = 1; h < n; ++h)
        a[h] = std::fabs(std::sin((h * kPi) / r)) / std::pow(double(h), 0.62);
}

// Besides h = 1, frame 0 (b = 8) sounds 9, 17, 25, ..; frame 8 (7·8/15 ≈ 3.73 rounds to 4) sounds
// 5, 9, 13, ..
void beaconSteps(int f, double* a, int n)
{
    const double t = framePosition(f);
    const long b = 8 - std::lround(7.0 * t);  // 8 down to 1; with 1 only the fundamental sounds
    for (int h = 1; h < n; ++h) {
        if (h == 1)
            a[h] = 1.0;
        else if (h % b == 1)
            a[h] = std::pow(1.0 / h, 0.55);
    }
}

// At t = 0 (period 3), harmonics 1 and 2 get a peak of 0.775 but h = 3 only 0.10, before the floor
// and 1/√h.
void glassComb(int f, double* a, int n)
{
    const double t = framePosition(f);
    const double period = 9.0 * t + 3.0;
    for (int h = 1; h < n; ++h) {
        const double q = (std::fmod(double(h), period) - period / 2.0) / 0.7;
        a[h] = (std::exp(-0.5 * (q * q)) + 0.2) / std::sqrt(double(h));
    }
}

// All harmonics sound from frame 7 (t ≈ 0.467 ≥ 0.45); before that, odd ones only.
void neonRidge(int f, double* a, int n)
{
    const double t = framePosition(f);
    const double p = -0.28 * t + 0.7;
    for (int h = 1; h < n; ++h)
        if (h % 2 == 1 || t >= 0.45)
            a[h] = std::pow(1.0 / h, p);
}

// k falls 1.15 → 0.45, so harmonic 24 rises from about 0.0023 to 0.093; partials at or above n are
// skipped.
void craterBell(int f, double* a, int n)
{
    struct Partial {
        int harmonic;
        double decay;  // -0.22 per harmonic number
    };
    static constexpr Partial kPartials[] = {{1, -0.22},  {3, -0.66}, {4, -0.88},  {6, -1.32}, {8, -1.76},
                                            {11, -2.42}, {15, -3.3}, {19, -4.18}, {24, -5.28}};
    const double t = framePosition(f);
    const double k = -0.7 * t + 1.15;
    for (const Partial& p : kPartials)
        if (p.harmonic < n)
            a[p.harmonic] = std::exp(p.decay * k);
    if (2 < n)
        a[2] = 0.15 * t;
}

// beta grows 0.4 → 6.9; at frame 0 harmonic 1 gets J0 ≈ 0.96 and harmonic 2 J1 ≈ 0.20.
void ironChime(int f, double* a, int n)
{
    const double t = framePosition(f);
    const double beta = 6.5 * t + 0.4;
    for (int h = 1; h < harmonicEnd(n, 47); ++h)
        a[h] = besselJ(h - 1, beta);
}

// Centres spread from 2, 5, 9, 14 at frame 0 to 3, 7, 13, 22 at frame 15.
void shardRing(int f, double* a, int n)
{
    const double t = framePosition(f);
    const double w = 0.4 * t + 0.85;
    for (int h = 1; h < n; ++h)
        a[h] =
            (bump(h, 2.0 + t, w) + bump(h, 2.0 * t + 5.0, w) + bump(h, 4.0 * t + 9.0, w) + bump(h, 8.0 * t + 14.0, w))
            / std::sqrt(double(h));
}

// Harmonics 1..3 hold 1, 0.7, 0.49; the bump moves 6 → 16.
void hullGong(int f, double* a, int n)
{
    const double t = framePosition(f);
    const double c = 10.0 * t + 6.0;
    for (int h = 1; h < n; ++h) {
        const double base = h == 1 ? 1.0 : h == 2 ? 0.7 : h == 3 ? 0.7 * 0.7 : 0.0;
        a[h] = 0.9 * bump(h, c, 1.4) + base;
    }
}

// h / 2 truncates: h = 1 takes J0, h = 2 and 3 take J1, up to h = 39 with J19; odd h are scaled by
// 0.35.
void torvanFm(int f, double* a, int n)
{
    const double t = framePosition(f);
    const double beta = 5.0 * t + 1.0;
    for (int h = 1; h < harmonicEnd(n, 39); ++h)
        a[h] = besselJ(h / 2, beta) * (h % 2 == 1 ? 0.35 : 1.0);
}

// Each write is guarded by n, so a short buffer gets only its first entries; h = 2 rises 0.15 →
// 0.7, h = 3 falls 0.25 → 0.05.
void basalt(int f, double* a, int n)
{
    const double t = framePosition(f);
    if (1 < n)
        a[1] = 1.0;
    if (2 < n)
        a[2] = 0.55 * t + 0.15;
    if (3 < n)
        a[3] = (1.0 - t) * 0.2 + 0.05;
}

// Duty 0.05 → 0.27 with a steep h^-1.35 roll-off.
void umbraPulse(int f, double* a, int n)
{
    const double t = framePosition(f);
    const double d = 0.22 * t + 0.05;
    for (int h = 1; h < n; ++h)
        a[h] = pulseSpectrum(h, d) / std::pow(double(h), 1.35);
}

// The bump is divided by h; only h = 1 gets the added 1.
void coreHeat(int f, double* a, int n)
{
    const double t = framePosition(f);
    const double c = 5.5 * t + 2.5;
    for (int h = 1; h < n; ++h)
        a[h] = 0.45 * bump(h, c, 1.5) / h + (h == 1 ? 1.0 : 0.0);
}

// k runs -0.032 → -0.012; the seed wraps modulo 2^32, so a given frame and harmonic always give
// the same value.
void regolith(int f, double* a, int n)
{
    const double k = -((f / -15.0 + 1.0) * 0.02 + 0.012);
    for (int h = 1; h < n; ++h) {
        const std::uint32_t seed = 7u * std::uint32_t(f) + 22u + 19u * std::uint32_t(h - 1);
        a[h] = std::exp(h * k) * (hashUnit(seed) * 0.75 + 0.25);
    }
}

// A harmonic above 1 sounds only when its seed's hash is a multiple of 5; p runs 1.2 → 0.8.
void fineDust(int f, double* a, int n)
{
    const double p = (f / -15.0 + 1.0) * 0.4 + 0.8;
    for (int h = 1; h < n; ++h) {
        if (h == 1) {
            a[h] = 1.0;
            continue;
        }
        const std::uint32_t seed = 5u * std::uint32_t(f) + 26u + 13u * std::uint32_t(h - 2);
        if (lowbias32(seed) % 5u == 0u)
            a[h] = std::pow(1.0 / h, p);
    }
}

// The average starts at 0, so h = 1 gets just 0.28 of its hash and neighbouring harmonics stay
// correlated.
void pebbleCycle(int f, double* a, int n)
{
    const double t = framePosition(f);
    const double k = -(0.01 * t + 0.004);
    double smoothed = 0.0;  // a running one-pole average of the hashed values
    for (int h = 1; h < n; ++h) {
        const std::uint32_t seed = 11u * std::uint32_t(f) + 38u + 29u * std::uint32_t(h - 1);
        smoothed = smoothed * 0.72 + hashUnit(seed) * 0.28;
        a[h] = std::exp(h * k) * smoothed;
    }
}

// Hashed parts reach at most 0.55; the fundamental gets an extra 0.9.
void ashFall(int f, double* a, int n)
{
    const double k = f / -15.0 + 1.3;
    for (int h = 1; h < n; ++h) {
        const std::uint32_t seed = 3u * std::uint32_t(f) + 41u * std::uint32_t(h);
        a[h] = std::exp((h * -0.03) * k) * (hashUnit(seed) * 0.55) + 0.9 * (h == 1 ? 1.0 : 0.0);
    }
}

// Order is the shape number and matches kWavetableInfo row for row; moving one without the other
// misnames a shape.
constexpr std::array<Generator, kNumWavetables> kGenerators = {
    dune,      crater,    solis,       mareChoir, habitatVowel, dustHymn,   airlockAh,   lullMesa,  solGrid,
    vantikPwm, syncScarp, beaconSteps, glassComb, neonRidge,    craterBell, ironChime,   shardRing, hullGong,
    torvanFm,  basalt,    umbraPulse,  coreHeat,  regolith,     fineDust,   pebbleCycle, ashFall,
};

}  // namespace

// A negative shape becomes huge as unsigned, so every out-of-range shape falls back to dune.
Generator wavetableGenerator(int shape) noexcept
{
    return unsigned(shape) < kGenerators.size() ? kGenerators[std::size_t(shape)] : kGenerators[0];
}

}  // namespace vantik::wt
