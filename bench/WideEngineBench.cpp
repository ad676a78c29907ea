// The whole engine with and without the wide render kernels: the Init patch with 8 notes at each
// quality, a dense patch (16 voices x 8 oscillators x unison 8) and the densest one (32 voices x 32
// oscillators x unison 8). Counters:
//   realtime       seconds of audio rendered per second of CPU time (above 1: faster than real time)
//   entry_samples  render-list entries times oversampled samples, per second of CPU time
// The EngineWideRatio benchmarks alternate blocks of both roads on two engines and report
// wide/scalar. Run pinned: taskset -c 3 vantik_bench --benchmark_filter=Wide
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/kernels/CpuFeatures.h"
#include "engine/host/Engine.h"
#include "engine/host/EngineHost.h"
#include "engine/kernels/WideKernels.h"
#include "bench/PlayingEngine.h"
#include "patch/Patch.h"

namespace vantik {
namespace {

using bench::initPatch;
using bench::kBlock;
using bench::kRate;
using bench::PlayingEngine;
using bench::WideSwitch;

// `oscillators` plain table oscillators, each an 8-copy unison stack.
Patch stackedPatch(int oscillators, int voices, int quality)
{
    Patch p = makeInitPatch();
    for (int n = 0; n < oscillators; ++n) {
        OscSettings& o = p.osc[n];
        o.enabled = 1;
        o.type = n % 2 == 0 ? OscType::Wavetable : OscType::Analog;
        o.shape = n % 2 == 0 ? (3 * n) % 26 : n % 7;
        o.position = 0.1f + 0.025f * n;
        o.level = 0.3f;
        o.pitch = static_cast<float>((n % 3) * 12 - 12);
        o.pan = -0.7f + 0.04f * n;
    }
    p.unison = {8.0f, 20.0f, 0.8f, 1.0f};
    p.global.quality = quality;
    p.global.polyphony = voices;
    return p;
}

int oversampling(int quality) { return quality == 2 ? 4 : quality == 1 ? 2 : 1; }

// Entries in the lists of the sounding voices.
double entries(const PlayingEngine& playing)
{
    double sum = 0;
    for (int v = 0; v < kVoiceCount; ++v)
        if (playing.host->engine->voices[v].active)
            sum += playing.host->engine->renderListCount[v];
    return sum;
}

void renderEngine(benchmark::State& state, const Patch& patch, int notes, bool wide)
{
    if (wide && !hasAvx2()) {
        state.SkipWithError("the processor has no AVX2");
        return;
    }
    const WideSwitch use(wide);
    PlayingEngine engine(patch, notes);
    for (auto _ : state)
        engine.block();
    const double samples = double(state.iterations()) * kBlock;
    state.counters["realtime"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
    state.counters["entry_samples"] =
        benchmark::Counter(samples * oversampling(patch.global.quality) * entries(engine), benchmark::Counter::kIsRate);
    state.counters["voices"] = engine.host->meters.activeVoices();
}

void renderRatio(benchmark::State& state, const Patch& patch, int notes)
{
    if (!hasAvx2()) {
        state.SkipWithError("the processor has no AVX2");
        return;
    }
    using Clock = std::chrono::steady_clock;
    const WideSwitch restore(true);
    PlayingEngine scalar(patch, notes), wide(patch, notes);
    double scalarSeconds = 0, wideSeconds = 0;
    for (auto _ : state) {
        setWideKernelsEnabled(false);
        const auto t0 = Clock::now();
        scalar.block();
        const auto t1 = Clock::now();
        setWideKernelsEnabled(true);
        wide.block();
        const auto t2 = Clock::now();
        scalarSeconds += std::chrono::duration<double>(t1 - t0).count();
        wideSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double audio = double(state.iterations()) * kBlock / kRate;
    state.counters["scalar_realtime"] = audio / scalarSeconds;
    state.counters["wide_realtime"] = audio / wideSeconds;
    state.counters["wide/scalar"] = scalarSeconds / wideSeconds;
}

void BM_WideEngineInit(benchmark::State& state)
{
    renderEngine(state, initPatch(int(state.range(0))), 8, state.range(1) != 0);
}
BENCHMARK(BM_WideEngineInit)
    ->ArgNames({"quality", "wide"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void BM_WideEngineDense(benchmark::State& state)
{
    renderEngine(state, stackedPatch(8, 16, 2), 16, state.range(0) != 0);
}
BENCHMARK(BM_WideEngineDense)->ArgName("wide")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_WideEngineDensest(benchmark::State& state)
{
    renderEngine(state, stackedPatch(32, 32, int(state.range(0))), 32, state.range(1) != 0);
}
BENCHMARK(BM_WideEngineDensest)
    ->ArgNames({"quality", "wide"})
    ->ArgsProduct({{0, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_EngineWideRatio(benchmark::State& state)
{
    switch (state.range(0)) {
    case 0:
        renderRatio(state, initPatch(2), 8);
        break;
    case 1:
        renderRatio(state, stackedPatch(8, 16, 2), 16);
        break;
    default:
        renderRatio(state, stackedPatch(32, 32, 0), 32);
        break;
    }
}
// 0: Init at quality 2, 1: dense at quality 2, 2: densest at quality 0.
BENCHMARK(BM_EngineWideRatio)->ArgName("patch")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantik
