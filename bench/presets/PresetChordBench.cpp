// vantik_preset_bench: Init and every factory preset holding the chord 48 55 60 64 67 72 76 79 at 48 and
// 96 kHz, then a list of all of them sorted slowest first. Each preset is timed twice:
//   Onset  the blocks right after the notes start (a tenth of a second of work)
//   Held   the chord once it is under way: half a second of audio is rendered untimed, then two
//          seconds are timed, so every envelope, glide and modulation slot has settled in
// Counter:
//   core%  per cent of one core the preset takes to play the chord in real time
// The list shows the held cost, and the onset cost beside it where the two differ by more than 10 %.
// Options of its own (before Google Benchmark's):
//   --held-only          skip the onset runs
//   --programs=119,33,0  only these programs (0 is Init)
// Run pinned: taskset -c 3 build/vantik_preset_bench [--held-only] [--programs=119] [--benchmark_filter=96k]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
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
constexpr double kHeldSkipSeconds = 0.5;
constexpr double kHeldTimedSeconds = 2.0;
constexpr double kOnsetWorkSeconds = 0.1;

const Patch& programPatch(int program)
{
    static const Patch init = makeInitPatch();
    return program == 0 ? init : getFactoryPresets()[program - 1].patch;
}

std::string programName(int program) { return program == 0 ? "Init" : getFactoryPresets()[program - 1].name; }

int blocksFor(double seconds, double rate) { return static_cast<int>(std::ceil(seconds * rate / kBlock)); }

void playChord(benchmark::State& state, int program, double rate, bool held)
{
    PlayingEngine playing(programPatch(program), kChord, rate);
    if (held)
        for (int b = blocksFor(kHeldSkipSeconds, rate); b > 0; --b)
            playing.block();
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
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto found = run.counters.find("core%");
            if (run.run_type != Run::RT_Iteration || found == run.counters.end())
                continue;
            // The names are PresetChord/<Onset|Held>/<rate>/<program>.
            const std::string name = run.run_name.function_name;
            const bool held = name.find("/Held/") != std::string::npos;
            const std::string key = name.substr(name.find('/', std::strlen("PresetChord/")) + 1);
            Entry& e = entries[key];
            e.label = run.report_label;
            (held ? e.held : e.onset).push_back(found->second.value);
        }
    }

    void printSorted() const
    {
        struct Row {
            std::string key, label;
            double held, onset;
        };
        std::vector<Row> rows;
        for (const auto& [key, e] : entries)
            rows.push_back({key, e.label, median(e.held), median(e.onset)});
        // Slowest held first; without held runs, slowest onset first.
        const auto cost = [](const Row& r) { return r.held >= 0.0 ? r.held : r.onset; };
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return cost(a) > cost(b); });
        std::printf("\nSlowest first (%% of one core to play the chord; onset shown where it differs by >10 %%):\n");
        std::printf("%8s %8s  %-10s %s\n", "held", "onset", "rate/prog", "name");
        for (const Row& r : rows) {
            const bool differs =
                r.onset >= 0.0 && (r.held < 0.0 || std::fabs(r.onset - r.held) > 0.1 * std::max(r.held, r.onset));
            const std::string held = r.held >= 0.0 ? format(r.held) : "-";
            const std::string onset = differs ? format(r.onset) : "";
            std::printf("%8s %8s  %-10s %s\n", held.c_str(), onset.c_str(), r.key.c_str(), r.label.c_str());
        }
    }

private:
    struct Entry {
        std::string label;
        std::vector<double> held, onset;
    };
    std::map<std::string, Entry> entries;

    static double median(std::vector<double> values)
    {
        if (values.empty())
            return -1.0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    static std::string format(double value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", value);
        return text;
    }
};

struct Options {
    bool heldOnly = false;
    std::vector<int> programs;  // empty: all
};

// Takes this benchmark's own options out of argv.
Options takeOptions(int& argc, char** argv)
{
    Options options;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--held-only") {
            options.heldOnly = true;
        } else if (arg.rfind("--programs=", 0) == 0) {
            std::istringstream list(arg.substr(std::strlen("--programs=")));
            for (std::string item; std::getline(list, item, ',');)
                options.programs.push_back(std::stoi(item));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return options;
}

}  // namespace
}  // namespace vantik

int main(int argc, char** argv)
{
    using namespace vantik;
    Options options = takeOptions(argc, argv);
    if (options.programs.empty())
        for (int program = 0; program <= kFactoryPresetCount; ++program)
            options.programs.push_back(program);
    for (const double rate : {48000.0, 96000.0})
        for (const int program : options.programs) {
            if (program < 0 || program > kFactoryPresetCount) {
                std::fprintf(stderr, "no program %d\n", program);
                return 1;
            }
            const std::string tail = std::string(rate == 48000.0 ? "48k/" : "96k/") + std::to_string(program);
            if (!options.heldOnly)
                benchmark::RegisterBenchmark(
                    ("PresetChord/Onset/" + tail).c_str(),
                    [program, rate](benchmark::State& s) { playChord(s, program, rate, false); })
                    ->MinTime(kOnsetWorkSeconds)
                    ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("PresetChord/Held/" + tail).c_str(),
                                         [program, rate](benchmark::State& s) { playChord(s, program, rate, true); })
                ->Iterations(blocksFor(kHeldTimedSeconds, rate))
                ->Unit(benchmark::kMicrosecond);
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
