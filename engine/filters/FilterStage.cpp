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

template <bool Ladder1, bool Filter2, bool Ladder2>
void filterRunFixed(Svf (&svf1)[2], Ladder (&ladder1)[2], Svf (&svf2)[2], Ladder (&ladder2)[2], float* left,
                    float* right, int n, const FilterRun& run) noexcept
{
    const FilterChoice filter1{run.filter1.response, Ladder1};
    const FilterChoice filter2{run.filter2.response, Ladder2};
    for (int k = 0; k < n; ++k) {
        const float input[2] = {left[k], right[k]};
        float output[2];
        detail::filterStepPair(svf1, ladder1, svf2, ladder2, input, run.drive[k], run.cutoff1[k], run.resonance1[k],
                               filter1, Filter2, Filter2 ? run.cutoff2[k] : 0.0, Filter2 ? run.resonance2[k] : 0.0f,
                               filter2, run.route, run.sampleRate, output);
        left[k] = output[0];
        right[k] = output[1];
    }
}

// filterRunFixed with state-variable filters only, their states kept in registers over the run.
template <bool Filter2>
void filterRunSvf(Svf (&svf1)[2], Ladder (&ladder1)[2], Svf (&svf2)[2], Ladder (&ladder2)[2], float* left, float* right,
                  int n, const FilterRun& run) noexcept
{
    SvfPairRun first(svf1[0], svf1[1]);
    SvfPairRun second(svf2[0], svf2[1]);
    const int route = run.route;
    for (int k = 0; k < n; ++k) {
        const float input[2] = {left[k], right[k]};
        float driven[2];
        driveStagePair(input, run.drive[k], driven);
        float result[2];
        first.step(driven, run.cutoff1[k], run.resonance1[k], run.sampleRate, run.filter1.response, result);
        if (Filter2) {
            const float out1[2] = {result[0], result[1]};
            float out2[2];
            second.step(route == FilterRouting::Serial ? out1 : driven, run.cutoff2[k], run.resonance2[k],
                        run.sampleRate, run.filter2.response, out2);
            for (int c = 0; c < 2; ++c)
                result[c] = route == FilterRouting::Parallel ? (out1[c] + out2[c]) * 0.5f : out2[c];
        }
        if (!std::isfinite(result[0]) || !std::isfinite(result[1])) {
            first.flush();
            second.flush();
            for (int c = 0; c < 2; ++c)
                if (!std::isfinite(result[c])) {
                    detail::resetChannel(svf1, ladder1, svf2, ladder2, c);
                    result[c] = 0.0f;
                }
            first.reload();
            second.reload();
        }
        left[k] = result[0];
        right[k] = result[1];
    }
    first.flush();
    if (Filter2)
        second.flush();
}

}  // namespace

void filterRunPair(Svf (&svf1)[2], Ladder (&ladder1)[2], Svf (&svf2)[2], Ladder (&ladder2)[2], float* left,
                   float* right, int n, const FilterRun& run) noexcept
{
    using Fixed =
        void (*)(Svf(&)[2], Ladder(&)[2], Svf(&)[2], Ladder(&)[2], float*, float*, int, const FilterRun&) noexcept;
    // Indexed by filter 1 a ladder, filter 2 on, filter 2 a ladder.
    static constexpr Fixed kFixed[2][2][2] = {
        {{filterRunSvf<false>, filterRunSvf<false>}, {filterRunSvf<true>, filterRunFixed<false, true, true>}},
        {{filterRunFixed<true, false, false>, filterRunFixed<true, false, false>},
         {filterRunFixed<true, true, false>, filterRunFixed<true, true, true>}},
    };
    kFixed[run.filter1.ladder][run.filter2On][run.filter2.ladder](svf1, ladder1, svf2, ladder2, left, right, n, run);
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

}  // namespace vantik
