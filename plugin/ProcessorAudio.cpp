#include "plugin/VantikAudioProcessor.h"

#include "engine/host/Engine.h"

#include <cmath>

// The four audio callbacks and the block render behind them. Nothing here allocates, locks or waits.

namespace
{
constexpr double kFadeSeconds = 0.005;
constexpr double kLowestSampleRate = 1000.0;
} // namespace

// Counts a callback in for the destructor's wait; a callback that finds the processor dying does nothing.
class VantikAudioProcessor::CallbackScope
{
public:
    explicit CallbackScope(VantikAudioProcessor& p) : processor(p)
    {
        if (!processor.alive.load())
            return;
        processor.callbacksInFlight.fetch_add(1);
        if (!processor.alive.load())
        {
            processor.callbacksInFlight.fetch_sub(1);
            return;
        }
        entered = true;
    }
    ~CallbackScope()
    {
        if (entered)
            processor.callbacksInFlight.fetch_sub(1);
    }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

    bool live() const noexcept { return entered; }

private:
    VantikAudioProcessor& processor;
    bool entered = false;
};

void VantikAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const CallbackScope scope(*this);
    buffer.clear();
    const int n = buffer.getNumSamples();
    const int c = buffer.getNumChannels();
    if (scope.live() && n > 0 && c > 0)
    {
        if (c >= 2)
        {
            renderBlock(buffer.getWritePointer(0), buffer.getWritePointer(1), n, midi);
        }
        else if (!monoScratch.empty())
        {
            // A one-channel output carries the mean of the rendered left and right, chunk by chunk.
            float* out = buffer.getWritePointer(0);
            const int chunk = (int) monoScratch.size();
            for (int start = 0; start < n; start += chunk)
            {
                const int m = std::min(chunk, n - start);
                std::fill(monoScratch.begin(), monoScratch.begin() + m, 0.0f);
                renderRange(out + start, monoScratch.data(), m, midi, start);
                for (int i = 0; i < m; ++i)
                    out[start + i] = (out[start + i] + monoScratch[(size_t) i]) * 0.5f;
            }
        }
    }
    midi.clear();
}

void VantikAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const CallbackScope scope(*this);
    const int n = buffer.getNumSamples();
    const int c = buffer.getNumChannels();
    if (!scope.live())
    {
        buffer.clear();
        return;
    }
    // Notes released while bypassed must not sound on afterwards: the next render releases everything.
    releaseAllOnResume = true;
    if (n <= 0 || c <= 0)
        return;

    const int ch = std::min(c, 2);
    const int latency = std::max(0, getLatencySamples());
    if (latency == 0 || (int) bypassLine.size() < latency * ch)
    {
        buffer.clear();
        return;
    }
    // The line is interleaved by frame; each exchange outputs the sample stored `latency` frames ago.
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < ch; ++j)
        {
            float* sample = buffer.getWritePointer(j) + i;
            std::swap(bypassLine[(size_t) (bypassWrite * ch + j)], *sample);
        }
        bypassWrite = (bypassWrite + 1) % latency;
    }
    for (int j = ch; j < c; ++j)
        buffer.clear(j, 0, n);
    juce::ignoreUnused(midi);
}

template <typename Callback>
void VantikAudioProcessor::processDoubleInChunks(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi,
                                                 Callback&& floatCallback)
{
    juce::ScopedNoDenormals noDenormals;
    const CallbackScope scope(*this);
    const int n = buffer.getNumSamples();
    const int c = buffer.getNumChannels();
    const int capacity = conversionBuffer.getNumSamples();
    if (!scope.live() || n <= 0 || c <= 0 || capacity <= 0)
    {
        buffer.clear();
        midi.clear();
        return;
    }
    const int ch = std::min(c, 2);
    for (int start = 0; start < n; start += capacity)
    {
        const int k = std::min(n - start, capacity);
        for (int j = 0; j < ch; ++j)
        {
            const double* in = buffer.getReadPointer(j, start);
            float* work = conversionBuffer.getWritePointer(j);
            for (int i = 0; i < k; ++i)
                work[i] = (float) in[i];
        }
        fillChunkMidi(midi, start, k);
        juce::AudioBuffer<float> view(conversionBuffer.getArrayOfWritePointers(), ch, k);
        floatCallback(view, chunkMidi);
        for (int j = 0; j < ch; ++j)
        {
            const float* work = conversionBuffer.getReadPointer(j);
            double* out = buffer.getWritePointer(j, start);
            for (int i = 0; i < k; ++i)
                out[i] = (double) work[i];
        }
    }
    for (int j = 2; j < c; ++j)
        buffer.clear(j, 0, n);
    midi.clear();
}

