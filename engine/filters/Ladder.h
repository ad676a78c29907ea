#pragma once

// Four-pole ladder filter with zero-delay feedback, one per voice, filter and channel; double
// precision throughout on float samples. A default-constructed Ladder is in its reset state.

#include "engine/filters/FilterResponse.h"

namespace vantik {

inline constexpr double kLadderMaxFeedback = 3.92;

struct Ladder {
    double s[4] = {};  // states of the four one-pole stages
    double G = 0.0;    // one-pole gain g / (1 + g)
    double k = 0.0;    // feedback amount
    double G2 = 0.0;
    double G3 = 0.0;
    double G4 = 0.0;
    double oneMinusG = 1.0;
    double lastCutoff = -1.0;  // arguments of the last coefficient computation, -1 = none
    double lastResonance = -1.0;
    double lastSampleRate = -1.0;
    int skipCount = 0;  // calls skipped since the last computation, 0..16

    // Updates the coefficients under the skip rule, runs one sample and returns the output
    // (low-pass y4, band-pass 2 (y2 - y4), high-pass u - y4). A non-finite y4 puts the ladder in
    // its reset state and yields 0. A cutoff that is not a number counts as the lowest cutoff, a
    // resonance that is not one as 0.
    float process(float input, double cutoff, double resonance, double sampleRate, FilterResponse response) noexcept;

    // The reset state: stage states 0, no last arguments, no skips; coefficients stay.
    void reset() noexcept;
};

}  // namespace vantik
