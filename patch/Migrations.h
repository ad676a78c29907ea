#pragma once

// Bringing patches of older states up to date.

#include <span>

#include "patch/Patch.h"

namespace vantik {

// States of version 1 numbered the wavetables with one more table: wavetable 19 became the analog saw, and the
// tables after it moved down by one. Oscillators of the other types are left alone.
void renumberWavetableShapes(Patch& patch) noexcept;

// The engine runs only the twelve graphic bands. Adds each of the three band gains (low, mid, high, limited to
// +-12 dB) into the graphic band nearest its frequency on a log scale (ties go to the lower band), limits that band
// to +-12 dB and sets the three gains to 0. Gains under 0.05 dB in size, or not finite, are not folded.
void foldLegacyEq(Patch& patch) noexcept;

// The band choice of foldLegacyEq: the index of the centre nearest `hz` on a log scale, measured with natural
// logarithms in single precision as older states were folded; a frequency at or below 1 Hz counts as 1 Hz, and
// of equal distances the lower index wins.
int nearestBandOnLogScale(float hz, std::span<const float> centresHz) noexcept;

}  // namespace vantik
