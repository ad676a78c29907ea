#pragma once

// The table-reading unison copies of one oscillator for one sample of the general road, four
// copies side by side in the lanes of SSE2 vectors (the baseline instruction set). Each lane takes
// readChosenTable's operations in the same order, so each copy gives the bits it gives alone; the
// caller still sums the copies in copy order.

#include "engine/oscillators/CopyReadMemo.h"
#include "engine/oscillators/Oscillator.h"

namespace vantik {

// For copies 0..copies-1 (1..kUnisonCopies), at the copy frequency f = frequency * ratio[j]:
// y[j] = readChosenTable(choice, settings without phase distortion, *phase[j], f, bandLimit,
// cubic), then *phase[j] advanced by f / sampleRate as the general road advances it. ratio holds
// kUnisonCopies values; those beyond the copies only have to be there. With a memo, the copies'
// increments and mip levels are taken from it while their inputs keep their bits.
void readTableCopies(const TableChoice& choice, double frequency, const double* ratio, double* const* phase, int copies,
                     double bandLimit, double sampleRate, bool cubic, float* y, CopyReadMemo* memo = nullptr) noexcept;

}  // namespace vantik
