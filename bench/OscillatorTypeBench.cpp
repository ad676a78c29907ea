// The cost of one oscillator-sample of each oscillator type, at unison 1 and 8: 16 held notes of a patch
// with one oscillator into a state-variable low-pass at 880 Hz at quality 1, less the same patch holding
// no notes (so it includes each voice's envelopes, filter and amplifier). Both engines render alternate blocks in one loop so load from elsewhere falls
// on both alike. Counters:
//   ns/osc-sample  extra nanoseconds per oscillator-sample (notes x unison x oversampled samples)
//   realtime       the oscillator patch's seconds of audio per second of CPU time
// Run pinned: taskset -c 3 vantik_bench --benchmark_filter=OscillatorType

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/PlayingEngine.h"
#include "patch/Patch.h"

namespace vantik {
namespace {

using bench::kBlock;
using bench::kRate;
using bench::PlayingEngine;

constexpr int kNotes = 16;
constexpr int kFactor = 2;  // quality 1

Patch oneOscillator(int type, int unison)
{
    Patch p = makeInitPatch();
    for (OscSettings& o : p.osc)
        o.enabled = 0;
    OscSettings& o = p.osc[0];
    o.enabled = 1;
    o.type = type;
    o.shape = type == OscType::Wavetable ? 1 : 0;
    o.index = type == OscType::Fm ? 2.0f : 0.0f;
    o.level = 0.7f;
    p.unison.voices = static_cast<float>(unison);
    p.filter.type = FilterType::SvfLowPass;
    p.filter.cutoff = 880.0f;
    p.filter.res = 0.3f;
    p.global.quality = Quality::Oversample2x;
    p.global.polyphony = kNotes;
    return p;
}

void BM_OscillatorType(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const int type = static_cast<int>(state.range(0));
    const int unison = static_cast<int>(state.range(1));
    const Patch patch = oneOscillator(type, unison);
    PlayingEngine sounding(patch, kNotes), empty(patch, 0);
    double soundingSeconds = 0, emptySeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        sounding.block();
        const auto t1 = Clock::now();
        empty.block();
        const auto t2 = Clock::now();
        soundingSeconds += std::chrono::duration<double>(t1 - t0).count();
        emptySeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double samples = static_cast<double>(state.iterations()) * kBlock;
    const double oscSamples = samples * kFactor * kNotes * unison;
    state.counters["ns/osc-sample"] = (soundingSeconds - emptySeconds) * 1e9 / oscSamples;
    state.counters["realtime"] = samples / kRate / soundingSeconds;
    state.counters["voices"] = sounding.host->meters.activeVoices();
}
// type 0 wavetable, 1 analog, 2 noise, 3 FM.
BENCHMARK(BM_OscillatorType)
    ->ArgNames({"type", "unison"})
    ->ArgsProduct({{OscType::Wavetable, OscType::Analog, OscType::Noise, OscType::Fm}, {1, 8}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantik
