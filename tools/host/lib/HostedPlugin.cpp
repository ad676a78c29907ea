/*
 * Loads a VST3 bundle through JUCE's VST3 format, reports its description, buses, parameters and
 * programs, and renders audio offline. Notes from a text list or a MIDI file become a time-sorted
 * MidiMessageSequence in seconds. renderWithInput prepares the plug-in, feeds it that sequence
 * block by block along with optional input audio, and collects the output into one float buffer,
 * which can be written as 24-bit WAV. State is saved and restored either as the whole host state
 * or as only the component chunk inside the host's XML wrapper. pumpMessages runs the message loop
 * for a while, giving editor windows time to react.
 */
#include "tools/host/lib/HostedPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace vantik::host {
// Only the first plug-in type found in the bundle is loaded. On failure the instance is null and
// error holds the reason.
LoadedPlugin loadPlugin(const juce::String& bundlePath, double sampleRate, int blockSize, juce::String& error)
{
    LoadedPlugin result;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundlePath);
    if (found.isEmpty()) {
        error = "no VST3 plug-in found in " + bundlePath;
        return result;
    }
    result.description = *found[0];
    // createInstanceFromDescription fills error itself when it fails.
    result.instance = format.createInstanceFromDescription(result.description, sampleRate, blockSize, error);
    return result;
}

namespace {
juce::String describeBus(const juce::AudioProcessor::Bus& bus)
{
    return bus.getName() + " (" + bus.getCurrentLayout().getDescription() + ", "
           + (bus.isEnabled() ? "enabled" : "disabled") + ")";
}
}  // namespace

void printReport(const LoadedPlugin& plugin, std::ostream& out, bool listParameters)
{
    const auto& d = plugin.description;
    auto& p = *plugin.instance;
    out << "name: " << d.name << "\n"
        << "vendor: " << d.manufacturerName << "\n"
        << "version: " << d.version << "\n"
        << "category: " << d.category << "\n"
        << "instrument: " << (d.isInstrument ? "yes" : "no") << "\n"
        << "identifier: " << d.createIdentifierString() << "\n";
    for (int i = 0; i < p.getBusCount(false); ++i)
        out << "output bus " << i << ": " << describeBus(*p.getBus(false, i)) << "\n";
    for (int i = 0; i < p.getBusCount(true); ++i)
        out << "input bus " << i << ": " << describeBus(*p.getBus(true, i)) << "\n";
    out << "accepts midi: " << (p.acceptsMidi() ? "yes" : "no") << "\n"
        << "latency: " << p.getLatencySamples() << "\n"
        << "tail seconds: " << p.getTailLengthSeconds() << "\n"
        << "double precision: " << (p.supportsDoublePrecisionProcessing() ? "yes" : "no") << "\n";

    const auto& params = p.getParameters();
    out << "parameters: " << params.size() << "\n";
    if (listParameters)
        for (auto* param : params)
            out << "  " << param->getParameterIndex() << " " << param->getName(64) << " = "
                << param->getText(param->getValue(), 32) << "\n";
    out << "programs: " << p.getNumPrograms() << "\n";
    if (listParameters)
        for (int i = 0; i < p.getNumPrograms(); ++i)
            out << "  " << i << " " << p.getProgramName(i) << "\n";
}

