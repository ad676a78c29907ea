#pragma once

// The engine's random numbers: xorshift64 steps with the xorshift64* output multiplier. One state
// per oscillator of every voice (noise, random start phases, sample-and-hold) and one for the
// arpeggiator. A state of 0 stays 0, so states are seeded odd.

#include <cstdint>

namespace vantik {

inline constexpr std::uint64_t kXorshiftMultiplier = 0x2545F4914F6CDD1Dull;

// Advances the state by one xorshift64 step (shifts 12, 25, 27) and returns the scrambled
// output, state times the multiplier modulo 2^64.
inline std::uint64_t xorshiftNext(std::uint64_t& state) noexcept
{
    std::uint64_t x = state;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    state = x;
    return x * kXorshiftMultiplier;
}

// The upper 24 bits of the next output, 0 .. 2^24 - 1.
inline std::uint32_t xorshiftNext24(std::uint64_t& state) noexcept
{
    return static_cast<std::uint32_t>(xorshiftNext(state) >> 40);
}

// The next output as a value in [-1, 1) with 24 random bits (exact in float).
inline float xorshiftBipolar(std::uint64_t& state) noexcept
{
    constexpr float kTwoPowMinus23 = 1.0f / 8388608.0f;
    return static_cast<float>(xorshiftNext24(state)) * kTwoPowMinus23 - 1.0f;
}

// The next output as a value in [0, 1) with 24 random bits.
inline double xorshiftUnit(std::uint64_t& state) noexcept
{
    constexpr double kTwoPowMinus24 = 1.0 / 16777216.0;
    return static_cast<double>(xorshiftNext24(state)) * kTwoPowMinus24;
}

}  // namespace vantik
