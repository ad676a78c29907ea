#pragma once

// What the engine benchmarks that play held notes share: an engine holding its notes past their
// first block, and the wide-kernel switch set for one benchmark.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/BenchPatches.h"
#include "engine/host/EngineHost.h"
#include "engine/kernels/WideKernels.h"
#include "patch/Patch.h"

namespace vantik::bench {

// An engine holding `notes` notes of a patch (`lowest` upwards, `step` semitones apart), past their first block.
struct PlayingEngine {
    std::unique_ptr<EngineHost> host = std::make_unique<EngineHost>();
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
    const Patch& patch;

    PlayingEngine(const Patch& p, int notes, int lowest = 36, int step = 2)
        : PlayingEngine(p, evenlySpaced(notes, lowest, step), kRate)
    {}

    // An engine at `rate` holding the given notes.
    PlayingEngine(const Patch& p, const std::vector<int>& notes, double rate) : patch(p)
    {
        host->prepare(rate, kBlock);
        std::vector<EngineEvent> on;
        for (int note : notes)
            on.push_back({0, EventType::NoteOn, note, 100, 0, 0});
        host->render(left.data(), right.data(), kBlock, patch, on.data(), static_cast<int>(on.size()));
    }

    static std::vector<int> evenlySpaced(int notes, int lowest, int step)
    {
        std::vector<int> keys;
        for (int i = 0; i < notes; ++i)
            keys.push_back(lowest + step * i);
        return keys;
    }

    void block()
    {
        host->render(left.data(), right.data(), kBlock, patch, nullptr, 0);
        benchmark::DoNotOptimize(left.data());
    }
};

// Puts the process-wide switch back when a benchmark ends.
struct WideSwitch {
    const bool before = wideKernelsEnabled();
    explicit WideSwitch(bool on) { setWideKernelsEnabled(on); }
    ~WideSwitch() { setWideKernelsEnabled(before); }
};

}  // namespace vantik::bench
