#pragma once

// Deterministic noise from integer hashing: the same picture on every run, no random number generator.

#include <cstdint>

namespace vantik::art {

std::uint32_t hash(int x, int y, std::uint32_t seed);

// A fixed pseudo-random value 0..1 for a lattice point.
float random01(int x, int y, std::uint32_t seed);

// Smoothly interpolated lattice noise, 0..1, one lattice cell per unit of x and y.
float valueNoise(float x, float y, std::uint32_t seed);

// Several octaves of value noise, 0..1.
float fractalNoise(float x, float y, std::uint32_t seed, int octaves);

}  // namespace vantik::art
