// Simple patches, where the per-voice cost outside the oscillators decides: a pad of 16 held notes
// with one wavetable oscillator (unison 1) into a state-variable low-pass at 880 Hz, resonance 0.3,
// at quality 1; and the Init patch with 8 and 32 held notes at each quality. Counters:
//   realtime     seconds of audio rendered per second of CPU time (real-time factor of one core)
//   voices       voices sounding
//   core%/voice  per cent of one core each voice costs (100 / (realtime x voices))
// "wide" 1 uses the AVX2 list kernels where the processor has them, 0 the scalar road.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/PlayingEngine.h"
#include "engine/host/EngineHost.h"
#include "engine/kernels/WideKernels.h"
#include "patch/Patch.h"

namespace vantik {
namespace {

using bench::kBlock;
using bench::kRate;
using bench::PlayingEngine;
using bench::WideSwitch;

Patch simplePad()
{
    Patch p = makeInitPatch();
    for (OscSettings& o : p.osc)
        o.enabled = 0;
    OscSettings& o = p.osc[0];
    o.enabled = 1;
    o.type = OscType::Wavetable;
    o.shape = 1;
    o.level = 0.7f;
    p.unison.voices = 1.0f;
    p.filter.type = FilterType::SvfLowPass;
    p.filter.cutoff = 880.0f;
    p.filter.res = 0.3f;
    p.global.quality = Quality::Oversample2x;
    p.global.polyphony = 16;
    return p;
}

Patch initWithPolyphony(int quality, int notes)
{
    Patch p = bench::initPatch(quality);
    p.global.polyphony = notes;
    return p;
}

void renderHeldNotes(benchmark::State& state, const Patch& patch, int notes)
{
    PlayingEngine playing(patch, notes);
    std::int64_t blocks = 0;
    for (auto _ : state) {
        playing.block();
        ++blocks;
    }
    const double audioSeconds = static_cast<double>(blocks) * kBlock / kRate;
    const double voices = playing.host->meters.activeVoices();
    state.counters["realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.counters["voices"] = voices;
    // kIsRate divides by CPU seconds; inverting gives CPU seconds per audio second and voice.
    state.counters["core%/voice"] = benchmark::Counter(voices > 0.0 ? audioSeconds * voices / 100.0 : 0.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SimplePadSixteenNotes(benchmark::State& state)
{
    const WideSwitch wide(state.range(0) != 0);
    renderHeldNotes(state, simplePad(), 16);
}
BENCHMARK(BM_SimplePadSixteenNotes)->ArgName("wide")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_InitHeldNotes(benchmark::State& state)
{
    const WideSwitch wide(state.range(2) != 0);
    const int notes = static_cast<int>(state.range(1));
    renderHeldNotes(state, initWithPolyphony(static_cast<int>(state.range(0)), notes), notes);
}
BENCHMARK(BM_InitHeldNotes)
    ->ArgNames({"quality", "notes", "wide"})
    ->ArgsProduct({{0, 1, 2}, {8, 32}, {1}})
    ->Args({1, 8, 0})
    ->Args({1, 32, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantik
