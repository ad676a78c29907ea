// Per-sample costs of the units the voice render calls for every oscillator and channel.

#include <benchmark/benchmark.h>

#include "engine/filters/FilterStage.h"
#include "engine/modulation/ModSources.h"
#include "engine/oscillators/Oscillator.h"
#include "engine/wavetables/Bank.h"

namespace vantik {
namespace {

constexpr double kRate = 96000.0;

void oscTickOf(benchmark::State& state, int type, int shape, bool cubic)
{
    wt::Bank::instance().ensureBuilt();
    OscSettings s;
    s.type = type;
    s.shape = shape;
    s.position = 0.4f;
    s.index = 2.0f;
    OscState st;
    float out = 0.0f;
    for (auto _ : state) {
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

void BM_ModSourcesTick(benchmark::State& state)
{
    Patch patch;
    for (int k = 0; k < kModSlotCount; ++k)
        patch.route[k][0] = {ModSource::Slot1 + k, 0.5f};
    patch.mod[1].mode = ModSlotMode::Steps;
    patch.mod[2].mode = ModSlotMode::Table;
    const ModSetup setup = makeModSetup(patch, kRate);
    EnvState env[kEnvCount];
    for (EnvState& e : env)
        e.stage = EnvStage::Attack;
    double phase[4] = {};
    float held[4] = {}, stepValue[4] = {};
    int step[4] = {};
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
