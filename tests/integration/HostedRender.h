#pragma once

// Block-by-block rendering of a hosted instance with MIDI at exact sample positions and host edits between blocks,
// for the tests that listen to what one moment of playing does to the sound.

#include "tests/integration/StateChunk.h"

#include "patch/ParamSpec.h"
#include "patch/PatchText.h"

#include <functional>
#include <vector>

namespace vantik::testing_host {
struct TimedMidi {
    int at;  // sample position from the start of the render
    juce::MidiMessage message;
};

struct RenderedStereo {
    std::vector<float> left, right;
};

// Prepares the instance and renders `samples` at `blockSize`. Before each block, `beforeBlock` (if given) gets the
// block's first sample position, so it can move parameters the way a host's automation does.
inline RenderedStereo renderTimed(juce::AudioPluginInstance& p, double rate, int blockSize, int samples,
                                  const std::vector<TimedMidi>& midiEvents,
                                  const std::function<void(int)>& beforeBlock = {})
{
    p.setRateAndBufferSizeDetails(rate, blockSize);
    p.prepareToPlay(rate, blockSize);
    const int channels = std::max(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer(channels, blockSize);
    juce::MidiBuffer midi;
    RenderedStereo out;
    for (int start = 0; start < samples; start += blockSize) {
        const int n = std::min(blockSize, samples - start);
        if (beforeBlock)
            beforeBlock(start);
        buffer.setSize(channels, n, false, false, true);
        buffer.clear();
        midi.clear();
        for (const auto& e : midiEvents)
            if (e.at >= start && e.at < start + n)
                midi.addEvent(e.message, e.at - start);
        p.processBlock(buffer, midi);
        out.left.insert(out.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + n);
        const int right = std::min(1, channels - 1);
        out.right.insert(out.right.end(), buffer.getReadPointer(right), buffer.getReadPointer(right) + n);
    }
    p.releaseResources();
    return out;
}

// A current state of the Init patch with oscillator 1 alone sounding, an analog `shape` at `level`; `edit` may
// change the patch further.
inline juce::MemoryBlock singleOscillatorChunk(int shape, float level,
                                               const std::function<void(vantik::Patch&)>& edit = {})
{
    vantik::Patch p = vantik::makeInitPatch();
    for (auto& osc : p.osc)
        osc.enabled = 0;
    p.osc[0].enabled = 1;
    p.osc[0].shape = shape;
    p.osc[0].level = level;
    if (edit)
        edit(p);
    juce::XmlElement element("VANTIK2");
    element.setAttribute("version", 3);
    element.setAttribute("patch", fromStd(vantik::patchToText(p)));
    return chunkOf(element);
}

// Sets the parameter with identifier `id` to a plain value, as a host's automation does.
inline void setPlainById(juce::AudioPluginInstance& p, const char* id, float value)
{
    const int row = vantik::findParamSpec(id);
    const auto& spec = vantik::getParamSpecs()[(size_t) row];
    setPlainValue(p, row, spec.min, spec.max, spec.skew, value);
}
}  // namespace vantik::testing_host
