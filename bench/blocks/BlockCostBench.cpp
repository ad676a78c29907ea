// vantik_block_bench: the cost of single blocks that carry an event, against the block's real-time budget, with the
// built bundle hosted through VST3 as a host meets it. A plug-in has to finish every block before its deadline,
// not only on average, so each scenario is rendered several times the same way and every block's time is the
// least over those runs (the machine's own noise only ever adds time). Per scenario it prints:
//   steady  the median block of the stretch without the event
//   event   the costliest block from the event on
// in microseconds and as a share of the budget (block / rate). Run it pinned to one core:
//   taskset -c 2 build/vantik_block_bench [--runs=N] [--only=restore|bypass|chord|params|first] [label=bundle ...]
// With several bundles (another build's, say) every run alternates between them, so all of them meet the same
// machine; without one it measures the bundle built beside it.

#include "patch/FactoryPreset.h"
#include "patch/Patch.h"
#include "patch/PatchText.h"
#include "tools/host/lib/HostedPlugin.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace vh = vantik::host;

constexpr int kDefaultRuns = 12;
constexpr int kChordProgram = 119;
constexpr int kChangedParameters = 200;

// One bundle under test, with an instance kept across the runs of the scenarios that need no new one.
struct Subject {
    std::string label;
    juce::String path;
    vh::LoadedPlugin plugin;
    juce::MemoryBlock baseChunk;  // the plug-in's own state chunk of a fresh instance
};

// Block times of one run, and where the event lands.
struct Run {
    std::vector<double> micros;
    int steadyFirst = 0, steadyEnd = 0;  // [first, end): blocks without the event
    int eventFirst = 0, eventEnd = 0;    // [first, end): the event's block and those its work may spill into
};

struct Scenario {
    const char* name;
    const char* what;
    double rate;
    int block;
    std::function<Run(Subject&, double, int)> run;
};

// Restores the base chunk with its patch replaced, as a host restores a saved session.
void restorePatch(Subject& s, const vantik::Patch& patch)
{
    auto element = juce::AudioProcessor::getXmlFromBinary(s.baseChunk.getData(), (int) s.baseChunk.getSize());
    if (element == nullptr)
        return;
    const std::string text = vantik::patchToText(patch);
    element->setAttribute("patch", juce::String::fromUTF8(text.data(), (int) text.size()));
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary(*element, chunk);
    vh::restoreComponentState(*s.plugin.instance, chunk);
    vh::pumpMessages(10);
}

void activate(juce::AudioPluginInstance& p, double rate, int block)
{
    p.releaseResources();
    auto buses = p.getBusesLayout();
    buses.outputBuses.getReference(0) = juce::AudioChannelSet::stereo();
    buses.inputBuses.getReference(0) = juce::AudioChannelSet::disabled();
    p.setBusesLayout(buses);
    p.setProcessingPrecision(juce::AudioProcessor::singlePrecision);
    p.setRateAndBufferSizeDetails(rate, block);
    p.prepareToPlay(rate, block);
}

// Renders blocks one by one, timing each host call.
class BlockClock {
public:
    BlockClock(juce::AudioPluginInstance& p, int block) : plugin(p), buffer(2, block) {}

    void render(Run& run, const juce::MidiBuffer& midi = {})
    {
        juce::MidiBuffer events(midi);
        buffer.clear();
        const auto start = std::chrono::steady_clock::now();
        plugin.processBlock(buffer, events);
        const auto end = std::chrono::steady_clock::now();
        run.micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    void render(Run& run, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            render(run);
    }

private:
    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> buffer;
};

juce::MidiBuffer notesOn(std::initializer_list<int> notes)
{
    juce::MidiBuffer midi;
    for (int note : notes)
        midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 100), 0);
    return midi;
}

juce::MidiBuffer chordOf16()
{
    juce::MidiBuffer midi;
    for (int k = 0; k < 16; ++k)
        midi.addEvent(juce::MidiMessage::noteOn(1, 36 + 3 * k, (juce::uint8) 100), 0);
    return midi;
}

vantik::Patch threeDelays()
{
    vantik::Patch patch = vantik::makeInitPatch();
    for (auto& slot : patch.fx) {
        slot.type = vantik::FxType::Delay;
        slot.mix = 0.5f;
    }
    return patch;
}

