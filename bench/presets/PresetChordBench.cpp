// vantik_preset_bench: Init and every factory preset holding the chord 48 55 60 64 67 72 76 79 at
// 48 kHz in blocks of 256 and at 96 kHz in blocks of 32, then a list of all of them sorted slowest
// first. Each preset is timed
//   Onset    the blocks right after the notes start (a tenth of a second of work)
//   Held     the chord held still once it is under way: half a second of audio is rendered untimed,
//            then two seconds are timed, so every envelope, glide and modulation slot has settled in
// and, timed as Held is, with the pitch moving all through the two seconds:
//   Wheel    the pitch wheel swept over its whole range and back once a second
//   Vibrato  the mod wheel swept from 0 to 127 and back once a second
//   Detune   "unison.detune" swept from 0 to 50 cents and back once a second
//   Glide    one legato voice (polyphony 1, glide 0.1 s) gliding between the chord and the chord a
//            fifth up every quarter second; its still case is the same voice holding its note
// and, held still with every oscillator of the preset turned up a little (with --shapes):
//   Pd       phase distortion 0.2
//   Sync     hard sync 0.2
// Counter:
//   core%  per cent of one core the preset takes to play the chord in real time
// The list shows the held cost, the onset cost where the two differ by more than 10 %, and each
// moving case as its share of a core and its ratio to the still case.
// Options of its own (before Google Benchmark's):
//   --held-only          skip the onset runs
//   --still-only         skip the moving cases
//   --shapes             add the Pd and Sync cases
//   --programs=119,33,0  only these programs (0 is Init)
// Run pinned: taskset -c 3 build/vantik_preset_bench [--held-only] [--programs=119] [--benchmark_filter=96k]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/host/EngineHost.h"
#include "patch/FactoryPreset.h"
#include "patch/Patch.h"

namespace vantik {
namespace {

const std::vector<int> kChord = {48, 55, 60, 64, 67, 72, 76, 79};
constexpr int kGlideStep = 7;  // the second chord of the glide, semitones up
constexpr double kHeldSkipSeconds = 0.5;
constexpr double kHeldTimedSeconds = 2.0;
constexpr double kOnsetWorkSeconds = 0.1;
constexpr double kSweepSeconds = 1.0;        // one sweep there and back
constexpr double kGlideChordSeconds = 0.25;  // each chord of the glide
constexpr float kGlideSeconds = 0.1f;
constexpr float kMaxSweptDetune = 50.0f;  // cents

struct Setting {
    const char* name;
    double rate;
    int block;
};
constexpr Setting kSettings[] = {{"48k", 48000.0, 256}, {"96k", 96000.0, 32}};

enum class Motion { Still, Wheel, Vibrato, Detune, GlideStill, Glide, Pd, Sync };
const char* const kMotionNames[] = {"Held", "Wheel", "Vibrato", "Detune", "GlideStill", "Glide", "Pd", "Sync"};
constexpr Motion kMoving[] = {Motion::Wheel, Motion::Vibrato, Motion::Detune, Motion::Glide};
constexpr Motion kPrinted[] = {Motion::Wheel, Motion::Vibrato, Motion::Detune, Motion::Glide, Motion::Pd, Motion::Sync};
constexpr float kShapeAmount = 0.2f;

const Patch& programPatch(int program)
{
    static const Patch init = makeInitPatch();
    return program == 0 ? init : getFactoryPresets()[program - 1].patch;
}

std::string programName(int program) { return program == 0 ? "Init" : getFactoryPresets()[program - 1].name; }

int blocksFor(double seconds, const Setting& setting)
{
    return static_cast<int>(std::ceil(seconds * setting.rate / setting.block));
}

// 0 at time 0, 1 half a sweep later, 0 again after a whole one.
double triangle(double seconds)
{
    const double x = seconds / kSweepSeconds - std::floor(seconds / kSweepSeconds);
    return x < 0.5 ? 2.0 * x : 2.0 - 2.0 * x;
}

EngineEvent noteOn(int key) { return {0, EventType::NoteOn, key, 100, 0, 0}; }
EngineEvent noteOff(int key) { return {0, EventType::NoteOff, key, 0, 0, 0}; }

// An engine playing the chord of one program in one motion, a block at a time.
class MovingChord {
public:
    MovingChord(const Patch& p, Motion m, const Setting& s) : patch(p), motion(m), setting(s)
    {
        if (motion == Motion::Glide || motion == Motion::GlideStill) {
            patch.global.polyphony = 1;
            patch.global.glide = kGlideSeconds;
        }
        for (OscSettings& o : patch.osc) {
            if (motion == Motion::Pd)
                o.pd = kShapeAmount;
            if (motion == Motion::Sync)
                o.sync = kShapeAmount;
        }
        host->prepare(setting.rate, setting.block);
        left.resize(static_cast<std::size_t>(setting.block));
        right.resize(static_cast<std::size_t>(setting.block));
        for (int note : kChord)
            events.push_back(noteOn(note));
        render();
    }

