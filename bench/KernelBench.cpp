// Throughput of the render kernels: entry-samples per second (one entry rendered for one sample)
// for the scalar list render and the wide kernels, linear and cubic, on lists whose groups hold 1, 4
// or 8 entries. Every list has 64 entries (say 8 oscillators x 8 unison copies) crossfading between
// two frames, rendered in chunks of 32 samples as the voice render does.
//
// The KernelRatio benchmarks interleave both kernels on the same list and report wide/scalar, so
// the ratio holds even when the core's speed drifts; run pinned: taskset -c 3 vantik_bench
// --benchmark_filter=Kernel
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "engine/kernels/CpuFeatures.h"
#include "engine/oscillators/RenderList.h"
#include "engine/kernels/WideKernels.h"
#include "engine/oscillators/SequentialListLanes.h"

namespace {

using namespace vantik;

constexpr int kEntries = 64;
constexpr int kChunk = 32;

// Frames of a smooth waveform with a little noise; each group reads its own pair.
struct FramePool {
    std::vector<float> data;
    explicit FramePool(int frames) : data(std::size_t(frames) * kRenderTableSize)
    {
        uint32_t state = 1;
        for (std::size_t k = 0; k < data.size(); ++k) {
            state = state * 1664525u + 1013904223u;
            data[k] = 0.8f * float(int(k % kRenderTableSize) - kRenderTableSize / 2) / kRenderTableSize
                      + 1e-3f * float(state >> 8) / float(1u << 24);
        }
    }
    const float* frame(int k) const { return data.data() + std::size_t(k) * kRenderTableSize; }
};

struct BenchList {
    FramePool frames{2 * kEntries};
    std::vector<RenderEntry> entries = std::vector<RenderEntry>(kEntries);
    std::vector<double> phases = std::vector<double>(kEntries);

    explicit BenchList(int groupSize)
    {
        for (int k = 0; k < kEntries; ++k) {
            const int group = k / groupSize;
            RenderEntry& e = entries[k];
            e.frameA = frames.frame(2 * group);
            e.frameB = frames.frame(2 * group + 1);
            e.crossfade = 0.5f;
            e.gainL = 0.3f;
            e.gainR = 0.25f;
            phases[k] = (k * 0.137) - int(k * 0.137);
            e.phase = &phases[k];
            e.increment = 220.0 / 96000.0 * (1.0 + 0.002 * (k % groupSize)) * (1 + group % 3);
            e.oscillator = group % kRenderOscillators;
        }
    }

    void render(bool wide, bool cubic)
    {
        float outL[kChunk] = {}, outR[kChunk] = {};
        float peakL[kRenderOscillators] = {}, peakR[kRenderOscillators] = {};
        if (wide)
            renderEntriesWide(entries.data(), kEntries, kChunk, cubic, outL, outR, peakL, peakR);
        else
            renderEntriesScalar(entries.data(), kEntries, kChunk, cubic, outL, outR, peakL, peakR);
        benchmark::DoNotOptimize(outL);
        benchmark::DoNotOptimize(peakR);
    }
};

void BM_Kernel(benchmark::State& state, bool wide, bool cubic, int groupSize)
{
    if (wide && !hasAvx2()) {
        state.SkipWithError("the processor has no AVX2");
        return;
    }
    BenchList list(groupSize);
    for (auto _ : state)
        list.render(wide, cubic);
    state.counters["entry_samples"] =
        benchmark::Counter(double(state.iterations()) * kEntries * kChunk, benchmark::Counter::kIsRate);
}

void BM_KernelRatio(benchmark::State& state, bool cubic, int groupSize)
{
    if (!hasAvx2()) {
        state.SkipWithError("the processor has no AVX2");
        return;
    }
    using Clock = std::chrono::steady_clock;
    constexpr int kChunksPerTiming = 8;
    BenchList list(groupSize);
    double scalarSeconds = 0.0, wideSeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int c = 0; c < kChunksPerTiming; ++c)
            list.render(false, cubic);
        const auto t1 = Clock::now();
        for (int c = 0; c < kChunksPerTiming; ++c)
            list.render(true, cubic);
        const auto t2 = Clock::now();
        scalarSeconds += std::chrono::duration<double>(t1 - t0).count();
        wideSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double entrySamples = double(state.iterations()) * kChunksPerTiming * kEntries * kChunk;
    state.counters["scalar_per_s"] = entrySamples / scalarSeconds;
    state.counters["wide_per_s"] = entrySamples / wideSeconds;
    state.counters["wide/scalar"] = scalarSeconds / wideSeconds;
}

