#pragma once

// One oscillator sample at a time. oscTick picks the road by the oscillator type: a table read
// from the wavetable bank (wavetable and analog types, with hard sync and phase distortion),
// coloured noise, or two-operator phase modulation. readTable is the table read alone, with the
// frame crossfade and the mip choice.

#include <cmath>

#include "engine/common/Clamp.h"
#include "engine/common/TableIndex.h"
#include "engine/oscillators/OscState.h"
#include "patch/Patch.h"

namespace vantik {

namespace wt {
struct BankTable;
}

// The largest phase increment per sample an oscillator runs at (frequency over sample rate).
inline constexpr double kMaxPhaseIncrement = 0.47;

// Phase increment of a frequency at a sample rate: 0 when negative or not a number, at most
// kMaxPhaseIncrement.
double phaseIncrement(double frequency, double sampleRate) noexcept;

// phaseIncrement of frequency[0, n) into out[0, n), two at a time: the same bits.
void phaseIncrements(const double* frequency, double sampleRate, int n, double* out) noexcept;

// Produces the next sample of one oscillator into out and advances its state.
// frequency and sampleRate in Hz; bandLimit in Hz chooses the mip level; cubic selects the
// Catmull-Rom read over the linear one.
void oscTick(const OscSettings& settings, OscState& state, double frequency, double sampleRate, double bandLimit,
             bool cubic, float& out) noexcept;

// One sample of the oscillator's table at phase (cycles). Any phase reads a valid sample: a
// phase that is not finite reads phase 0.
float readTable(const OscSettings& settings, double phase, double frequency, double bandLimit, bool cubic) noexcept;

// The bank slot an oscillator reads: wavetable slot clamp(shape, 0, 25) for the wavetable type,
// analog slot 26 + shape for shapes 1..6 and the saw slot 26 for any other shape otherwise.
int oscTableSlot(int type, int shape) noexcept;

// The two frames read for a position and the weight of the second. position is clamped to 0..1
// (NaN reads frame 0); a one-frame table and a position of 1 read the last frame alone, with
// frame1 == frame0 and crossfade 0.
struct FrameChoice {
    int frame0 = 0;
    int frame1 = 0;
    float crossfade = 0.0f;
};
// Inline: out of line, the choice comes back packed in registers that the caller stalls on.
inline FrameChoice chooseFrames(int frameCount, float position) noexcept
{
    const int last = frameCount > 1 ? frameCount - 1 : 0;
    const float x = static_cast<float>(last) * clampSetting(position, 0.0f, 1.0f);
    const int i = static_cast<int>(x);
    if (i >= last)
        return {last, last, 0.0f};
    return {i, i + 1, x - static_cast<float>(i)};
}

// The bank table and frames readTable reads for the settings' type, shape and position; the same
// for every unison copy of one sample.
struct TableChoice {
    const wt::BankTable* table = nullptr;
    FrameChoice frames;
};
TableChoice chooseTable(const OscSettings& settings) noexcept;

// Phase distortion at or below this does nothing.
inline constexpr float kPdThreshold = 0.001f;

inline constexpr double kPdTwoPi = 6.283185307179586;
inline constexpr double kPdDepth = 0.45;  // phase bend at pd 1, in cycles

// The phase a table read with phase distortion pd (above kPdThreshold) reads at.
inline double distortedPhase(double phase, float pd) noexcept
{
    return fracPhase(phase + kPdDepth * pd * std::sin(kPdTwoPi * phase));
}

// What a hard sync above the threshold does to a table-reading oscillator's tick: the master phase
// runs by this many times the increment, and each time it wraps the phase starts again from 0.
double syncSpeed(float sync) noexcept;

// readTable with the table and frames already chosen: the same bits.
float readChosenTable(const TableChoice& choice, const OscSettings& settings, double phase, double frequency,
                      double bandLimit, bool cubic) noexcept;

// readChosenTable without phase distortion: the mip level for the frequency, the frames' reads at
// phase and their crossfade.
float readChosenLevels(const TableChoice& choice, double phase, double frequency, double bandLimit,
                       bool cubic) noexcept;

}  // namespace vantik