    void block()
    {
        const double t = static_cast<double>(rendered) / setting.rate;
        switch (motion) {
        case Motion::Still:
        case Motion::GlideStill:
        case Motion::Pd:
        case Motion::Sync:
            break;
        case Motion::Wheel:
            events.push_back(
                {0, EventType::PitchWheel, 0, 0, static_cast<int>(std::lround(16383.0 * triangle(t))) - 8192, 0});
            break;
        case Motion::Vibrato:
            events.push_back({0, EventType::Controller, 0, 0, static_cast<int>(std::lround(127.0 * triangle(t))), 1});
            break;
        case Motion::Detune:
            patch.unison.detune = static_cast<float>(kMaxSweptDetune * triangle(t));
            break;
        case Motion::Glide: {
            const long chord = static_cast<long>(std::floor(t / kGlideChordSeconds));
            if (chord != glideChord) {
                const int from = (glideChord & 1) != 0 ? kGlideStep : 0;
                const int to = (chord & 1) != 0 ? kGlideStep : 0;
                for (int note : kChord)
                    events.push_back(noteOn(note + to));
                for (int note : kChord)
                    events.push_back(noteOff(note + from));
                glideChord = chord;
            }
            break;
        }
        }
        render();
    }

private:
    Patch patch;
    const Motion motion;
    const Setting& setting;
    std::unique_ptr<EngineHost> host = std::make_unique<EngineHost>();
    std::vector<float> left, right;
    std::vector<EngineEvent> events;
    long rendered = 0;
    long glideChord = 0;

    void render()
    {
        host->render(left.data(), right.data(), setting.block, patch, events.data(), static_cast<int>(events.size()));
        benchmark::DoNotOptimize(left.data());
        events.clear();
        rendered += setting.block;
    }
};

void playChord(benchmark::State& state, int program, const Setting& setting, Motion motion, bool held)
{
    MovingChord playing(programPatch(program), motion, setting);
    if (held)
        for (int b = blocksFor(kHeldSkipSeconds, setting); b > 0; --b)
            playing.block();
    for (auto _ : state)
        playing.block();
    const double audioSeconds = static_cast<double>(state.iterations()) * setting.block / setting.rate;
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
            // The names are PresetChord/<case>/<rate>/<program>.
            const std::string name = run.run_name.function_name;
            const std::size_t caseStart = std::strlen("PresetChord/");
            const std::size_t caseEnd = name.find('/', caseStart);
            Entry& e = entries[name.substr(caseEnd + 1)];
            e.label = run.report_label;
            e.cost[name.substr(caseStart, caseEnd - caseStart)].push_back(found->second.value);
        }
    }

