#pragma once

// The table-reading unison copies of one oscillator for one sample of the general road, four
// copies side by side in the lanes of SSE2 vectors (the baseline instruction set). Each lane takes
// readChosenTable's operations in the same order, so each copy gives the bits it gives alone; the
// caller still sums the copies in copy order.

#include "engine/oscillators/Oscillator.h"

namespace vantik {

// For copies 0..copies-1 (1..kUnisonCopies): y[j] = readChosenTable(choice, settings without
// phase distortion, *phase[j], frequency[j], bandLimit, cubic), then *phase[j] advanced by
// frequency[j] / sampleRate as the general road advances it.
void readTableCopies(const TableChoice& choice, const double* frequency, double* const* phase, int copies,
                     double bandLimit, double sampleRate, bool cubic, float* y) noexcept;

}  // namespace vantik
