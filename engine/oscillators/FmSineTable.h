#pragma once

// The process-wide sine table of the FM oscillator: kFmSineTableSize + 1 floats, entry k =
// sin(2 pi k / kFmSineTableSize); the last entry repeats the first so that linear interpolation
// needs no wrap. Built once on first use under a once-only guard, read-only afterwards.

namespace vantik {

inline constexpr int kFmSineTableSize = 16384;

// The table; builds it on the first call (any thread; concurrent first callers wait).
const float* fmSineTable();

// The same table as steps for the wide reads, built with it: for k < kFmSineTableSize, entry 2k is
// entry k of the table and entry 2k + 1 the difference to the next one, both in double precision
// (the difference as a read computes it, so reading these gives the same bits).
const double* fmSineSteps();

}  // namespace vantik
