// The engine through its block driver: the Init patch playing 8 notes at each quality, and a
// dense patch of 16 voices with 8 stacked oscillators each. Counters:
//   realtime     seconds of audio rendered per second of CPU time (real-time factor of one core)
//   builds/s     render lists built per second of audio
//   chunks/s     32-sample chunks rendered per second of audio
// "wide" 1 uses the AVX2 list kernels where the processor has them, 0 the scalar entry render.

#include <benchmark/benchmark.h>

#include <vector>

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

// 8 plain table oscillators, each an 8-copy unison stack, at 4x oversampling.
Patch densePatch()
{
    Patch p = makeInitPatch();
    for (int n = 0; n < 8; ++n) {
        OscSettings& o = p.osc[n];
        o.enabled = 1;
        o.type = n % 2 == 0 ? OscType::Wavetable : OscType::Analog;
        o.shape = n % 2 == 0 ? 3 * n : n % 7;
        o.position = 0.1f + 0.1f * n;
        o.level = 0.3f;
        o.pitch = static_cast<float>((n % 3) * 12 - 12);
        o.pan = -0.7f + 0.2f * n;
    }
    p.unison = {8.0f, 20.0f, 0.8f, 1.0f};
    p.global.quality = 2;
    p.global.polyphony = 16;
    return p;
}

void renderNotes(benchmark::State& state, const Patch& patch, int notes)
{
    PlayingEngine playing(patch, notes, 40, 3);
    const VoiceRenderStats before = playing.host->engine->renderStats;
    std::int64_t blocks = 0;
    for (auto _ : state) {
        playing.block();
        ++blocks;
    }
    const double audioSeconds = static_cast<double>(blocks) * kBlock / kRate;
    const VoiceRenderStats& after = playing.host->engine->renderStats;
    state.counters["realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.counters["builds/s"] = static_cast<double>(after.listBuilds - before.listBuilds) / audioSeconds;
    state.counters["chunks/s"] = static_cast<double>(after.chunks - before.chunks) / audioSeconds;
    state.counters["voices"] = playing.host->meters.activeVoices();
}

void BM_InitEightNotes(benchmark::State& state)
{
    const WideSwitch wide(state.range(1) != 0);
    renderNotes(state, initPatch(static_cast<int>(state.range(0))), 8);
}
BENCHMARK(BM_InitEightNotes)
    ->ArgNames({"quality", "wide"})
    ->ArgsProduct({{0, 1, 2}, {1}})
    ->Args({2, 0})
    ->Unit(benchmark::kMicrosecond);

void BM_DenseSixteenVoices(benchmark::State& state)
{
    const WideSwitch wide(state.range(0) != 0);
    renderNotes(state, densePatch(), 16);
}
BENCHMARK(BM_DenseSixteenVoices)->ArgName("wide")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantik
