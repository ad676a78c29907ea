// Per-sample costs of the units the voice render calls for every oscillator and channel.

#include <benchmark/benchmark.h>

#include "engine/filters/FilterStage.h"
#include "engine/modulation/ModSources.h"
#include "engine/oscillators/Oscillator.h"
#include "engine/wavetables/Bank.h"

namespace vantik {
namespace {

// Every unit in this file is driven at this 96 kHz rate.
constexpr double kRate = 96000.0;

void oscTickOf(benchmark::State& state, int type, int shape, bool cubic)
{
    // Building the bank here keeps its one-time build outside the timed loop.
    wt::Bank::instance().ensureBuilt();
    OscSettings s;
    s.type = type;
    s.shape = shape;
    s.position = 0.4f;
    s.index = 2.0f;
    OscState st;
    float out = 0.0f;
    for (auto _ : state) {
        // Each tick uses a fixed 220 Hz pitch, and DoNotOptimize keeps out live so the tick is not
        // dropped.
        oscTick(s, st, 220.0, kRate, 19200.0, cubic, out);
        benchmark::DoNotOptimize(out);
    }
}

void BM_OscTickWavetable(benchmark::State& s) { oscTickOf(s, OscType::Wavetable, 3, false); }
void BM_OscTickWavetableCubic(benchmark::State& s) { oscTickOf(s, OscType::Wavetable, 3, true); }
void BM_OscTickFm(benchmark::State& s) { oscTickOf(s, OscType::Fm, 0, false); }
void BM_OscTickNoise(benchmark::State& s) { oscTickOf(s, OscType::Noise, NoiseColour::Pink, false); }
BENCHMARK(BM_OscTickWavetable);
BENCHMARK(BM_OscTickWavetableCubic);
BENCHMARK(BM_OscTickFm);
BENCHMARK(BM_OscTickNoise);

// Times one filterStage per iteration on filter 1 only, with an input of 0.1 whose sign flips
// every sample. With sweep the cutoff climbs 0.5 Hz a sample from 1000 and wraps back at 8000, so
// each tick sees a new cutoff: (8000 - 1000) / 0.5 = 14000 ticks per sweep.
void filterStageOf(benchmark::State& state, int type, bool sweep)
{
    Patch patch;
    float sources[16] = {};
    FilterInputs in;
    in.sampleRate = kRate;
    in.filter1 = filterChoice(type);
    in.patch = &patch;
    in.sources = sources;
    in.resonance1 = 0.3f;
    Svf svf1, svf2;
    Ladder ladder1, ladder2;
    float x = 0.1f;
    double cutoff = 1000.0;
    for (auto _ : state) {
        if (sweep)
            cutoff = cutoff < 8000.0 ? cutoff + 0.5 : 1000.0;
        in.cutoff1 = cutoff;
        // Flipping the sign keeps the filter fed with a changing input rather than a constant one.
        x = -x;
        benchmark::DoNotOptimize(filterStage(svf1, ladder1, svf2, ladder2, x, in));
    }
}

void BM_FilterStageSvf(benchmark::State& s) { filterStageOf(s, FilterType::SvfLowPass, false); }
void BM_FilterStageSvfSwept(benchmark::State& s) { filterStageOf(s, FilterType::SvfLowPass, true); }
void BM_FilterStageLadderSwept(benchmark::State& s) { filterStageOf(s, FilterType::LadderLowPass, true); }
BENCHMARK(BM_FilterStageSvf);
BENCHMARK(BM_FilterStageSvfSwept);
BENCHMARK(BM_FilterStageLadderSwept);

// Both channels of eight voices, as the voice render runs them for each sample: the voices' filter
// chains are independent, so this measures throughput rather than one voice's latency.
void filterStagePairOf(benchmark::State& state, int type1, int type2, float drive)
{
    constexpr int kVoices = 8;
    Patch patch;
    // Filter 2 is on only when type2 is 0 or more, so the callers passing -1 time filter 1 alone.
    patch.filter.filter2On = type2 >= 0 ? 1 : 0;
    // This routes Env1 at 0.5 to filter 2's cutoff. The loop sets Env1 to cutoff x 1e-4, so 1000
    // to 8000 Hz gives 0.1 to 0.8.
    patch.route[ModDest::Filter2Cutoff][0] = {ModSource::Env1, 0.5f};
    float sources[16] = {};
    FilterInputs in;
    in.sampleRate = kRate;
    in.filter1 = filterChoice(type1);
    in.filter2 = filterChoice(type2);
    in.patch = &patch;
    in.sources = sources;
    in.resonance1 = 0.3f;
    in.resonance2Smoothed = 0.2f;
    in.cutoff2Smoothed = 2000.0f;
    in.drive = drive;
    // Each voice owns its two-channel filter state and its memo, so the eight calls share only in.
    struct Record {
        Svf svf1[2], svf2[2];
        Ladder ladder1[2], ladder2[2];
        Exp2Memo memo;
    } voices[kVoices];
    float x[2] = {0.1f, -0.07f};
    double cutoff = 1000.0;
    for (auto _ : state) {
        cutoff = cutoff < 8000.0 ? cutoff + 0.5 : 1000.0;
        sources[ModSource::Env1] = static_cast<float>(cutoff * 1e-4);
        x[0] = -x[0];
        x[1] = -x[1];
        for (int v = 0; v < kVoices; ++v) {
            Record& r = voices[v];
            // Offsetting by v Hz gives the eight voices eight different cutoffs in the same
            // sample.
            in.cutoff1 = cutoff + v;
            // Filter 2's exp2 memo is pointed at this voice's own record before its call.
            in.cutoff2Exp2 = &r.memo;
            float out[2];
            filterStagePair(r.svf1, r.ladder1, r.svf2, r.ladder2, x, in, out);
            benchmark::DoNotOptimize(out);
        }
    }
}

void BM_FilterStagePairSvf(benchmark::State& s) { filterStagePairOf(s, FilterType::SvfLowPass, -1, 0.0f); }
void BM_FilterStagePairLadder(benchmark::State& s) { filterStagePairOf(s, FilterType::LadderLowPass, -1, 0.0f); }
void BM_FilterStagePairDrivenTwoSvf(benchmark::State& s)
{
    filterStagePairOf(s, FilterType::SvfBandPass, FilterType::SvfLowPass, 0.4f);
}
void BM_FilterStagePairDrivenTwoLadder(benchmark::State& s)
{
    filterStagePairOf(s, FilterType::LadderLowPass, FilterType::LadderHighPass, 0.4f);
}
BENCHMARK(BM_FilterStagePairSvf);
BENCHMARK(BM_FilterStagePairLadder);
BENCHMARK(BM_FilterStagePairDrivenTwoSvf);
BENCHMARK(BM_FilterStagePairDrivenTwoLadder);

// Routes destination k to source Slot1 + k at 0.5 for each of the kModSlotCount slots, sets slot 1
// to steps mode and slot 2 to table mode, and times one modSourcesTick per iteration.
void BM_ModSourcesTick(benchmark::State& state)
{
    Patch patch;
    for (int k = 0; k < kModSlotCount; ++k)
        patch.route[k][0] = {ModSource::Slot1 + k, 0.5f};
    patch.mod[1].mode = ModSlotMode::Steps;
    patch.mod[2].mode = ModSlotMode::Table;
    const ModSetup setup = makeModSetup(patch, kRate);
    EnvState env[kEnvCount];
    // Every envelope is put in Attack before timing starts.
    for (EnvState& e : env)
        e.stage = EnvStage::Attack;
    double phase[4] = {};
    float held[4] = {}, stepValue[4] = {};
    int step[4] = {};
    // The random state, phases, held values, step values and steps are declared outside the loop,
    // so every tick is handed the same storage.
    std::uint64_t random = 1;
    float sources[16];
    for (auto _ : state) {
        modSourcesTick(setup, patch, env, phase, held, stepValue, step, random, 0.0f, sources);
        benchmark::DoNotOptimize(sources);
    }
}
BENCHMARK(BM_ModSourcesTick);

}  // namespace
}  // namespace vantik
