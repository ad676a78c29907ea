#pragma once

// The twelve-band graphic equaliser of the output stage: one peaking section per band and
// channel. Gains are smoothed and coefficients recomputed once per segment; a band within
// 0.05 dB of flat is skipped and costs nothing.

#include <cmath>

#include "engine/output/FxState.h"
#include "patch/Patch.h"

namespace vantik {

inline constexpr float kEqMaxGainDb = 12.0f;
inline constexpr float kEqFlatDb = 0.05f;      // a band this close to 0 dB is skipped
inline constexpr float kEqRedesignDb = 0.03f;  // smallest gain move that recomputes a band
inline constexpr double kEqSmoothingSeconds = 0.02;
inline constexpr float kEqDenormalFloor = 1e-20f;

// Smooths the band gains over a segment of n samples, recomputes the coefficients of bands that
// moved and writes the active bands in ascending order; returns how many there are.
int updateGraphicEq(FxState& fx, const Patch& patch, int n, double sampleRate,
                    int activeBands[kGraphicEqBands]) noexcept;

// The peaking coefficients (normalised by a0) for a gain in dB at a band centre in Hz; the centre
// is held within 20 Hz .. 0.45 x rate.
void designPeakingSection(EqSection& section, float gainDb, float centreHz, double sampleRate) noexcept;

// One sample through a section, transposed direct form II.
inline float eqSectionSample(EqSection& s, float x) noexcept
{
    const float y = s.b0 * x + s.z1;
    s.z1 = s.b1 * x - s.a1 * y + s.z2;
    s.z2 = s.b2 * x - s.a2 * y;
    return std::fabs(y) < kEqDenormalFloor ? 0.0f : y;
}

}  // namespace vantik
