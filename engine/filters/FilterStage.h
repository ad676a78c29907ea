#pragma once

// The filter section of one voice channel: drive, filter 1 (state-variable or ladder), an
// optional filter 2 with its own modulation, serial or parallel routing, and the recovery from
// non-finite values. Run per sample and channel at the oversampled rate.

#include <cmath>

#include "engine/common/Exp2Memo.h"
#include "engine/filters/Drive.h"
#include "engine/filters/Ladder.h"
#include "engine/filters/Svf.h"
#include "engine/modulation/ModMatrix.h"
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

// The same on a voice record with per-channel arrays svf1, ladder1, svf2, ladder2.
template <class VoiceRecord>
float filterStage(VoiceRecord& voice, int channel, float input, const FilterInputs& in) noexcept
{
    return filterStage(voice.svf1[channel], voice.ladder1[channel], voice.svf2[channel], voice.ladder2[channel], input,
                       in);
}

// Filter 2's cutoff for this sample: the smoothed cutoff shifted by the filter-2 cutoff row's sum
// (semitones), clamped to 20 .. 0.45 x sampleRate (the upper bound wins).
inline double filter2CutoffFrom(double semitones, const FilterInputs& in) noexcept
{
    const double factor = in.cutoff2Exp2 != nullptr ? (*in.cutoff2Exp2)(semitones / 12.0) : std::exp2(semitones / 12.0);
    double cutoff = in.cutoff2Smoothed * factor;
    cutoff = cutoff > kMinModulatedCutoffHz ? cutoff : kMinModulatedCutoffHz;
    const double upper = kMaxModulatedCutoffRatio * in.sampleRate;
    return cutoff > upper ? upper : cutoff;
}

// filter2CutoffFrom with the row summed from the sources.
inline double filter2Cutoff(const FilterInputs& in) noexcept
{
    return filter2CutoffFrom(filter2CutoffMod(*in.patch, in.sources), in);
}

namespace detail {

__attribute__((always_inline)) inline void runFilterPair(Svf (&svf)[2], Ladder (&ladder)[2], FilterChoice choice,
                                                         const float (&input)[2], double cutoff, double resonance,
                                                         double sampleRate, float (&output)[2]) noexcept
{
    if (choice.ladder)
        processLadderPair(ladder[0], ladder[1], input[0], input[1], cutoff, resonance, sampleRate, choice.response,
                          output[0], output[1]);
    else
        processSvfPair(svf[0], svf[1], input[0], input[1], cutoff, resonance, sampleRate, choice.response, output[0],
                       output[1]);
}

}  // namespace detail

namespace detail {

// What a non-finite result of a channel does to its four filters.
inline void resetChannel(Svf (&svf1)[2], Ladder (&ladder1)[2], Svf (&svf2)[2], Ladder (&ladder2)[2], int c) noexcept
{
    svf1[c].reset();
    ladder1[c].reset();
    svf2[c].reset();
    ladder2[c].reset();
}

// One sample of filterStagePair with filter 2's settings already worked out (read only when on).
// Inline with constant choices, it keeps only the road they take.
__attribute__((always_inline)) inline void
filterStepPair(Svf (&svf1)[2], Ladder (&ladder1)[2], Svf (&svf2)[2], Ladder (&ladder2)[2], const float (&input)[2],
               float drive, double cutoff1, float resonance1, FilterChoice filter1, bool filter2On, double cutoff2,
               float resonance2, FilterChoice filter2, int route, double sampleRate, float (&output)[2]) noexcept
{
    float driven[2];
    driveStagePair(input, drive, driven);
    float out1[2];
    runFilterPair(svf1, ladder1, filter1, driven, cutoff1, resonance1, sampleRate, out1);
    if (filter1.ladder) {
        const float gain = 1.0f + kLadderResonanceGain * resonance1;
        out1[0] *= gain;
        out1[1] *= gain;
    }

    float result[2] = {out1[0], out1[1]};
    if (filter2On) {
        const float(&input2)[2] = route == FilterRouting::Serial ? out1 : driven;
        float out2[2];
        runFilterPair(svf2, ladder2, filter2, input2, cutoff2, resonance2, sampleRate, out2);
        for (int c = 0; c < 2; ++c)
            result[c] = route == FilterRouting::Parallel ? (out1[c] + out2[c]) * 0.5f : out2[c];
    }

    for (int c = 0; c < 2; ++c) {
        output[c] = result[c];
        if (!std::isfinite(result[c])) {
            resetChannel(svf1, ladder1, svf2, ladder2, c);
            output[c] = 0.0f;
        }
    }
}

}  // namespace detail

// filterStage of both channels of a voice record (per-channel arrays svf1, ladder1, svf2, ladder2),
// left then right: the same bits, the state-variable filters' sums side by side. Inline: the voice
// render runs it for every voice of every oversampled sample, and its inputs stay in registers.
__attribute__((always_inline)) inline void filterStagePair(Svf (&svf1)[2], Ladder (&ladder1)[2], Svf (&svf2)[2],
                                                           Ladder (&ladder2)[2], const float (&input)[2],
                                                           const FilterInputs& in, float (&output)[2]) noexcept
{
    const bool filter2On = in.patch != nullptr && in.patch->filter.filter2On != 0;
    double cutoff2 = 0.0;
    float resonance2 = 0.0f;
    int route = 0;
    if (filter2On) {
        cutoff2 = filter2Cutoff(in);  // the same for both channels
        resonance2 = filter2ResModulated(*in.patch, in.resonance2Smoothed, in.sources);
        route = in.patch->filter.route;
    }
    detail::filterStepPair(svf1, ladder1, svf2, ladder2, input, in.drive, in.cutoff1, in.resonance1, in.filter1,
                           filter2On, cutoff2, resonance2, in.filter2, route, in.sampleRate, output);
}

// A voice's filter settings for a run of samples, worked out ahead: per sample the drive and both
// filters' cutoffs and resonances (filter 2's only when it is on).
struct FilterRun {
    const float* drive = nullptr;
    const double* cutoff1 = nullptr;
    const float* resonance1 = nullptr;
    const double* cutoff2 = nullptr;
    const float* resonance2 = nullptr;
    double sampleRate = 48000.0;
    FilterChoice filter1;
    FilterChoice filter2;
    bool filter2On = false;
    int route = 0;
};

// filterStagePair over n samples of one voice, the channels' sums in left and right replaced by
// its outputs: the same bits, sample after sample, with the choices that stand for the run
// decided once.
void filterRunPair(Svf (&svf1)[2], Ladder (&ladder1)[2], Svf (&svf2)[2], Ladder (&ladder2)[2], float* left,
                   float* right, int n, const FilterRun& run) noexcept;

}  // namespace vantik