// Blocks after an event that still count as its: the 5 ms fade-out, the decimators and the 5 ms fade-in.
int blocksAfterChange(double rate, int block) { return (int) (0.015 * rate) / block + 4; }

constexpr int kSteadyBlocks = 200;

// Restores the patch, prepares, and holds a note for kSteadyBlocks blocks; the second half of them is the steady
// stretch.
Run holdNote(Subject& s, const vantik::Patch& patch, double rate, int block, BlockClock& clock)
{
    restorePatch(s, patch);
    activate(*s.plugin.instance, rate, block);
    Run run;
    clock.render(run, notesOn({60}));
    clock.render(run, kSteadyBlocks - 1);
    run.steadyFirst = kSteadyBlocks / 2;
    run.steadyEnd = kSteadyBlocks;
    return run;
}

// A note held on three delays, then a saved session with a darker sound is restored.
Run stateRestore(Subject& s, double rate, int block)
{
    BlockClock clock(*s.plugin.instance, block);
    Run run = holdNote(s, threeDelays(), rate, block, clock);
    vantik::Patch darker = threeDelays();
    darker.filter.cutoff = 2000.0f;
    restorePatch(s, darker);
    run.eventFirst = kSteadyBlocks;
    clock.render(run, blocksAfterChange(rate, block));
    run.eventEnd = (int) run.micros.size();
    return run;
}

// A note held on three delays is bypassed until silent, and the bypass is then switched off.
Run bypassResume(Subject& s, double rate, int block)
{
    BlockClock clock(*s.plugin.instance, block);
    Run run = holdNote(s, threeDelays(), rate, block, clock);
    auto* bypass = s.plugin.instance->getBypassParameter();
    bypass->setValueNotifyingHost(1.0f);
    clock.render(run, blocksAfterChange(rate, block));
    bypass->setValueNotifyingHost(0.0f);
    run.eventFirst = (int) run.micros.size();
    clock.render(run, 8);
    run.eventEnd = (int) run.micros.size();
    return run;
}

// Sixteen notes start on one sample; the steady blocks are the chord held afterwards.
Run chordStart(Subject& s, double rate, int block)
{
    restorePatch(s, vantik::getFactoryPresets()[(size_t) (kChordProgram - 1)].patch);
    activate(*s.plugin.instance, rate, block);
    BlockClock clock(*s.plugin.instance, block);
    Run run;
    clock.render(run, 32);
    run.eventFirst = (int) run.micros.size();
    clock.render(run, chordOf16());
    clock.render(run, 3);
    run.eventEnd = (int) run.micros.size();
    clock.render(run, 400);
    run.steadyFirst = run.eventEnd + 200;
    run.steadyEnd = (int) run.micros.size();
    return run;
}

// A host's burst of parameter changes (a preset of its own, or automation) arrives in one block: every changed
// value moves a little, so the sound stays what it was.
Run parameterBurst(Subject& s, double rate, int block)
{
    BlockClock clock(*s.plugin.instance, block);
    Run run = holdNote(s, vantik::makeInitPatch(), rate, block, clock);
    int changed = 0;
    for (auto* param : s.plugin.instance->getParameters()) {
        if (changed == kChangedParameters || param == s.plugin.instance->getBypassParameter())
            break;
        const float v = param->getValue();
        if (v <= 0.0f || v >= 1.0f)
            continue;  // a switch or a choice at its end: moving it would change the sound
        param->setValueNotifyingHost(v > 0.5f ? v - 0.002f : v + 0.002f);
        ++changed;
    }
    run.eventFirst = kSteadyBlocks;
    clock.render(run, 4);
    run.eventEnd = (int) run.micros.size();
    return run;
}

// A new instance plays a note in its very first block.
Run firstBlock(Subject& s, double rate, int block)
{
    juce::String error;
    auto fresh = vh::loadPlugin(s.path, rate, block, error);
    Run run;
    if (fresh.instance == nullptr) {
        std::fprintf(stderr, "%s\n", error.toRawUTF8());
        return run;
    }
    activate(*fresh.instance, rate, block);
    BlockClock clock(*fresh.instance, block);
    clock.render(run, notesOn({60}));
    run.eventEnd = 1;
    clock.render(run, 300);
    run.steadyFirst = 100;
    run.steadyEnd = (int) run.micros.size();
    fresh.instance->releaseResources();
    return run;
}

