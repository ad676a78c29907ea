// The editor's refresh cost: the share of one core that the 30 Hz refresh (tick and repaint) takes, from
// VantikEditor::measureFrameTime, with a note sounding through the processor and in silence. Needs a display:
//   xvfb-run -a -s "-screen 0 2560x1600x24" taskset -c 2 build/editor_bench
// The reported time is the core time spent per second of display (100 ms is a tenth of a core); "core_%" is
// the same as a percentage.

#include "editor/VantikEditor.h"
#include "plugin/VantikAudioProcessor.h"

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <memory>

namespace juce {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace {
constexpr int kBlock = 512;
constexpr int kFramesPerMeasure = 30;  // one second of display

void pumpMessages(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    do {
        juce::dispatchNextMessageOnSystemQueue(true);
        juce::Thread::sleep(1);
    } while (juce::Time::getMillisecondCounter() < end);
}

void renderBlock(VantikAudioProcessor& processor, juce::MidiBuffer& midi)
{
    juce::AudioBuffer<float> buffer(2, kBlock);
    processor.processBlock(buffer, midi);
    midi.clear();
}

// Arguments: window width, and 1 for a note sounding (frames forced as sound) or 0 for silence.
void editorRefresh(benchmark::State& state)
{
    const int width = (int) state.range(0);
    const bool sound = state.range(1) != 0;
    VantikAudioProcessor processor;
    processor.setRateAndBufferSizeDetails(48000.0, kBlock);
    processor.prepareToPlay(48000.0, kBlock);
    juce::MidiBuffer midi;
    if (sound)
        midi.addEvent(juce::MidiMessage::noteOn(1, 57, (juce::uint8) 110), 0);
    for (int i = 0; i < 20; ++i)
        renderBlock(processor, midi);

    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto* vantikEditor = dynamic_cast<VantikEditor*>(editor.get());
    if (vantikEditor == nullptr) {
        state.SkipWithError("the processor made no VantikEditor");
        return;
    }
    editor->setOpaque(true);
    editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    editor->setVisible(true);
    editor->setSize(width, width * VantikEditor::kDesignHeight / VantikEditor::kDesignWidth);
    pumpMessages(200);

    double shares = 0.0;
    for (auto _ : state) {
        renderBlock(processor, midi);  // the meters keep moving while the note sounds
        const double share = vantikEditor->measureFrameTime(kFramesPerMeasure, sound);
        state.SetIterationTime(share);
        shares += share;
    }
    state.counters["core_%"] = 100.0 * shares / (double) state.iterations();
    editor.reset();
    pumpMessages(20);
}

int ignoreXError(Display*, XErrorEvent*) { return 0; }
}  // namespace

BENCHMARK(editorRefresh)
    ->ArgNames({"width", "sound"})
    ->Args({1280, 1})
    ->Args({1280, 0})
    ->Args({2560, 1})
    ->Args({2560, 0})
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    XInitThreads();
    XSetErrorHandler(ignoreXError);
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
