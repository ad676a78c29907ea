/*
 * Turns integer lattice coordinates and a seed into repeatable pseudo-random values, then builds
 * smooth noise from them. hash mixes x, y and seed by multiply and xor-shift steps. random01 turns
 * that hash into a fraction. valueNoise blends a cell's four corner values along a smoothstep
 * curve. fractalNoise sums weighted octaves of valueNoise.
 */
#include "tools/art/Noise.h"

#include <cmath>

namespace vantik::art {

std::uint32_t hash(int x, int y, std::uint32_t seed)
{
    std::uint32_t h = seed * 0x9E3779B9u;
    h ^= std::uint32_t(x) * 0x85EBCA6Bu;
    h = (h ^ (h >> 15)) * 0x2C1B3C6Du;
    h ^= std::uint32_t(y) * 0xC2B2AE35u;
    h = (h ^ (h >> 13)) * 0x297A2D39u;
    return h ^ (h >> 16);
}

// Keeping the top 24 bits and dividing by 2^24 is exact in a float, so results run from 0 up to
// just under 1 and never reach 1.
float random01(int x, int y, std::uint32_t seed) { return float(hash(x, y, seed) >> 8) / 16777216.0f; }

float valueNoise(float x, float y, std::uint32_t seed)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    const float tx = x - fx, ty = y - fy;
    const float sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);
    const float a = random01(ix, iy, seed), b = random01(ix + 1, iy, seed);
    const float c = random01(ix, iy + 1, seed), d = random01(ix + 1, iy + 1, seed);
    const float top = a + (b - a) * sx, bottom = c + (d - c) * sx;
    return top + (bottom - top) * sy;
}

float fractalNoise(float x, float y, std::uint32_t seed, int octaves)
{
    float sum = 0.0f, weight = 1.0f, total = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        // Each octave gets its own seed, so octaves do not share one lattice; the weight halves
        // and the frequency grows by 2.03 each time.
        sum += valueNoise(x, y, seed + std::uint32_t(i) * 7919u) * weight;
        total += weight;
        weight *= 0.5f;
        x *= 2.03f;
        y *= 2.03f;
    }
    return sum / total;
}

}  // namespace vantik::art
