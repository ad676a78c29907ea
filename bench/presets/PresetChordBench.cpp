// vantik_preset_bench: Init and every factory preset holding the chord 48 55 60 64 67 72 76 79 at 48 and
// 96 kHz, then a list of all of them sorted slowest first. Counter:
//   core%  per cent of one core the preset takes to play the chord in real time
// Run pinned: taskset -c 3 build/vantik_preset_bench [--benchmark_filter=PresetChord/96k] [--benchmark_min_time=0.2]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/PlayingEngine.h"
#include "patch/FactoryPreset.h"
#include "patch/Patch.h"

namespace vantik {
namespace {

using bench::kBlock;
using bench::PlayingEngine;

const std::vector<int> kChord = {48, 55, 60, 64, 67, 72, 76, 79};

const Patch& programPatch(int program)
{
    static const Patch init = makeInitPatch();
    return program == 0 ? init : getFactoryPresets()[program - 1].patch;
}

std::string programName(int program) { return program == 0 ? "Init" : getFactoryPresets()[program - 1].name; }

void playChord(benchmark::State& state, int program, double rate)
{
    PlayingEngine playing(programPatch(program), kChord, rate);
    for (auto _ : state)
        playing.block();
    const double audioSeconds = static_cast<double>(state.iterations()) * kBlock / rate;
    // kIsRate divides by CPU seconds; inverting gives CPU seconds per audio second.
    state.counters["core%"] =
        benchmark::Counter(audioSeconds / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(programName(program));
}

// Prints every run as the console does and keeps the core% of each for the sorted list at the end.
class SortingReporter : public benchmark::ConsoleReporter {
public:
    struct Entry {
        std::string name, label;
        double corePercent;
    };
    std::vector<Entry> entries;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto found = run.counters.find("core%");
            if (found != run.counters.end())
                entries.push_back({run.benchmark_name(), run.report_label, found->second.value});
        }
    }

    void printSorted() const
    {
        std::vector<Entry> sorted = entries;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Entry& a, const Entry& b) { return a.corePercent > b.corePercent; });
        std::printf("\nSlowest first (%% of one core to play the chord):\n");
        for (const Entry& e : sorted)
            std::printf("%8.2f  %-24s %s\n", e.corePercent, e.name.c_str(), e.label.c_str());
    }
};

}  // namespace
}  // namespace vantik

int main(int argc, char** argv)
{
    using namespace vantik;
    for (const double rate : {48000.0, 96000.0})
        for (int program = 0; program <= kFactoryPresetCount; ++program) {
            const std::string name =
                std::string("PresetChord/") + (rate == 48000.0 ? "48k/" : "96k/") + std::to_string(program);
            benchmark::RegisterBenchmark(name.c_str(), [program, rate](benchmark::State& s) {
                playChord(s, program, rate);
            })->Unit(benchmark::kMicrosecond);
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SortingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSorted();
    benchmark::Shutdown();
    return 0;
}