void VantikAudioProcessor::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    processDoubleInChunks(buffer, midi, [this](juce::AudioBuffer<float>& b, juce::MidiBuffer& m) {
        processBlock(b, m);
    });
}

void VantikAudioProcessor::processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    processDoubleInChunks(buffer, midi, [this](juce::AudioBuffer<float>& b, juce::MidiBuffer& m) {
        processBlockBypassed(b, m);
    });
}

void VantikAudioProcessor::fillChunkMidi(const juce::MidiBuffer& midi, int start, int length) noexcept
{
    // Only the kinds the block render reads are copied, at most kMaxEvents of them, so the buffer reserved
    // at prepare time never grows on the audio thread.
    chunkMidi.clear();
    int copied = 0;
    for (const auto metadata : midi)
    {
        const int pos = metadata.samplePosition;
        if (pos < start || pos >= start + length)
            continue;
        const auto message = metadata.getMessage();
        if (!(message.isNoteOnOrOff() || message.isPitchWheel() || message.isController()))
            continue;
        if (copied++ >= kMaxEvents)
            break;
        chunkMidi.addEvent(metadata.data, metadata.numBytes, pos - start);
    }
}

void VantikAudioProcessor::renderBlock(float* left, float* right, int numSamples, const juce::MidiBuffer& midi) noexcept
{
    renderRange(left, right, numSamples, midi, 0);
}

void VantikAudioProcessor::collectEvents(const juce::MidiBuffer& midi, int offset, int numSamples) noexcept
{
    events.clear();
    if (releaseAllOnResume && events.capacity() > 0)
    {
        vantik::EngineEvent releaseAll;
        releaseAll.type = vantik::EventType::AllNotesOff;
        events.push_back(releaseAll);
        releaseAllOnResume = false;
    }
    for (const auto metadata : midi)
    {
        const int pos = metadata.samplePosition - offset;
        if (offset > 0 && (pos < 0 || pos >= numSamples))
            continue;
        if (events.size() >= events.capacity())
            break;
        const auto message = metadata.getMessage();
        vantik::EngineEvent e;
        e.samplePos = pos;
        if (message.isNoteOn(true))
        {
            e.type = vantik::EventType::NoteOn;
            e.note = message.getNoteNumber();
            e.velocity = (int) std::lround(juce::jlimit(0.0f, 1.0f, message.getFloatVelocity()) * 127.0f);
        }
        else if (message.isNoteOff(false))
        {
            e.type = vantik::EventType::NoteOff;
            e.note = message.getNoteNumber();
        }
        else if (message.isPitchWheel())
        {
            e.type = vantik::EventType::PitchWheel;
            e.value = message.getPitchWheelValue() - 8192;
        }
        else if (message.isController())
        {
            e.type = vantik::EventType::Controller;
            e.controller = message.getControllerNumber();
            e.value = message.getControllerValue();
        }
        else
        {
            continue;
        }
        events.push_back(e);
    }
}

void VantikAudioProcessor::renderRange(float* left, float* right, int numSamples, const juce::MidiBuffer& midi,
                                       int midiOffset) noexcept
{
    collectEvents(midi, midiOffset, numSamples);
    // The counter is read before the snapshot: a whole-patch change counts only once all of it is in
    // place, so the block that starts the fade renders that patch (or a newer one), never the old sound.
    const int changes = patchChangeCount.load(std::memory_order_acquire);
    const vantik::Patch patch = snapshotWith(extras.acquire());

    const double sr = getSampleRate();
    if (sr > kLowestSampleRate)
        engineHost.setSampleRate(sr);

    if (changes != patchChangeSeen)
    {
        patchChangeSeen = changes;
        // The fade follows the rate the engine takes (absurd host rates are capped there too).
        const double fadeRate = sr > kLowestSampleRate ? vantik::validSampleRate(sr) : std::max(0.0, sr);
        fadeLength = std::max(1, (int) std::lround(fadeRate * kFadeSeconds));
        fadeRemaining = fadeLength;
    }

    engineHost.render(left, right, numSamples, patch, events.data(), (int) events.size());

    for (int i = 0; i < numSamples; ++i)
    {
        if (!std::isfinite(left[i]))
            left[i] = 0.0f;
        if (!std::isfinite(right[i]))
            right[i] = 0.0f;
    }
    for (int i = 0; i < numSamples && fadeRemaining > 0; ++i)
    {
        const float g = 1.0f - (float) fadeRemaining / (float) fadeLength;
        --fadeRemaining;
        left[i] *= g;
        right[i] *= g;
    }

    const auto& meters = engineHost.meters;
    meterValues[0].exchange(meters[0]);
    meterValues[1].exchange(meters[1]);
    for (int k = 3; k < kMeterSlots; ++k)
        meterValues[(size_t) k].exchange(meters[k]);
}
