#include "engine/filters/FilterStage.h"

#include <cmath>

#include "engine/filters/Drive.h"
#include "engine/modulation/ModMatrix.h"

namespace vantik {

namespace {

float runFilter(Svf& svf, Ladder& ladder, FilterChoice choice, float input, double cutoff, double resonance,
                double sampleRate) noexcept
{
    return choice.ladder ? ladder.process(input, cutoff, resonance, sampleRate, choice.response)
                         : svf.process(input, cutoff, resonance, sampleRate, choice.response);
}

}  // namespace

double filter2Cutoff(const FilterInputs& in) noexcept
{
    const double semitones = filter2CutoffMod(*in.patch, in.sources);
    const double factor = in.cutoff2Exp2 != nullptr ? (*in.cutoff2Exp2)(semitones / 12.0) : std::exp2(semitones / 12.0);
    double cutoff = in.cutoff2Smoothed * factor;
    cutoff = cutoff > kMinModulatedCutoffHz ? cutoff : kMinModulatedCutoffHz;
    const double upper = kMaxModulatedCutoffRatio * in.sampleRate;
    return cutoff > upper ? upper : cutoff;
}

float filterStage(Svf& svf1, Ladder& ladder1, Svf& svf2, Ladder& ladder2, float input, const FilterInputs& in) noexcept
{
    const float driven = driveStage(input, in.drive);

    float out1 = runFilter(svf1, ladder1, in.filter1, driven, in.cutoff1, in.resonance1, in.sampleRate);
    if (in.filter1.ladder)
        out1 *= 1.0f + kLadderResonanceGain * in.resonance1;

    float result = out1;
    if (in.patch != nullptr && in.patch->filter.filter2On != 0) {
        const Patch& patch = *in.patch;
        const double cutoff2 = filter2Cutoff(in);
        const float resonance2 = filter2ResModulated(patch, in.resonance2Smoothed, in.sources);
        const int route = patch.filter.route;
        const float input2 = route == FilterRouting::Serial ? out1 : driven;
        const float out2 = runFilter(svf2, ladder2, in.filter2, input2, cutoff2, resonance2, in.sampleRate);
        result = route == FilterRouting::Parallel ? (out1 + out2) * 0.5f : out2;
    }

    if (!std::isfinite(result)) {
        svf1.reset();
        ladder1.reset();
        svf2.reset();
        ladder2.reset();
        return 0.0f;
    }
    return result;
}

namespace {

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

}  // namespace

void filterStagePair(Svf (&svf1)[2], Ladder (&ladder1)[2], Svf (&svf2)[2], Ladder (&ladder2)[2],
                     const float (&input)[2], const FilterInputs& in, float (&output)[2]) noexcept
{
    float driven[2];
    driveStagePair(input, in.drive, driven);
    float out1[2];
    runFilterPair(svf1, ladder1, in.filter1, driven, in.cutoff1, in.resonance1, in.sampleRate, out1);
    if (in.filter1.ladder) {
        const float gain = 1.0f + kLadderResonanceGain * in.resonance1;
        out1[0] *= gain;
        out1[1] *= gain;
    }

    float result[2] = {out1[0], out1[1]};
    if (in.patch != nullptr && in.patch->filter.filter2On != 0) {
        const Patch& patch = *in.patch;
        const double cutoff2 = filter2Cutoff(in);  // the same for both channels
        const float resonance2 = filter2ResModulated(patch, in.resonance2Smoothed, in.sources);
        const int route = patch.filter.route;
        const float(&input2)[2] = route == FilterRouting::Serial ? out1 : driven;
        float out2[2];
        runFilterPair(svf2, ladder2, in.filter2, input2, cutoff2, resonance2, in.sampleRate, out2);
        for (int c = 0; c < 2; ++c)
            result[c] = route == FilterRouting::Parallel ? (out1[c] + out2[c]) * 0.5f : out2[c];
    }

    for (int c = 0; c < 2; ++c) {
        output[c] = result[c];
        if (!std::isfinite(result[c])) {
            svf1[c].reset();
            ladder1[c].reset();
            svf2[c].reset();
            ladder2[c].reset();
            output[c] = 0.0f;
        }
    }
}

}  // namespace vantik
