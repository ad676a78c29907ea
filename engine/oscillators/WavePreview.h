#pragma once

// One cycle of an oscillator for the editor's waveform view and wave thumbnails, rendered with
// the oscillator's own tick from a fresh state, so sync, phase distortion and FM show as they
// sound. Noise previews are the same every time (fixed seed).

#include "patch/Patch.h"

namespace vantik {

// Writes count samples to out: exactly one cycle from phase 0 for count 9 or more, count/8 of a
// cycle below that. Nothing when out is null or count is 0 or less. Builds the wavetable bank if
// needed. Message thread.
void renderWavePreview(const OscSettings& settings, bool cubic, float* out, int count);

}  // namespace vantik
