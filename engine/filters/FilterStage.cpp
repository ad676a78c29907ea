/*
 * Runs a voice's filter section: drive, then filter 1, then an optional filter 2 in serial or
 * parallel, then recovery from non-finite output. filterStage does one channel per call and works
 * out filter 2's cutoff and resonance from the patch and sources itself. filterRunPair does both
 * channels over n samples from per-sample arrays in FilterRun. It picks one of six template
 * instantiations from a table, so the ladder and filter-2 choices are fixed for the whole run.
 * Filter states stay in the pair-run objects' registers until they are flushed back.
 */
#include "engine/filters/FilterStage.h"

#include <cmath>

#include "engine/filters/Drive.h"
#include "engine/modulation/ModMatrix.h"

namespace vantik {

namespace {

// Only the chosen filter's state advances; the other filter of the pair is left as it was.
float runFilter(Svf& svf, Ladder& ladder, FilterChoice choice, float input, double cutoff, double resonance,
                double sampleRate) noexcept
{
    return choice.ladder ? ladder.process(input, cutoff, resonance, sampleRate, choice.response)
                         : svf.process(input, cutoff, resonance, sampleRate, choice.response);
}

// A run of one filter of both channels, its states held in registers.
template <bool IsLadder>
auto pairRun(Svf (&svf)[2], Ladder (&ladder)[2]) noexcept
{
    // if constexpr discards the other branch, which lets auto deduce one run type from two
    // unrelated return types.
    if constexpr (IsLadder)
        return LadderPairRun(ladder[0], ladder[1]);
    else
        return SvfPairRun(svf[0], svf[1]);
}

// Ladder1 fixes filter 1's kind, Filter2 whether filter 2 runs, and Ladder2 filter 2's kind, so
// the sample loop never branches on them.
template <bool Ladder1, bool Filter2, bool Ladder2>
void filterRunFixed(Svf (&svf1)[2], Ladder (&ladder1)[2], Svf (&svf2)[2], Ladder (&ladder2)[2], float* left,
                    float* right, int n, const FilterRun& run) noexcept
{
    auto first = pairRun<Ladder1>(svf1, ladder1);
    auto second = pairRun<Ladder2>(svf2, ladder2);
    const int route = run.route;
    for (int k = 0; k < n; ++k) {
        const float input[2] = {left[k], right[k]};
        float driven[2];
        driveStagePair(input, run.drive[k], driven);
        float result[2];
        first.step(driven, run.cutoff1[k], run.resonance1[k], run.sampleRate, run.filter1.response, result);
        // Example: resonance1 0.5 gives gain 1 + 0.22 × 0.5 = 1.11.
        if (Ladder1) {
            const float gain = 1.0f + kLadderResonanceGain * run.resonance1[k];
            result[0] *= gain;
            result[1] *= gain;
        }
        if (Filter2) {
            const float out1[2] = {result[0], result[1]};
            float out2[2];
            // Serial feeds filter 1's output into filter 2; any other route feeds it the driven
            // input. Parallel averages the two, so 0.4 and 0.2 give 0.3. Any other route returns
            // out2 alone.
            second.step(route == FilterRouting::Serial ? out1 : driven, run.cutoff2[k], run.resonance2[k],
                        run.sampleRate, run.filter2.response, out2);
            for (int c = 0; c < 2; ++c)
                result[c] = route == FilterRouting::Parallel ? (out1[c] + out2[c]) * 0.5f : out2[c];
        }
        // flush must come first: resetChannel edits the structs, and a later flush of stale
        // registers would overwrite that reset. reload then restarts the reset channel from zero
        // while the finite channel continues.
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
    // Writes the register states back; second is flushed only when filter 2 ran.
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
        {{filterRunFixed<false, false, false>, filterRunFixed<false, false, false>},
         {filterRunFixed<false, true, false>, filterRunFixed<false, true, true>}},
        {{filterRunFixed<true, false, false>, filterRunFixed<true, false, false>},
         {filterRunFixed<true, true, false>, filterRunFixed<true, true, true>}},
    };
    // The bools index the table directly. When filter 2 is off its ladder flag is ignored, so both
    // entries of each [x][0] pair are the same instantiation.
    kFixed[run.filter1.ladder][run.filter2On][run.filter2.ladder](svf1, ladder1, svf2, ladder2, left, right, n, run);
}

float filterStage(Svf& svf1, Ladder& ladder1, Svf& svf2, Ladder& ladder2, float input, const FilterInputs& in) noexcept
{
    const float driven = driveStage(input, in.drive);

    float out1 = runFilter(svf1, ladder1, in.filter1, driven, in.cutoff1, in.resonance1, in.sampleRate);
    if (in.filter1.ladder)
        out1 *= 1.0f + kLadderResonanceGain * in.resonance1;

    float result = out1;
    // Filter 2 runs only with a patch whose on flag is nonzero; its cutoff and resonance are
    // recomputed on every call, once per channel.
    if (in.patch != nullptr && in.patch->filter.filter2On != 0) {
        const Patch& patch = *in.patch;
        const double cutoff2 = filter2Cutoff(in);
        const float resonance2 = filter2ResModulated(patch, in.resonance2Smoothed, in.sources);
        const int route = patch.filter.route;
        const float input2 = route == FilterRouting::Serial ? out1 : driven;
        const float out2 = runFilter(svf2, ladder2, in.filter2, input2, cutoff2, resonance2, in.sampleRate);
        result = route == FilterRouting::Parallel ? (out1 + out2) * 0.5f : out2;
    }

    // A non-finite result resets all four filters of this channel, including the unselected ones.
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
