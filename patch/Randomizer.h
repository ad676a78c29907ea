#pragma once

// The patch randomiser: moves a patch part of the way towards a random patch. Every random number comes from one
// xorshift32 state that the caller owns, drawn in a fixed order, so the same patch, scope, amount and state always
// give the same patch and the same new state.

#include <cstdint>

#include "patch/Patch.h"

namespace vantik {

struct RandomizeScope {
    enum Value : int {
        FullPatch = 0,    // oscillators, unison and the rest
        Oscillators = 1,  // oscillators and unison only
        Modulation = 2,   // everything but oscillators and unison
    };
};

// The state a zero generator state is replaced with (a zero xorshift state would stay zero for ever).
inline constexpr std::uint32_t kRandomizerZeroSeed = 0xA341316Cu;
// Mixed into the state at the end of every complete run.
inline constexpr std::uint32_t kRandomizerFinalMix = 0x9E3779B9u;

// One xorshift32 step (shifts 13, 17, 5) stored back into `state`; the result is its low 24 bits scaled into
// [0, 1), exact in float.
inline float randomizerDraw(std::uint32_t& state) noexcept
{
    std::uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return static_cast<float>(x & 0xFFFFFFu) * (1.0f / 16777216.0f);
}

// Moves `patch` towards a random target by `amount` (clamped to 0..1; an amount of at most 0.0001, or one that is
// not a number, changes nothing and draws nothing). `scope` is a RandomizeScope; any other value acts as
// FullPatch. `state` is advanced in place. Allocates nothing.
void mutatePatch(Patch& patch, int scope, float amount, std::uint32_t& state) noexcept;

}  // namespace vantik