// The sequential list render of a unison-2 list as the big unison programs hold it: 44 entries in
// runs of two, crossfading, a few table points a sample, in chunks of 32. With one pair of frames
// for the whole list (all in L1) or a pair for each oscillator, as a voice's bank reads.
void BM_SequentialList(benchmark::State& state, bool wide, bool sharedFrames)
{
    if (wide && !hasAvx2()) {
        state.SkipWithError("the processor has no AVX2");
        return;
    }
    constexpr int kListEntries = 44;
    const FramePool frames(kListEntries);
    std::vector<RenderEntry> entries(kListEntries);
    std::vector<double> phases(kListEntries);
    for (int k = 0; k < kListEntries; ++k) {
        const int osc = k / 2;
        RenderEntry& e = entries[k];
        e.frameA = frames.frame(sharedFrames ? 0 : 2 * osc);
        e.frameB = frames.frame(sharedFrames ? 1 : 2 * osc + 1);
        e.crossfade = 0.5f;
        e.gainL = 0.3f;
        e.gainR = 0.25f;
        phases[k] = (k * 0.137) - int(k * 0.137);
        e.phase = &phases[k];
        e.increment = (2.0 + 0.3 * (osc % 11)) / kRenderTableSize * (k % 2 == 0 ? 1.0 : 1.003);
        e.oscillator = osc;
    }
    float outL[kChunk] = {}, outR[kChunk] = {};
    float peakL[kRenderOscillators] = {}, peakR[kRenderOscillators] = {};
    for (auto _ : state) {
        if (wide)
            renderListSequentialAvx2(entries.data(), kListEntries, kChunk, outL, outR, peakL, peakR);
        else
            renderEntriesScalar(entries.data(), kListEntries, kChunk, false, outL, outR, peakL, peakR);
        benchmark::DoNotOptimize(outL);
        benchmark::DoNotOptimize(peakR);
    }
    state.counters["ns_per_entry_sample"] = benchmark::Counter(
        double(state.iterations()) * kListEntries * kChunk, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A held chord of unison-2 lists as the stacked programs play it: eight voices of 40 entries,
// each voice with its own frames (more than L1 holds), all but one oscillator in twenty crossfading, and
// increments from two to sixty table points a sample.
void BM_SequentialChord(benchmark::State& state)
{
    if (!hasAvx2()) {
        state.SkipWithError("the processor has no AVX2");
        return;
    }
    constexpr int kVoices = 8, kListEntries = 40, kOscillators = kListEntries / 2;
    const FramePool frames(kVoices * (kOscillators + 1));
    std::vector<RenderEntry> entries(kVoices * kListEntries);
    std::vector<double> phases(entries.size());
    for (int v = 0; v < kVoices; ++v)
        for (int k = 0; k < kListEntries; ++k) {
            const int osc = k / 2;
            RenderEntry& e = entries[v * kListEntries + k];
            e.frameA = frames.frame(v * (kOscillators + 1) + osc);
            e.frameB = frames.frame(v * (kOscillators + 1) + osc + 1);
            e.crossfade = osc == 7 ? 0.0f : 0.5f;
            e.gainL = 0.3f;
            e.gainR = 0.25f;
            phases[v * kListEntries + k] = (k * 0.137 + v * 0.051) - int(k * 0.137 + v * 0.051);
            e.phase = &phases[v * kListEntries + k];
            const double points = 2.0 * std::pow(2.0, (osc * 7 + v * 3) % 25 / 5.0) * (1.0 + 0.06 * v);
            e.increment = points / kRenderTableSize * (k % 2 == 0 ? 1.0 : 1.003);
            e.oscillator = osc;
        }
    float outL[kChunk] = {}, outR[kChunk] = {};
    float peakL[kRenderOscillators] = {}, peakR[kRenderOscillators] = {};
    for (auto _ : state) {
        for (int v = 0; v < kVoices; ++v)
            renderListSequentialAvx2(entries.data() + v * kListEntries, kListEntries, kChunk, outL, outR, peakL, peakR);
        benchmark::DoNotOptimize(outL);
        benchmark::DoNotOptimize(peakR);
    }
    state.counters["ns_per_entry_sample"] =
        benchmark::Counter(double(state.iterations()) * kVoices * kListEntries * kChunk,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_SequentialList, scalar_frames_per_osc, false, false);
BENCHMARK_CAPTURE(BM_SequentialList, wide_frames_per_osc, true, false);
BENCHMARK_CAPTURE(BM_SequentialList, wide_shared_frames, true, true);
BENCHMARK(BM_SequentialChord);

BENCHMARK_CAPTURE(BM_Kernel, scalar_linear_group1, false, false, 1);
BENCHMARK_CAPTURE(BM_Kernel, scalar_linear_group4, false, false, 4);
BENCHMARK_CAPTURE(BM_Kernel, scalar_linear_group8, false, false, 8);
BENCHMARK_CAPTURE(BM_Kernel, wide_linear_group1, true, false, 1);
BENCHMARK_CAPTURE(BM_Kernel, wide_linear_group4, true, false, 4);
BENCHMARK_CAPTURE(BM_Kernel, wide_linear_group8, true, false, 8);
BENCHMARK_CAPTURE(BM_Kernel, scalar_cubic_group1, false, true, 1);
BENCHMARK_CAPTURE(BM_Kernel, scalar_cubic_group4, false, true, 4);
BENCHMARK_CAPTURE(BM_Kernel, scalar_cubic_group8, false, true, 8);
BENCHMARK_CAPTURE(BM_Kernel, wide_cubic_group1, true, true, 1);
BENCHMARK_CAPTURE(BM_Kernel, wide_cubic_group4, true, true, 4);
BENCHMARK_CAPTURE(BM_Kernel, wide_cubic_group8, true, true, 8);

BENCHMARK_CAPTURE(BM_KernelRatio, linear_group1, false, 1);
BENCHMARK_CAPTURE(BM_KernelRatio, linear_group4, false, 4);
BENCHMARK_CAPTURE(BM_KernelRatio, linear_group8, false, 8);
BENCHMARK_CAPTURE(BM_KernelRatio, cubic_group1, true, 1);
BENCHMARK_CAPTURE(BM_KernelRatio, cubic_group4, true, 4);
BENCHMARK_CAPTURE(BM_KernelRatio, cubic_group8, true, 8);

}  // namespace
