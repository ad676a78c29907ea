// vantik-soundprint: renders Init and every factory preset through the engine with a scripted event
// list and prints an FNV-1a 64 hash of the bits of every output sample, one line per patch and quality
// and one total line per quality. Two builds that print the same lines render the same bits. Set
// VANTIK_FORCE_SCALAR=1 to hash the scalar kernels.
//
//   vantik-soundprint [--seconds S] [--quality Q] [--only PROGRAM]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/host/EngineEvent.h"
#include "engine/host/EngineHost.h"
#include "engine/kernels/WideKernels.h"
#include "patch/FactoryPreset.h"
#include "patch/Patch.h"

namespace vantik {
namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 300;

struct Fnv64 {
    std::uint64_t value = 0xcbf29ce484222325ull;
    void add(float sample)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &sample, sizeof bits);
        for (int i = 0; i < 4; ++i) {
            value ^= (bits >> (8 * i)) & 0xffu;
            value *= 0x100000001b3ull;
        }
    }
    void add(std::uint64_t word)
    {
        for (int i = 0; i < 8; ++i) {
            value ^= (word >> (8 * i)) & 0xffu;
            value *= 0x100000001b3ull;
        }
    }
};

// An event at an absolute sample position of the render.
struct TimedEvent {
    long at;
    EngineEvent event;
};

EngineEvent note(int key, int velocity) { return {0, EventType::NoteOn, key, velocity, 0, 0}; }
EngineEvent noteOff(int key) { return {0, EventType::NoteOff, key, 0, 0, 0}; }
EngineEvent controller(int number, int value) { return {0, EventType::Controller, 0, 0, value, number}; }
EngineEvent pitch(int value) { return {0, EventType::PitchWheel, 0, 0, value, 0}; }

// The script, in time order: a chord landing mid-block, the mod wheel, the pitch wheel both ways, the
// sustain pedal across note-offs, all-notes-off, then more notes. Positions are fractions of the render
// so a shorter render still plays all of it.
std::vector<TimedEvent> script(long total)
{
    auto at = [total](double fraction) { return static_cast<long>(fraction * static_cast<double>(total)); };
    std::vector<TimedEvent> events;
    const int chord[] = {48, 55, 60, 64, 67, 72, 76, 79};
    for (int i = 0; i < 8; ++i)
        events.push_back({137 + 41 * i, note(chord[i], 70 + 7 * i)});
    events.push_back({at(0.10) + 77, controller(1, 90)});
    events.push_back({at(0.16) + 13, pitch(8191)});
    events.push_back({at(0.22) + 211, pitch(-8192)});
    events.push_back({at(0.27) + 150, pitch(0)});
    events.push_back({at(0.30) + 5, controller(64, 127)});
    for (int i = 0; i < 4; ++i)
        events.push_back({at(0.33) + 19 * i, noteOff(chord[i])});
    events.push_back({at(0.36) + 101, note(84, 100)});
    events.push_back({at(0.42) + 250, controller(64, 0)});
    events.push_back({at(0.46) + 33, controller(1, 0)});
    events.push_back({at(0.52) + 149, EngineEvent{0, EventType::AllNotesOff, 0, 0, 0, 0}});
    events.push_back({at(0.60) + 299, note(36, 127)});
    events.push_back({at(0.60) + 300, note(43, 64)});
    events.push_back({at(0.66) + 1, note(91, 20)});
    events.push_back({at(0.70) + 180, pitch(-3000)});
    events.push_back({at(0.78) + 60, noteOff(43)});
    events.push_back({at(0.84) + 222, controller(1, 127)});
    events.push_back({at(0.90) + 7, noteOff(36)});
    events.push_back({at(0.92) + 90, noteOff(91)});
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.at < b.at; });
    return events;
}

std::uint64_t renderHash(const Patch& patch, double seconds)
{
    EngineHost host;
    host.prepare(kRate, kBlock);
    const long total = static_cast<long>(seconds * kRate);
    const std::vector<TimedEvent> events = script(total);
    std::vector<float> left(kBlock), right(kBlock);
    std::vector<EngineEvent> block;
    Fnv64 hash;
    std::size_t next = 0;
    for (long start = 0; start < total; start += kBlock) {
        const int count = static_cast<int>(std::min<long>(kBlock, total - start));
        block.clear();
        while (next < events.size() && events[next].at < start + count) {
            EngineEvent e = events[next++].event;
            e.samplePos = static_cast<std::int32_t>(events[next - 1].at - start);
            block.push_back(e);
        }
        host.render(left.data(), right.data(), count, patch, block.data(), static_cast<int>(block.size()));
        for (int i = 0; i < count; ++i) {
            hash.add(left[i]);
            hash.add(right[i]);
        }
    }
    return hash.value;
}

int run(int argc, char** argv)
{
    double seconds = 3.0;
    int onlyQuality = -1, onlyProgram = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 < argc && arg == "--seconds")
            seconds = std::atof(argv[++i]);
        else if (i + 1 < argc && arg == "--quality")
            onlyQuality = std::atoi(argv[++i]);
        else if (i + 1 < argc && arg == "--only")
            onlyProgram = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: vantik-soundprint [--seconds S] [--quality Q] [--only PROGRAM]\n");
            return 2;
        }
    }
    const auto& presets = getFactoryPresets();
    std::printf("# kernels %s, %.3g s per patch, %d-sample blocks at %.0f Hz\n",
                wideKernelsEnabled() ? "wide" : "scalar", seconds, kBlock, kRate);
    for (int quality = 0; quality <= 2; ++quality) {
        if (onlyQuality >= 0 && quality != onlyQuality)
            continue;
        Fnv64 total;
        for (int program = 0; program <= kFactoryPresetCount; ++program) {
            if (onlyProgram >= 0 && program != onlyProgram)
                continue;
            Patch patch = program == 0 ? makeInitPatch() : presets[program - 1].patch;
            patch.global.quality = quality;
            const std::uint64_t h = renderHash(patch, seconds);
            total.add(h);
            std::printf("q%d %3d %016llx %s\n", quality, program, static_cast<unsigned long long>(h),
                        program == 0 ? "Init" : presets[program - 1].name.c_str());
            std::fflush(stdout);
        }
        std::printf("q%d total %016llx\n", quality, static_cast<unsigned long long>(total.value));
    }
    return 0;
}

}  // namespace
}  // namespace vantik

int main(int argc, char** argv) { return vantik::run(argc, argv); }