std::vector<Note> parseNoteList(const juce::String& text, juce::String& error)
{
    std::vector<Note> notes;
    auto tokens = juce::StringArray::fromTokens(text, " ,;\t\n", "");
    tokens.removeEmptyStrings();
    for (const auto& token : tokens) {
        Note n;
        const auto at = token.indexOfChar('@');
        const auto plus = token.indexOfChar('+');
        // The first 'v' or 'V' in the token; it counts as the velocity mark only when it comes
        // after '+'.
        const auto vee = token.indexOfIgnoreCase("v");
        // A note needs a number before '@' and a '+' after it, so "60+1@0" is refused.
        if (at <= 0 || plus <= at) {
            error = "bad note \"" + token + "\" (expected note@start+length[v velocity])";
            return {};
        }
        n.note = juce::jlimit(0, 127, token.substring(0, at).getIntValue());
        n.startSeconds = std::max(0.0, token.substring(at + 1, plus).getDoubleValue());
        // Without a velocity mark the length runs to the end of the token, and the note keeps its
        // default velocity.
        const auto lengthEnd = vee > plus ? vee : token.length();
        n.lengthSeconds = std::max(0.0, token.substring(plus + 1, lengthEnd).getDoubleValue());
        if (vee > plus)
            n.velocity = juce::jlimit(1, 127, token.substring(vee + 1).getIntValue());
        notes.push_back(n);
    }
    return notes;
}

juce::MidiMessageSequence notesToSequence(const std::vector<Note>& notes)
{
    juce::MidiMessageSequence seq;
    for (const auto& n : notes) {
        // Every note goes on MIDI channel 1, with its note-off at start plus length. The sort
        // afterwards orders all events by time.
        seq.addEvent(juce::MidiMessage::noteOn(1, n.note, (juce::uint8) n.velocity), n.startSeconds);
        seq.addEvent(juce::MidiMessage::noteOff(1, n.note), n.startSeconds + n.lengthSeconds);
    }
    seq.sort();
    return seq;
}

bool readMidiFile(const juce::File& file, juce::MidiMessageSequence& sequence, juce::String& error)
{
    juce::FileInputStream in(file);
    juce::MidiFile midi;
    if (!in.openedOk() || !midi.readFrom(in)) {
        error = "cannot read MIDI file " + file.getFullPathName();
        return false;
    }
    // Timestamps become seconds, matching the note list and the render's seconds-to-samples step.
    // All tracks are merged at offset 0.
    midi.convertTimestampTicksToSeconds();
    sequence.clear();
    for (int t = 0; t < midi.getNumTracks(); ++t)
        sequence.addSequence(*midi.getTrack(t), 0.0);
    sequence.sort();
    return true;
}

