/*
 * Command-line entry of the headless host. It parses the arguments and exits with 0 for help and 2
 * for misuse. It then loads the bundle, applies an optional state file and program, prepares
 * twice, and prints the report. In order, it renders to WAV with peak and RMS figures, takes an
 * editor shot, and saves state. A failing step stops with a message and exit code 1, or 2 for an
 * empty or bad note list.
 */
#include "tools/host/lib/HostArguments.h"
#include "tools/host/lib/HostedPlugin.h"
#include "tools/host/lib/X11Screen.h"

#include <algorithm>
#include <iostream>

// Headless VST3 host: loads a bundle, reports what a host sees, renders notes or a MIDI file to a WAV file,
// saves or restores a state chunk, and takes a picture of the editor in a real window.
int main(int argc, char** argv)
{
    namespace vh = vantik::host;
    // This skips the program name, giving an empty list when argc is 0.
    const auto parsed = vh::parseCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    switch (parsed.outcome) {
    case vh::ParsedCommandLine::Outcome::ShowHelp:
        std::cout << vh::usageText();
        return 0;
    case vh::ParsedCommandLine::Outcome::Misused:
        std::cerr << "vantik-host: " << parsed.problem << "\n" << vh::usageText();
        return 2;
    case vh::ParsedCommandLine::Outcome::Run:
        break;
    }
    const auto& args = parsed.arguments;
    const auto& options = args.render;
    // Called only when a shot is asked for, and before any X setup or JUCE initialisation.
    if (args.editorShotPath.isNotEmpty())
        vh::relaunchUnderVirtualDisplay(argc, argv);
    // Must come before the JUCE initialiser and the bundle load, which open X connections of their
    // own.
    vh::x11::prepareForWindows();
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    juce::String error;
    // The bundle path is resolved against the working directory, as the WAV and shot paths are
    // below.
    auto plugin =
        vh::loadPlugin(juce::File::getCurrentWorkingDirectory().getChildFile(args.bundlePath).getFullPathName(),
                       options.sampleRate, options.blockSize, error);
    if (plugin.instance == nullptr) {
        std::cerr << "could not load: " << error << "\n";
        return 1;
    }
    auto& instance = *plugin.instance;
    if (args.loadStatePath.isNotEmpty() && !vh::loadState(instance, juce::File(args.loadStatePath))) {
        std::cerr << "cannot read state " << args.loadStatePath << "\n";
        return 1;
    }
    // Set after the state is loaded, so an explicit program overrides the one in the state.
    if (args.program >= 0)
        instance.setCurrentProgram(args.program);
    // Lets asynchronous parameter updates from the restore or program change arrive before the
    // instance is prepared.
    vh::pumpMessages(50);
    // The plug-in fixes its latency when it is prepared, and JUCE's host reads it as it activates the
    // plug-in: preparing twice lets the report show the latency the current sound has.
    for (int pass = 0; pass < 2; ++pass) {
        instance.prepareToPlay(options.sampleRate, options.blockSize);
        instance.releaseResources();
    }
    vh::printReport(plugin, std::cout, args.listParameters);

    juce::MidiMessageSequence sequence;
    if (args.notes.isNotEmpty()) {
        const auto noteList = vh::parseNoteList(args.notes, error);
        if (noteList.empty()) {
            std::cerr << error << "\n";
            return 2;
        }
        sequence = vh::notesToSequence(noteList);
    }
    // The MIDI file is read into the same sequence, after any note list.
    if (args.midiPath.isNotEmpty() && !vh::readMidiFile(juce::File(args.midiPath), sequence, error)) {
        std::cerr << error << "\n";
        return 1;
    }
    if (args.outPath.isNotEmpty()) {
        const auto audio = vh::render(instance, sequence, options);
        float peak = 0.0f;
        double sumSquares = 0.0;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i) {
                const float s = audio.getSample(c, i);
                peak = juce::jmax(peak, std::abs(s));
                sumSquares += (double) s * s;
            }
        // At least 1, so an empty render does not divide by zero; for example, 2 channels × 96000
        // samples gives 192000.
        const auto count = juce::jmax(1, audio.getNumChannels() * audio.getNumSamples());
        const auto rms = std::sqrt(sumSquares / count);
        if (!vh::writeWav(juce::File::getCurrentWorkingDirectory().getChildFile(args.outPath), audio,
                          options.sampleRate)) {
            std::cerr << "cannot write " << args.outPath << "\n";
            return 1;
        }
        // The −200 floor prints silence as −200 dBFS rather than minus infinity.
        std::cout << "rendered: " << args.outPath << " (" << audio.getNumSamples() << " samples)\n"
                  << "peak: " << juce::Decibels::gainToDecibels(peak, -200.0f) << " dBFS\n"
                  << "rms: " << juce::Decibels::gainToDecibels((float) rms, -200.0f) << " dBFS\n";
    }
    if (args.editorShotPath.isNotEmpty()) {
        auto shot = args.editorShot;
        shot.output = juce::File::getCurrentWorkingDirectory().getChildFile(args.editorShotPath);
        if (!vh::takeEditorShot(instance, shot, std::cout, error)) {
            std::cerr << "editor shot: " << error << "\n";
            return 1;
        }
    }
    // State is saved last, so it captures the instance as rendering and the editor shot left it.
    if (args.saveStatePath.isNotEmpty() && !vh::saveState(instance, juce::File(args.saveStatePath))) {
        std::cerr << "cannot write state " << args.saveStatePath << "\n";
        return 1;
    }
    return 0;
}
