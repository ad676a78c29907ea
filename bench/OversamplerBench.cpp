/*
 * Times decimate on one channel of a 512-sample host block at factor 2 and 4, fed factor times 512
 * input samples. Both half-band stages are designed with the Kaiser beta before timing starts, and
 * the items processed are output samples.
 */
#include "engine/output/Oversampler.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// One channel of a 512-sample host block through the decimator, at factor 2 and 4.
void BM_Decimate(benchmark::State& state)
{
    const int factor = static_cast<int>(state.range(0));
    constexpr int kBlock = 512;
    vantik::Oversampler os;
    os.stageA.design(vantik::HalfBandStage::kKaiserBeta);
    os.stageB.design(vantik::HalfBandStage::kKaiserBeta);
    // This is filled before the loop: 4 x 512 + 32 = 2080 zeroed floats.
    os.intermediate.assign(4 * kBlock + 32, 0.0f);
    std::vector<float> in(static_cast<size_t>(factor) * kBlock), out(kBlock);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>((i * 7919) % 1000) / 1000.0f - 0.5f;
    for (auto _ : state) {
        os.decimate(in.data(), kBlock, factor, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Decimate)->Arg(2)->Arg(4);

}  // namespace