namespace {
template <typename Sample>
void renderBlocks(juce::AudioPluginInstance& p, const juce::AudioBuffer<float>* input,
                  const juce::MidiMessageSequence& seq, const RenderOptions& o, juce::AudioBuffer<float>& out)
{
    const int total = out.getNumSamples();
    // Sized for the wider of input and output, because processBlock uses one buffer for both.
    const int channels = std::max(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::AudioBuffer<Sample> block(channels, o.blockSize);
    juce::MidiBuffer midi;
    int nextEvent = 0;
    for (int start = 0; start < total; start += o.blockSize) {
        const int n = std::min(o.blockSize, total - start);
        // With avoidReallocating set, a shorter last block keeps the buffer's memory.
        block.setSize(channels, n, false, false, true);
        block.clear();
        if (input != nullptr)
            for (int c = 0; c < std::min(channels, input->getNumChannels()); ++c)
                for (int i = 0; i < n && start + i < input->getNumSamples(); ++i)
                    block.setSample(c, i, (Sample) input->getSample(c, start + i));
        midi.clear();
        // nextEvent carries over between blocks, so each event is sent once. At 48000 Hz with
        // 512-sample blocks, an event at 0.02 s is sample 960 and goes into the second block
        // (512..1023) at offset 448.
        while (nextEvent < seq.getNumEvents()) {
            const auto& msg = seq.getEventPointer(nextEvent)->message;
            const auto pos = (juce::int64) std::llround(msg.getTimeStamp() * o.sampleRate);
            if (pos >= start + n)
                break;
            // An event earlier than the block's start is placed at offset 0.
            midi.addEvent(msg, (int) std::max<juce::int64>(0, pos - start));
            ++nextEvent;
        }
        p.processBlock(block, midi);
        for (int c = 0; c < std::min(out.getNumChannels(), block.getNumChannels()); ++c)
            for (int i = 0; i < n; ++i)
                out.setSample(c, start + i, (float) block.getSample(c, i));
    }
}
}  // namespace

juce::AudioBuffer<float> renderWithInput(juce::AudioPluginInstance& p, const juce::AudioBuffer<float>& input,
                                         const juce::MidiMessageSequence& seq, const RenderOptions& o)
{
    // Double precision is used only when asked for and supported; otherwise the render quietly
    // uses single precision.
    const bool useDouble = o.doublePrecision && p.supportsDoublePrecisionProcessing();
    p.setProcessingPrecision(useDouble ? juce::AudioProcessor::doublePrecision : juce::AudioProcessor::singlePrecision);
    p.setRateAndBufferSizeDetails(o.sampleRate, o.blockSize);
    p.prepareToPlay(o.sampleRate, o.blockSize);
    // The bypass parameter is set at every render from o.bypassed.
    if (auto* bypass = p.getBypassParameter())
        bypass->setValueNotifyingHost(o.bypassed ? 1.0f : 0.0f);

    // 2 s at 48000 Hz is 96000 samples. The output always has at least one channel.
    const auto total = (int) std::llround(o.seconds * o.sampleRate);
    juce::AudioBuffer<float> out(std::max(1, p.getTotalNumOutputChannels()), std::max(0, total));
    out.clear();
    // An empty input buffer means no input, which is what render passes.
    const auto* in = input.getNumSamples() > 0 ? &input : nullptr;
    if (useDouble)
        renderBlocks<double>(p, in, seq, o, out);
    else
        renderBlocks<float>(p, in, seq, o, out);
    // Resources are released after each render, so the next render prepares afresh.
    p.releaseResources();
    return out;
}

juce::AudioBuffer<float> render(juce::AudioPluginInstance& p, const juce::MidiMessageSequence& seq,
                                const RenderOptions& o)
{
    return renderWithInput(p, juce::AudioBuffer<float>(), seq, o);
}

bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream(file.createOutputStream().release());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), sampleRate, (unsigned) audio.getNumChannels(), 24, {}, 0));
    if (writer == nullptr)
        return false;
    // Ownership passes to the writer only after it was created; until then the unique_ptr deletes
    // the stream on failure.
    stream.release();  // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

bool saveState(juce::AudioPluginInstance& p, const juce::File& file)
{
    juce::MemoryBlock state;
    p.getStateInformation(state);
    return file.replaceWithData(state.getData(), state.getSize());
}

bool loadState(juce::AudioPluginInstance& p, const juce::File& file)
{
    juce::MemoryBlock state;
    if (!file.loadFileAsData(state))
        return false;
    p.setStateInformation(state.getData(), (int) state.getSize());
    return true;
}

juce::MemoryBlock componentState(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation(hostState);
    juce::MemoryBlock chunk;
    // The host state is binary-wrapped XML whose IComponent child holds the component chunk in
    // base64. The result is an empty block when any part is missing.
    if (const auto head = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int) hostState.getSize()))
        if (const auto* component = head->getChildByName("IComponent"))
            chunk.fromBase64Encoding(component->getAllSubText());
    return chunk;
}

void restoreComponentState(juce::AudioPluginInstance& instance, const juce::MemoryBlock& bytes)
{
    // Builds the same wrapper with only an IComponent child, then hands it to the instance as host
    // state.
    juce::XmlElement head("VST3PluginState");
    head.createNewChildElement("IComponent")->addTextElement(bytes.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(head, hostState);
    instance.setStateInformation(hostState.getData(), (int) hostState.getSize());
}

void pumpMessages(int milliseconds)
{
    // Does nothing when no message manager exists; otherwise it dispatches messages for the given
    // time.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        mm->runDispatchLoopUntil(milliseconds);
}
}  // namespace vantik::host
