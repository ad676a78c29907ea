#include "engine/wavetables/HarmonicSum.h"

#include "engine/wavetables/GeneratorMath.h"
#include "engine/wavetables/WideDoubles.h"

#include <cmath>
#include <vector>

// The bank's largest cost: up to 1023 harmonics x 2048 samples per frame. Each
// harmonic's phasor is a serial chain of rotations, so the speed comes from
// running four harmonics per vector (lanes) and several vectors at once, then
// transposing 4 x 4 blocks so every cycle sample still receives its terms in
// ascending harmonic order. Only element-wise IEEE multiplies, adds and
// subtracts are used (no fused multiply-add), so the wide and narrow builds give
// the same bits as the plain loop.

namespace vantik::wt {
namespace {

constexpr double kOmegaScale = 1.0 / 2048.0;  // 2^-11

// Rotation step of harmonic h: ω = h · 2π · 2^-11, factors in this order.
double omega(int h) noexcept { return (double(h) * genmath::kTwoPi) * kOmegaScale; }

using wide::kLanes;
using Lanes = wide::Doubles4;
constexpr int kMaxGroups = 4;  // vectors in flight, to hide the rotation latency

struct Harmonic {
    double amp, cosW, sinW;
};

// Entries 0..4G-1 of `list` (padded with silent lanes) into the cycle.
// A silent lane adds +0.0, which leaves every sample unchanged: a running sum
// that starts at +0 is never -0.
template <int G>
__attribute__((always_inline)) inline void sumBlock(const Harmonic* list, int count, double* cycle, int cycleLength)
{
    double ampIn[G * kLanes], wrIn[G * kLanes], wiIn[G * kLanes];
    for (int idx = 0; idx < G * kLanes; ++idx) {
        const bool live = idx < count;
        ampIn[idx] = live ? list[idx].amp : 0.0;
        wrIn[idx] = live ? list[idx].cosW : 1.0;
        wiIn[idx] = live ? list[idx].sinW : 0.0;
    }
    Lanes amp[G], wr[G], wi[G], zr[G], zi[G];
    for (int g = 0; g < G; ++g) {
        __builtin_memcpy(&amp[g], ampIn + g * kLanes, sizeof(Lanes));
        __builtin_memcpy(&wr[g], wrIn + g * kLanes, sizeof(Lanes));
        __builtin_memcpy(&wi[g], wiIn + g * kLanes, sizeof(Lanes));
        zr[g] = Lanes{1.0, 1.0, 1.0, 1.0};
        zi[g] = Lanes{0.0, 0.0, 0.0, 0.0};
    }
    for (int k0 = 0; k0 < cycleLength; k0 += kLanes) {
        Lanes cols[G][kLanes];  // cols[g][l]: harmonic (g, l) at samples k0 .. k0+3
        for (int g = 0; g < G; ++g) {
            for (int s = 0; s < kLanes; ++s) {  // lane l of cols[g][s]: harmonic (g, l) at sample k0 + s
                cols[g][s] = amp[g] * zi[g];
                const Lanes nr = zr[g] * wr[g] - zi[g] * wi[g];
                const Lanes ni = zr[g] * wi[g] + zi[g] * wr[g];
                zr[g] = nr;
                zi[g] = ni;
            }
            wide::transpose(cols[g]);
        }
        Lanes c;
        wide::load(c, cycle + k0);
        for (int g = 0; g < G; ++g)
            for (int l = 0; l < kLanes; ++l)
                c = c + cols[g][l];
        wide::store(cycle + k0, c);
    }
}

__attribute__((always_inline)) inline void sumList(const Harmonic* list, int count, double* cycle, int cycleLength)
{
    constexpr int kBlock = kMaxGroups * kLanes;
    for (int first = 0; first < count; first += kBlock) {
        const int left = count - first;
        if (left > 3 * kLanes)
            sumBlock<4>(list + first, left, cycle, cycleLength);
        else if (left > 2 * kLanes)
            sumBlock<3>(list + first, left, cycle, cycleLength);
        else if (left > kLanes)
            sumBlock<2>(list + first, left, cycle, cycleLength);
        else
            sumBlock<1>(list + first, left, cycle, cycleLength);
    }
}

void sumListBaseline(const Harmonic* list, int count, double* cycle, int cycleLength)
{
    sumList(list, count, cycle, cycleLength);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void sumListAvx(const Harmonic* list, int count, double* cycle, int cycleLength)
{
    sumList(list, count, cycle, cycleLength);
}
#endif

std::vector<Harmonic> liveHarmonics(const double* amps, int harmonicCount)
{
    std::vector<Harmonic> list;
    list.reserve(std::size_t(harmonicCount > 0 ? harmonicCount : 0));
    for (int h = 1; h < harmonicCount; ++h) {
        if (amps[h] == 0.0)
            continue;
        const double w = omega(h);
        list.push_back({amps[h], std::cos(w), std::sin(w)});
    }
    return list;
}

void clear(double* cycle, int cycleLength) noexcept
{
    for (int k = 0; k < cycleLength; ++k)
        cycle[k] = 0.0;
}

// The wide kernel works on whole groups of four samples.
bool fastPathFits(int cycleLength) noexcept { return cycleLength > 0 && cycleLength % kLanes == 0; }

}  // namespace

void sumHarmonicsReference(const double* amps, int harmonicCount, double* cycle, int cycleLength)
{
    clear(cycle, cycleLength);
    for (int h = 1; h < harmonicCount; ++h) {
        const double amp = amps[h];
        if (amp == 0.0)
            continue;
        const double w = omega(h);
        const double wr = std::cos(w), wi = std::sin(w);
        double zr = 1.0, zi = 0.0;
        for (int k = 0; k < cycleLength; ++k) {
            cycle[k] += amp * zi;
            const double nr = zr * wr - zi * wi;
            const double ni = zr * wi + zi * wr;
            zr = nr;
            zi = ni;
        }
    }
}

void sumHarmonicsBaseline(const double* amps, int harmonicCount, double* cycle, int cycleLength)
{
    if (!fastPathFits(cycleLength))
        return sumHarmonicsReference(amps, harmonicCount, cycle, cycleLength);
    const std::vector<Harmonic> list = liveHarmonics(amps, harmonicCount);
    clear(cycle, cycleLength);
    sumListBaseline(list.data(), int(list.size()), cycle, cycleLength);
}

void sumHarmonics(const double* amps, int harmonicCount, double* cycle, int cycleLength)
{
    if (!fastPathFits(cycleLength))
        return sumHarmonicsReference(amps, harmonicCount, cycle, cycleLength);
    const std::vector<Harmonic> list = liveHarmonics(amps, harmonicCount);
    clear(cycle, cycleLength);
#if defined(__x86_64__) || defined(__i386__)
    if (wide::hasAvx())
        return sumListAvx(list.data(), int(list.size()), cycle, cycleLength);
#endif
    sumListBaseline(list.data(), int(list.size()), cycle, cycleLength);
}

}  // namespace vantik::wt
