#pragma once

// The filter section of one voice channel: drive, filter 1 (state-variable or ladder), an
// optional filter 2 with its own modulation, serial or parallel routing, and the recovery from
// non-finite values. Run per sample and channel at the oversampled rate.

#include "engine/common/Exp2Memo.h"
#include "engine/filters/Ladder.h"
#include "engine/filters/Svf.h"
#include "patch/Patch.h"

namespace vantik {

// The ladder's output gain per unit of resonance (filter 1 only).
inline constexpr float kLadderResonanceGain = 0.22f;
inline constexpr double kMinModulatedCutoffHz = 20.0;
inline constexpr double kMaxModulatedCutoffRatio = 0.45;  // of the sample rate

// The voice's filter inputs for one sample, worked out once for both channels.
struct FilterInputs {
    float drive = 0.0f;               // smoothed "filter.drive", clamped to 0..1
    double cutoff1 = 1000.0;          // Hz, modulated and clamped to 20 .. 0.45 x sampleRate
    float resonance1 = 0.0f;          // modulated and clamped to 0..0.98
    double sampleRate = 48000.0;      // the oversampled rate
    FilterChoice filter1;             // from "filter.type"
    FilterChoice filter2;             // from "filter2.type"
    const Patch* patch = nullptr;     // "filter2.on", "filter.route", the filter-2 rows
    const float* sources = nullptr;   // the voice's 16 source values
    float cutoff2Smoothed = 200.0f;   // the engine's smoothed "filter2.cutoff", Hz
    float resonance2Smoothed = 0.0f;  // the engine's smoothed "filter2.res"
    Exp2Memo* cutoff2Exp2 = nullptr;  // the voice's memo of filter 2's cutoff factor, if it keeps one
};

// One channel's filtered sample. svf1/ladder1 are filter 1 of this channel, svf2/ladder2
// filter 2. A non-finite result resets all four and yields 0.
float filterStage(Svf& svf1, Ladder& ladder1, Svf& svf2, Ladder& ladder2, float input, const FilterInputs& in) noexcept;

// filterStage of both channels of a voice record (per-channel arrays svf1, ladder1, svf2, ladder2),
// left then right: the same bits, the state-variable filters' sums side by side.
void filterStagePair(Svf (&svf1)[2], Ladder (&ladder1)[2], Svf (&svf2)[2], Ladder (&ladder2)[2],
                     const float (&input)[2], const FilterInputs& in, float (&output)[2]) noexcept;

// The same on a voice record with per-channel arrays svf1, ladder1, svf2, ladder2.
template <class VoiceRecord>
float filterStage(VoiceRecord& voice, int channel, float input, const FilterInputs& in) noexcept
{
    return filterStage(voice.svf1[channel], voice.ladder1[channel], voice.svf2[channel], voice.ladder2[channel], input,
                       in);
}

// Filter 2's cutoff for this sample: the smoothed cutoff shifted by the filter-2 cutoff row,
// clamped to 20 .. 0.45 x sampleRate (the upper bound wins).
double filter2Cutoff(const FilterInputs& in) noexcept;

}  // namespace vantik
