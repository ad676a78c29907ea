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

}  // namespace vantik