const std::vector<Scenario>& scenarios()
{
    static const std::vector<Scenario> list = {
        {"restore", "state restore with a note held, three delays", 192000.0, 64, stateRestore},
        {"bypass", "bypass resume, three delays", 192000.0, 64, bypassResume},
        {"bypass", "bypass resume, three delays", 96000.0, 64, bypassResume},
        {"chord", "16 notes at one sample, program 119", 96000.0, 32, chordStart},
        {"chord", "16 notes at one sample, program 119", 96000.0, 64, chordStart},
        {"params", "200 parameters changed in one block", 96000.0, 32, parameterBurst},
        {"first", "the first block of a new instance", 96000.0, 32, firstBlock},
    };
    return list;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + (long) v.size() / 2, v.end());
    return v[v.size() / 2];
}

struct Figures {
    double steady = 0.0, event = 0.0;
};

// Per block the least over the runs, then the steady median and the costliest event block.
Figures figuresOf(const std::vector<Run>& runs)
{
    if (runs.empty() || runs[0].micros.empty())
        return {};
    std::vector<double> least = runs[0].micros;
    for (const Run& r : runs)
        for (size_t b = 0; b < least.size() && b < r.micros.size(); ++b)
            least[b] = std::min(least[b], r.micros[b]);
    const Run& shape = runs[0];
    Figures f;
    f.steady = median(std::vector<double>(least.begin() + shape.steadyFirst, least.begin() + shape.steadyEnd));
    for (int b = shape.eventFirst; b < shape.eventEnd; ++b)
        f.event = std::max(f.event, least[(size_t) b]);
    return f;
}
}  // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    int runs = kDefaultRuns;
    std::string only;
    std::vector<Subject> subjects;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--runs=", 0) == 0) {
            runs = std::max(1, std::atoi(arg.c_str() + 7));
        } else if (arg.rfind("--only=", 0) == 0) {
            only = arg.substr(7);
        } else {
            const auto eq = arg.find('=');
            Subject s;
            s.label = eq == std::string::npos ? "bundle " + std::to_string(subjects.size() + 1) : arg.substr(0, eq);
            s.path = juce::String(eq == std::string::npos ? arg : arg.substr(eq + 1));
            subjects.push_back(std::move(s));
        }
    }
    if (subjects.empty())
        subjects.push_back({"this build", VANTIK_BUNDLE_PATH, {}, {}});

    for (Subject& s : subjects) {
        juce::String error;
        s.plugin = vh::loadPlugin(s.path, 48000.0, 512, error);
        if (s.plugin.instance == nullptr) {
            std::fprintf(stderr, "%s: %s\n", s.label.c_str(), error.toRawUTF8());
            return 1;
        }
        s.baseChunk = vh::componentState(*s.plugin.instance);
    }

    std::printf("least of %d runs per block; budget = block / rate\n", runs);
    std::printf("%-44s %-12s %-12s %9s %9s %8s %8s\n", "event", "setting", "build", "steady", "event", "steady%",
                "event%");
    for (const Scenario& sc : scenarios()) {
        if (!only.empty() && only != sc.name)
            continue;
        std::vector<std::vector<Run>> results(subjects.size());
        for (int r = 0; r < runs; ++r)
            for (size_t k = 0; k < subjects.size(); ++k)
                results[k].push_back(sc.run(subjects[k], sc.rate, sc.block));
        const double budget = 1e6 * sc.block / sc.rate;
        char setting[32];
        std::snprintf(setting, sizeof setting, "%g kHz, %d", sc.rate / 1000.0, sc.block);
        for (size_t k = 0; k < subjects.size(); ++k) {
            const Figures f = figuresOf(results[k]);
            std::printf("%-44s %-12s %-12s %7.1fus %7.1fus %7.0f%% %7.0f%%\n", sc.what, setting,
                        subjects[k].label.c_str(), f.steady, f.event, 100.0 * f.steady / budget,
                        100.0 * f.event / budget);
        }
        std::fflush(stdout);
    }
    for (Subject& s : subjects)
        s.plugin.instance.reset();
    return 0;
}
