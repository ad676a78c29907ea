#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <ostream>
#include <vector>

// A small headless VST3 host on JUCE's hosting classes, shared by the vantik-host tool and the
// integration tests, so both load the bundle exactly as a host does.
namespace vantik::host {
struct LoadedPlugin {
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

// Loads the first plug-in class of a VST3 bundle. On failure `instance` is empty and `error` says why.
LoadedPlugin loadPlugin(const juce::String& bundlePath, double sampleRate, int blockSize, juce::String& error);

// Identity, buses, latency, programs and (optionally) every parameter, one per line.
void printReport(const LoadedPlugin& plugin, std::ostream& out, bool listParameters);

// One note of a note list: "note@start+length" with an optional "v<velocity>", times in seconds,
// e.g. "60@0+1v100 64@0.5+0.5".
struct Note {
    int note = 60;
    double startSeconds = 0.0;
    double lengthSeconds = 1.0;
    int velocity = 100;
};

std::vector<Note> parseNoteList(const juce::String& text, juce::String& error);
juce::MidiMessageSequence notesToSequence(const std::vector<Note>& notes);
// Reads every track of a standard MIDI file, merged, with time stamps in seconds.
bool readMidiFile(const juce::File& file, juce::MidiMessageSequence& sequence, juce::String& error);

struct RenderOptions {
    double sampleRate = 48000.0;
    int blockSize = 512;
    bool doublePrecision = false;
    double seconds = 2.0;
    bool bypassed = false;
};

// Prepares the instance and renders the sequence (time stamps in seconds) block by block.
// Returns the output channels as float, whatever the processing precision.
juce::AudioBuffer<float> render(juce::AudioPluginInstance& instance, const juce::MidiMessageSequence& sequence,
                                const RenderOptions& options);

// Renders with an input signal fed to the first channels (used to test bypass).
juce::AudioBuffer<float> renderWithInput(juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                                         const juce::MidiMessageSequence& sequence, const RenderOptions& options);

bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

bool saveState(juce::AudioPluginInstance& instance, const juce::File& file);
bool loadState(juce::AudioPluginInstance& instance, const juce::File& file);

// The component's own state as a JUCE host keeps it: the plug-in's chunk (with the framework's trailer), wrapped
// as base64 in a "VST3PluginState" element of the host's state. Read back, and handed over as a host restores it.
juce::MemoryBlock componentState(juce::AudioPluginInstance& instance);
void restoreComponentState(juce::AudioPluginInstance& instance, const juce::MemoryBlock& bytes);

// Lets the message loop deliver pending asynchronous updates (parameter changes after a state restore).
void pumpMessages(int milliseconds);
}  // namespace vantik::host
