// The editor's refresh cost as a host meets it: the share of one core that the host's message thread spends
// while the built bundle's editor is open in a real window through VST3 hosting, with notes sounding (a chord
// held by an audio thread that runs in real time) or in silence. Needs a display:
//   xvfb-run -a -s "-screen 0 2560x1600x24" taskset -c 2 build/hosted_editor_bench
// "core_%" is the message thread's processor time per second of wall time; "width 0" is the same host with no
// editor open, "hidden 1" the editor open in a window the host has hidden.

#include "tools/host/lib/EditorWindow.h"
#include "tools/host/lib/HostedPlugin.h"
#include "tools/host/lib/PacedAudio.h"
#include "tools/host/lib/X11Screen.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {
namespace vh = vantik::host;
constexpr int kMeasureMs = 1000;
constexpr int kWarmUpMs = 500;

// Arguments: window width (0: no editor), 1 for a chord sounding or 0 for silence, and 1 for the host's window
// hidden (the editor stays open).
void hostedEditorRefresh(benchmark::State& state)
{
    const int width = (int) state.range(0);
    const bool sound = state.range(1) != 0;
    const bool hidden = state.range(2) != 0;
    juce::String error;
    // Another build's bundle may be compared in the same run: VANTIK_BUNDLE names it.
    const char* bundle = std::getenv("VANTIK_BUNDLE");
    auto plugin = vh::loadPlugin(bundle != nullptr ? bundle : VANTIK_BUNDLE_PATH, vh::PacedAudio::kRate,
                                 vh::PacedAudio::kBlock, error);
    if (plugin.instance == nullptr) {
        state.SkipWithError(error.toRawUTF8());
        return;
    }
    vh::PacedAudio audio(*plugin.instance, sound);
    std::unique_ptr<vh::EditorWindow> window;
    if (width > 0) {
        window = std::make_unique<vh::EditorWindow>(*plugin.instance);
        if (!window->isOpen()) {
            state.SkipWithError("the editor did not open");
            return;
        }
        window->resize(width, width * vh::kPlateHeight / vh::kPlateWidth);
        window->movePointerAway();
        if (hidden)
            window->setShown(false);
    }
    vh::runMessageLoopAsleep(kWarmUpMs);

    double shares = 0.0;
    for (auto _ : state) {
        const double cpu0 = vh::threadSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        vh::runMessageLoopAsleep(kMeasureMs);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double share = (vh::threadSeconds() - cpu0) / wall;
        state.SetIterationTime(share);
        shares += share;
    }
    state.counters["core_%"] = 100.0 * shares / (double) state.iterations();
    window.reset();
    vh::pumpMessages(20);
}
}  // namespace

BENCHMARK(hostedEditorRefresh)
    ->ArgNames({"width", "sound", "hidden"})
    ->Args({0, 1, 0})
    ->Args({1280, 1, 0})
    ->Args({1280, 0, 0})
    ->Args({1280, 1, 1})
    ->Args({2560, 1, 0})
    ->Args({2560, 0, 0})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    vh::x11::prepareForWindows();
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
