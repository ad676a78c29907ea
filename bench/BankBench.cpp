// Time of one full build of the wavetable bank, the largest one-time cost when
// the first plug-in instance is created. Each iteration builds a fresh bank,
// including allocating and first touching its 42 MB of tables.
#include "engine/wavetables/Bank.h"
#include "engine/wavetables/CycleTransform.h"
#include "engine/wavetables/HarmonicSum.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using vantik::wt::Bank;

std::size_t tableBytes(const Bank& bank)
{
    std::size_t bytes = 0;
    for (int slot = 0; slot < vantik::wt::kNumTables; ++slot)
        bytes += bank.table(slot).data.capacity() * sizeof(float);
    return bytes;
}

void BM_BuildBank(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto bank = std::make_unique<Bank>();
        bank->ensureBuilt();
        benchmark::DoNotOptimize(bank->table(0).data.data());
        bytes = tableBytes(*bank);
        state.PauseTiming();
        bank.reset();  // freeing 42 MB is not part of the build
        state.ResumeTiming();
    }
    state.counters["table_bytes"] = double(bytes);
}
BENCHMARK(BM_BuildBank)->Unit(benchmark::kMillisecond)->Iterations(5);

// One dense frame (1023 harmonics) of the sine summation, wide and narrow.
void harmonicFrame(benchmark::State& state, void (*sum)(const double*, int, double*, int))
{
    std::vector<double> amps(vantik::wt::kHarmonicSlots), cycle(vantik::wt::kCycleSamples);
    for (int h = 1; h < vantik::wt::kHarmonicSlots; ++h)
        amps[std::size_t(h)] = 1.0 / h;
    for (auto _ : state) {
        sum(amps.data(), vantik::wt::kHarmonicSlots, cycle.data(), vantik::wt::kCycleSamples);
        benchmark::DoNotOptimize(cycle.data());
    }
}
void BM_HarmonicSum(benchmark::State& state) { harmonicFrame(state, vantik::wt::sumHarmonics); }
void BM_HarmonicSumBaseline(benchmark::State& state) { harmonicFrame(state, vantik::wt::sumHarmonicsBaseline); }
void BM_HarmonicSumReference(benchmark::State& state) { harmonicFrame(state, vantik::wt::sumHarmonicsReference); }
BENCHMARK(BM_HarmonicSum)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HarmonicSumBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HarmonicSumReference)->Unit(benchmark::kMicrosecond);

// The twelve transforms of one frame's mip build.
void BM_MipTransforms(benchmark::State& state)
{
    vantik::wt::CycleTransform transform;
    std::vector<double> cycle(vantik::wt::kCycleSamples);
    for (int k = 0; k < vantik::wt::kCycleSamples; ++k)
        cycle[std::size_t(k)] = double(k % 97) / 97.0 - 0.5;
    std::vector<float> out(vantik::wt::kFrameSamples);
    for (auto _ : state) {
        transform.forward(cycle.data());
        for (int j = 0; j < vantik::wt::kMipLevels; ++j)
            transform.inverseBand(j == 0 ? 1023 : 1024 >> j, out.data() + std::size_t(j) * vantik::wt::kCycleSamples);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MipTransforms)->Unit(benchmark::kMicrosecond);

}  // namespace
