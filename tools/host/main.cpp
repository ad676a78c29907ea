#include "tools/host/lib/EditorPageClicks.h"
#include "tools/host/lib/EditorShot.h"
#include "tools/host/lib/HostedPlugin.h"
#include "tools/host/lib/X11Screen.h"

#include <iostream>

// Headless VST3 host: loads a bundle, reports what a host sees, renders notes or a MIDI file to a WAV file,
// and saves or restores a state chunk.
namespace {
void usage()
{
    std::cerr << "usage: vantik-host <bundle.vst3> [options]\n"
                 "  --list                 list every parameter and program\n"
                 "  --rate <hz>            sample rate (48000)\n"
                 "  --block <samples>      block size (512)\n"
                 "  --double               process in double precision\n"
                 "  --notes \"<list>\"       notes as note@start+length[v velocity], e.g. \"60@0+1v100 64@0.5+1\"\n"
                 "  --midi <file.mid>      play a standard MIDI file\n"
                 "  --seconds <s>          length of the render (2)\n"
                 "  --program <n>          select a program before rendering\n"
                 "  --load-state <file>    restore a state chunk before rendering\n"
                 "  --save-state <file>    save the state chunk after rendering\n"
                 "  --out <file.wav>       write the rendered audio\n"
                 "  --editor-shot <file.png>  open the editor in a window and write what it shows\n"
                 "  --size <W>x<H>         resize the editor's window first (with --editor-shot)\n"
                 "  --page <name|number>   open a page first: gear, presets, waves, random, filter, env, mod, fx,\n"
                 "                         eq or 0..11 (with --editor-shot)\n";
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        usage();
        return 2;
    }
    for (int i = 2; i < argc; ++i)
        if (juce::String(argv[i]) == "--editor-shot")
            vantik::host::relaunchUnderVirtualDisplay(argc, argv);
    vantik::host::x11::prepareForWindows();
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    namespace vh = vantik::host;

    vh::RenderOptions options;
    bool list = false;
    juce::String notes, midiPath, outPath, loadPath, savePath;
    int program = -1;
    vh::EditorShotOptions shot;
    juce::String shotPath;
    for (int i = 2; i < argc; ++i) {
        const juce::String arg(argv[i]);
        auto next = [&]() -> juce::String {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return juce::String(argv[++i]);
        };
        if (arg == "--list")
            list = true;
        else if (arg == "--rate")
            options.sampleRate = next().getDoubleValue();
        else if (arg == "--block")
            options.blockSize = juce::jmax(1, next().getIntValue());
        else if (arg == "--double")
            options.doublePrecision = true;
        else if (arg == "--notes")
            notes = next();
        else if (arg == "--midi")
            midiPath = next();
        else if (arg == "--seconds")
            options.seconds = juce::jmax(0.0, next().getDoubleValue());
        else if (arg == "--program")
            program = next().getIntValue();
        else if (arg == "--load-state")
            loadPath = next();
        else if (arg == "--save-state")
            savePath = next();
        else if (arg == "--out")
            outPath = next();
        else if (arg == "--editor-shot")
            shotPath = next();
        else if (arg == "--size") {
            if (!vh::parseWindowSize(next(), shot.width, shot.height)) {
                std::cerr << "--size wants <width>x<height>, e.g. 1920x1080\n";
                return 2;
            }
        } else if (arg == "--page") {
            const auto page = vh::pageNumber(next());
            if (!page) {
                std::cerr << "--page wants gear, presets, waves, random, filter, env, mod, fx, eq or 0..11\n";
                return 2;
            }
            shot.page = *page;
        } else {
            usage();
            return 2;
        }
    }

    juce::String error;
    auto plugin = vh::loadPlugin(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]).getFullPathName(),
                                 options.sampleRate, options.blockSize, error);
    if (plugin.instance == nullptr) {
        std::cerr << "could not load: " << error << "\n";
        return 1;
    }
    auto& instance = *plugin.instance;
    if (loadPath.isNotEmpty() && !vh::loadState(instance, juce::File(loadPath))) {
        std::cerr << "cannot read state " << loadPath << "\n";
        return 1;
    }
    if (program >= 0)
        instance.setCurrentProgram(program);
    vh::pumpMessages(50);
    // The plug-in fixes its latency when it is prepared, and JUCE's host reads it as it activates the
    // plug-in: preparing twice lets the report show the latency the current sound has.
    for (int pass = 0; pass < 2; ++pass) {
        instance.prepareToPlay(options.sampleRate, options.blockSize);
        instance.releaseResources();
    }
    vh::printReport(plugin, std::cout, list);

    juce::MidiMessageSequence sequence;
    if (notes.isNotEmpty()) {
        auto parsed = vh::parseNoteList(notes, error);
        if (parsed.empty()) {
            std::cerr << error << "\n";
            return 2;
        }
        sequence = vh::notesToSequence(parsed);
    }
    if (midiPath.isNotEmpty() && !vh::readMidiFile(juce::File(midiPath), sequence, error)) {
        std::cerr << error << "\n";
        return 1;
    }
    if (outPath.isNotEmpty()) {
        const auto audio = vh::render(instance, sequence, options);
        float peak = 0.0f;
        double sumSquares = 0.0;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i) {
                const float s = audio.getSample(c, i);
                peak = juce::jmax(peak, std::abs(s));
                sumSquares += (double) s * s;
            }
        const auto count = juce::jmax(1, audio.getNumChannels() * audio.getNumSamples());
        const auto rms = std::sqrt(sumSquares / count);
        if (!vh::writeWav(juce::File::getCurrentWorkingDirectory().getChildFile(outPath), audio, options.sampleRate)) {
            std::cerr << "cannot write " << outPath << "\n";
            return 1;
        }
        std::cout << "rendered: " << outPath << " (" << audio.getNumSamples() << " samples)\n"
                  << "peak: " << juce::Decibels::gainToDecibels(peak, -200.0f) << " dBFS\n"
                  << "rms: " << juce::Decibels::gainToDecibels((float) rms, -200.0f) << " dBFS\n";
    }
    if (shotPath.isNotEmpty()) {
        shot.output = juce::File::getCurrentWorkingDirectory().getChildFile(shotPath);
        if (!vh::takeEditorShot(instance, shot, std::cout, error)) {
            std::cerr << "editor shot: " << error << "\n";
            return 1;
        }
    }
    if (savePath.isNotEmpty() && !vh::saveState(instance, juce::File(savePath))) {
        std::cerr << "cannot write state " << savePath << "\n";
        return 1;
    }
    return 0;
}
