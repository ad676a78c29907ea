#pragma once

// The running state of one oscillator in one voice. A default-constructed OscState is the reset
// image: everything 0 except the random state, which is 1 (a zero xorshift state would stay 0).

#include <cstdint>

namespace vantik {

inline constexpr int kUnisonCopies = 8;
inline constexpr int kPinkPoles = 6;

struct OscState {
    double phase = 0.0;                      // position in the cycle, 0 <= phase < 1
    double syncPhase = 0.0;                  // phase of the hard-sync master
    double fmPhase = 0.0;                    // phase of the FM modulator
    double unisonPhase[kUnisonCopies] = {};  // phases of the unison copies (set by the voice start)
    float gritFeedback = 0.0f;               // last modulator output of the grit FM
    float brown = 0.0f;                      // leaky integrator of the brown noise
    float pink[kPinkPoles] = {};             // one-pole low-pass states of the pink noise
    std::uint64_t randomState = 1;           // xorshift64* state: noise, random start phase, S&H
};

}  // namespace vantik