    void printSorted() const
    {
        struct Row {
            std::string key, label;
            std::map<std::string, double> cost;
            double worst;  // the largest ratio of a moving case to its still case, or the held cost
        };
        std::vector<Row> rows;
        bool anyMoving = false;
        for (const auto& [key, e] : entries) {
            Row row{key, e.label, {}, -1.0};
            for (const auto& [name, values] : e.cost)
                row.cost[name] = median(values);
            for (const Motion m : kMoving)
                if (const double r = ratio(row, m); r >= 0.0) {
                    row.worst = std::max(row.worst, r);
                    anyMoving = true;
                }
            rows.push_back(row);
        }
        const auto order = [&](const Row& r) {
            return anyMoving ? r.worst : (cost(r, "Held") >= 0.0 ? cost(r, "Held") : cost(r, "Onset"));
        };
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return order(a) > order(b); });
        std::printf("\n%s first (%% of one core to play the chord; onset shown where it differs by >10 %%;\n"
                    "each moving or shaped case as %% of a core and its ratio to the still chord, the glide's to "
                    "one still legato voice):\n",
                    anyMoving ? "Worst moving ratio" : "Slowest");
        std::printf("%7s %7s", "held", "onset");
        for (const Motion m : kPrinted)
            std::printf(" %15s", kMotionNames[static_cast<int>(m)]);
        std::printf("  %-9s %s\n", "rate/prog", "name");
        for (const Row& r : rows) {
            const double held = cost(r, "Held");
            const double onset = cost(r, "Onset");
            const bool differs = onset >= 0.0 && (held < 0.0 || std::fabs(onset - held) > 0.1 * std::max(held, onset));
            std::printf("%7s %7s", held >= 0.0 ? format("%.2f", held).c_str() : "-",
                        differs ? format("%.2f", onset).c_str() : "");
            for (const Motion m : kPrinted) {
                const double c = cost(r, kMotionNames[static_cast<int>(m)]);
                const double q = ratio(r, m);
                std::printf(" %15s", c < 0.0 ? "-" : (format("%.2f", c) + " " + format("%.2fx", q)).c_str());
            }
            std::printf("  %-9s %s\n", r.key.c_str(), r.label.c_str());
        }
    }

private:
    struct Entry {
        std::string label;
        std::map<std::string, std::vector<double>> cost;  // by case name
    };
    std::map<std::string, Entry> entries;

    template <class Row>
    static double cost(const Row& row, const std::string& name)
    {
        const auto found = row.cost.find(name);
        return found == row.cost.end() ? -1.0 : found->second;
    }

    // A moving case's cost over its still case's, -1 without both.
    template <class Row>
    static double ratio(const Row& row, Motion m)
    {
        const double moving = cost(row, kMotionNames[static_cast<int>(m)]);
        const double still = cost(row, m == Motion::Glide ? "GlideStill" : "Held");
        return moving >= 0.0 && still > 0.0 ? moving / still : -1.0;
    }

    static double median(std::vector<double> values)
    {
        if (values.empty())
            return -1.0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    static std::string format(const char* pattern, double value)
    {
        char text[32];
        std::snprintf(text, sizeof text, pattern, value);
        return text;
    }
};

struct Options {
    bool heldOnly = false;
    bool stillOnly = false;
    bool shapes = false;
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
        } else if (arg == "--still-only") {
            options.stillOnly = true;
        } else if (arg == "--shapes") {
            options.shapes = true;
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

void registerHeld(const std::string& tail, int program, const Setting& setting, Motion motion)
{
    benchmark::RegisterBenchmark(
        ("PresetChord/" + std::string(kMotionNames[static_cast<int>(motion)]) + "/" + tail).c_str(),
        [program, &setting, motion](benchmark::State& s) { playChord(s, program, setting, motion, true); })
        ->Iterations(blocksFor(kHeldTimedSeconds, setting))
        ->Unit(benchmark::kMicrosecond);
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
    for (const Setting& setting : kSettings)
        for (const int program : options.programs) {
            if (program < 0 || program > kFactoryPresetCount) {
                std::fprintf(stderr, "no program %d\n", program);
                return 1;
            }
            const std::string tail = std::string(setting.name) + "/" + std::to_string(program);
            if (!options.heldOnly)
                benchmark::RegisterBenchmark(
                    ("PresetChord/Onset/" + tail).c_str(),
                    [program, &setting](benchmark::State& s) { playChord(s, program, setting, Motion::Still, false); })
                    ->MinTime(kOnsetWorkSeconds)
                    ->Unit(benchmark::kMicrosecond);
            registerHeld(tail, program, setting, Motion::Still);
            if (!options.stillOnly)
                for (const Motion motion :
                     {Motion::Wheel, Motion::Vibrato, Motion::Detune, Motion::GlideStill, Motion::Glide})
                    registerHeld(tail, program, setting, motion);
            if (options.shapes)
                for (const Motion motion : {Motion::Pd, Motion::Sync})
                    registerHeld(tail, program, setting, motion);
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
