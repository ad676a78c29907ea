#include "plugin/VantikAudioProcessor.h"

#include "engine/host/Engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>

// The four audio callbacks and the block render behind them. Nothing here allocates, locks or waits.

namespace {
constexpr double kFadeSeconds = 0.005;
constexpr double kLowestSampleRate = 1000.0;
}  // namespace

// Counts a callback in for the destructor's wait; a callback that finds the processor dying does nothing.
class VantikAudioProcessor::CallbackScope {
public:
    explicit CallbackScope(VantikAudioProcessor& p) : processor(p)
    {
        if (!processor.alive.load())
            return;
        processor.callbacksInFlight.fetch_add(1);
        if (!processor.alive.load()) {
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
    const int n = buffer.getNumSamples();
    const int c = buffer.getNumChannels();
    const bool rendering = scope.live() && n > 0 && c > 0;
    const int heardInput = rendering ? leaveBypass(buffer) : 0;
    buffer.clear();
    if (rendering) {
        if (c >= 2) {
            renderBlock(buffer.getWritePointer(0), buffer.getWritePointer(1), n, midi);
        } else if (!monoScratch.empty()) {
            // A one-channel output carries the mean of the rendered left and right, chunk by chunk.
            float* out = buffer.getWritePointer(0);
            const int chunk = (int) monoScratch.size();
            for (int start = 0; start < n; start += chunk) {
                const int m = std::min(chunk, n - start);
                std::fill(monoScratch.begin(), monoScratch.begin() + m, 0.0f);
                renderRange(out + start, monoScratch.data(), m, midi, start);
                for (int i = 0; i < m; ++i)
                    out[start + i] = (out[start + i] + monoScratch[(size_t) i]) * 0.5f;
            }
        }
        bypass.mixPlayedBlock(buffer.getArrayOfWritePointers(), std::min(c, 2), n, heardInput);
    }
    midi.clear();
}

// Bypassed: the input comes through delayed by the reported latency (silence without an input bus). As the
// bypass engages the instrument fades out, rendered on with the block's MIDI until it is silent; no note starts
// under the fade, and an instrument with nothing sounding renders nothing at all.
void VantikAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const CallbackScope scope(*this);
    const int n = buffer.getNumSamples();
    const int c = buffer.getNumChannels();
    if (!scope.live()) {
        buffer.clear();
        return;
    }
    if (n <= 0 || c <= 0)
        return;

    const int ch = std::min(c, 2);
    const int instrumentSamples = bypass.enterBypassedBlock(n, fadeSamplesAtCurrentRate(), instrumentAtRest);
    if (instrumentSamples > 0)
        renderUnderBypass(instrumentSamples, ch == 1, midi);
    bypass.delay(buffer.getArrayOfWritePointers(), ch, n, getTotalNumInputChannels());
    bypass.mixBypassedBlock(buffer.getArrayOfWritePointers(), ch, n, instrumentSamples);
    for (int j = ch; j < c; ++j)
        buffer.clear(j, 0, n);
}

// A played block after bypassed ones: an instrument that the bypass silenced starts again from rest, and the
// delayed input fades out over the first samples. Returns how many samples carry it.
int VantikAudioProcessor::leaveBypass(const juce::AudioBuffer<float>& buffer) noexcept
{
    if (bypass.enterPlayedBlock(fadeSamplesAtCurrentRate()))
        restAfterBypass();
    const int heard = bypass.inputStillHeard(buffer.getNumSamples());
    if (heard > 0)
        bypass.captureDelayedInput(buffer.getArrayOfReadPointers(), std::min(buffer.getNumChannels(), 2), heard,
                                   getTotalNumInputChannels());
    return heard;
}

// Back from a bypass that silenced the instrument, the engine starts from rest: nothing that sounded before the
// bypass comes back, and notes play as on a fresh instance, on the whole patch of now. A whole-patch change made
// during the bypass needs no fade, there being no sound to fade from; one still being written keeps the output
// silent until it is complete and then fades in as usual.
void VantikAudioProcessor::restAfterBypass() noexcept
{
    engineHost.reset();
    instrumentAtRest = true;
    heldBack.clear();  // events held for a change the bypass cut short belong to the sound before it
    fadeInDelay = 0;
    fadeRemaining = 0;
    fadeOutRemaining = 0;
    silentUntilChange = false;
    const int completed = patchChangeCount.load(std::memory_order_acquire);
    const int begun = patchChangesBegun.load(std::memory_order_acquire);
    if (begun == completed && takeWholeSnapshot(begun)) {
        patchChangeSeen = completed;
        engineHost.snapControls(blockPatch());
    } else {
        silentUntilChange = true;
    }
}

// The first `count` samples of a bypassed block on the instrument, into the bypass's scratch. What sounds fades
// out, notes ending and controllers acting as usual; notes played now (or held back for a patch change) do not
// start, being neither heard in full nor meant to sound once the bypass has engaged.
void VantikAudioProcessor::renderUnderBypass(int count, bool mono, const juce::MidiBuffer& midi) noexcept
{
    float* const* out = bypass.instrumentScratch();
    std::fill(out[0], out[0] + count, 0.0f);
    std::fill(out[1], out[1] + count, 0.0f);
    heldBack.dropNoteStarts();
    renderRange(out[0], out[1], count, midi, 0, false);
    if (mono)
        for (int i = 0; i < count; ++i)
            out[0][i] = (out[0][i] + out[1][i]) * 0.5f;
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
    if (!scope.live() || n <= 0 || c <= 0 || capacity <= 0) {
        buffer.clear();
        midi.clear();
        return;
    }
    const int ch = std::min(c, 2);
    for (int start = 0; start < n; start += capacity) {
        const int k = std::min(n - start, capacity);
        for (int j = 0; j < ch; ++j) {
            const double* in = buffer.getReadPointer(j, start);
            float* work = conversionBuffer.getWritePointer(j);
            for (int i = 0; i < k; ++i)
                work[i] = (float) in[i];
        }
        fillChunkMidi(midi, start, k);
        juce::AudioBuffer<float> view(conversionBuffer.getArrayOfWritePointers(), ch, k);
        floatCallback(view, chunkMidi);
        for (int j = 0; j < ch; ++j) {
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
    processDoubleInChunks(buffer, midi,
                          [this](juce::AudioBuffer<float>& b, juce::MidiBuffer& m) { processBlock(b, m); });
}

void VantikAudioProcessor::processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    processDoubleInChunks(buffer, midi,
                          [this](juce::AudioBuffer<float>& b, juce::MidiBuffer& m) { processBlockBypassed(b, m); });
}

void VantikAudioProcessor::fillChunkMidi(const juce::MidiBuffer& midi, int start, int length) noexcept
{
    // Only the kinds the block render reads are copied, at most kMaxEvents of them, so the buffer reserved
    // at prepare time never grows on the audio thread.
    chunkMidi.clear();
    int copied = 0;
    for (const auto metadata : midi) {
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

void VantikAudioProcessor::collectEvents(const juce::MidiBuffer& midi, int offset, int numSamples,
                                         bool startNotes) noexcept
{
    events.clear();
    for (const auto metadata : midi) {
        const int pos = metadata.samplePosition - offset;
        if (offset > 0 && (pos < 0 || pos >= numSamples))
            continue;
        if (events.size() >= events.capacity())
            break;
        const auto message = metadata.getMessage();
        vantik::EngineEvent e;
        e.samplePos = pos;
        if (message.isNoteOn(true)) {
            e.type = vantik::EventType::NoteOn;
            e.note = message.getNoteNumber();
            e.velocity = (int) std::lround(juce::jlimit(0.0f, 1.0f, message.getFloatVelocity()) * 127.0f);
        } else if (message.isNoteOff(false)) {
            e.type = vantik::EventType::NoteOff;
            e.note = message.getNoteNumber();
        } else if (message.isPitchWheel()) {
            e.type = vantik::EventType::PitchWheel;
            e.value = message.getPitchWheelValue() - 8192;
        } else if (message.isController()) {
            e.type = vantik::EventType::Controller;
            e.controller = message.getControllerNumber();
            e.value = message.getControllerValue();
        } else {
            continue;
        }
        if (!startNotes && HeldBackEvents::startsNote(e))
            continue;
        events.push_back(e);
    }
}

void VantikAudioProcessor::renderRange(float* left, float* right, int numSamples, const juce::MidiBuffer& midi,
                                       int midiOffset, bool startNotes) noexcept
{
    collectEvents(midi, midiOffset, numSamples, startNotes);

    const double sr = getSampleRate();
    if (sr > kLowestSampleRate)
        engineHost.setSampleRate(sr);
    const int fadeSamples = fadeSamplesAtCurrentRate();
    followWholePatchChanges(fadeSamples);

    // A fade-out that ends inside the block ends a part of it: the rest renders on the new patch, which fades
    // in right away if its change is complete, so the gap between the two sounds never depends on the block.
    size_t nextEvent = 0;
    for (int done = 0; done < numSamples;) {
        if (silentUntilChange)
            startChangedPatch(fadeSamples);
        const bool oldPatchEnding = fadeOutRemaining > 0 || silentUntilChange;
        const int part = fadeOutRemaining > 0 ? std::min(fadeOutRemaining, numSamples - done) : numSamples - done;
        renderPart(left + done, right + done, part, done, nextEvent, oldPatchEnding);
        done += part;
    }

    const auto& meters = engineHost.meters;
    meterValues[0].exchange(meters[0]);
    meterValues[1].exchange(meters[1]);
    for (int k = 3; k < kMeterSlots; ++k)
        meterValues[(size_t) k].exchange(meters[k]);
}

// The fades follow the rate the engine takes (absurd host rates are capped there too).
int VantikAudioProcessor::fadeSamplesAtCurrentRate() const noexcept
{
    const double sr = getSampleRate();
    const double fadeRate = sr > kLowestSampleRate ? vantik::validSampleRate(sr) : std::max(0.0, sr);
    return std::max(1, (int) std::lround(fadeRate * kFadeSeconds));
}

// Samples [offset, offset + count) of the block on the patch held now, with the events that fall in them. While
// the old patch ends, its events wait for the new patch (see partEvents).
void VantikAudioProcessor::renderPart(float* left, float* right, int count, int offset, size_t& nextEvent,
                                      bool oldPatchEnding) noexcept
{
    const size_t first = nextEvent;
    size_t last = first;
    for (; last < events.size() && events[last].samplePos < offset + count; ++last)
        events[last].samplePos -= offset;
    const auto toRender = partEvents(events.data() + first, (int) (last - first), oldPatchEnding);
    engineHost.render(left, right, count, blockPatch(), toRender.first, toRender.count);
    for (size_t k = first; k < last; ++k)
        events[k].samplePos += offset;
    nextEvent = last;
    if (instrumentAtRest)
        updateAtRest(toRender, left, right, count);

    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(left[i]))
            left[i] = 0.0f;
        if (!std::isfinite(right[i]))
            right[i] = 0.0f;
    }
    applyPatchChangeGain(left, right, count);
}

void VantikAudioProcessor::updateAtRest(const HeldBackEvents::Events& rendered, const float* left, const float* right,
                                        int count) noexcept
{
    for (int k = 0; k < rendered.count && instrumentAtRest; ++k)
        instrumentAtRest = !HeldBackEvents::startsNote(rendered.first[k]);
    for (int i = 0; i < count && instrumentAtRest; ++i)
        instrumentAtRest = left[i] == 0.0f && right[i] == 0.0f;
}

// A note played while the old patch fades out, or while the output waits for the change, would start on the old
// patch and sound it under the fade-out and the fade-in. So the events of that stretch are held back, in order,
// and take effect on the first sample of the new patch: heard, behind the decimators, from the start of the
// fade-in. Should they outgrow the room, they all take effect at once on the old patch, still in order.
HeldBackEvents::Events VantikAudioProcessor::partEvents(const vantik::EngineEvent* first, int count,
                                                        bool oldPatchEnding) noexcept
{
    if (oldPatchEnding && heldBack.hold(first, count))
        return {nullptr, 0};
    return heldBack.releaseBefore(first, count);
}

// A whole-patch change writes hundreds of values one by one, so no snapshot is taken while one is under way:
// the sound playing fades out on the last whole patch, the output stays silent until the change is complete,
// and the complete new patch fades in. A change that only completed since the last block is faded out the
// same way, since the last block still played the old sound.
void VantikAudioProcessor::followWholePatchChanges(int fadeSamples) noexcept
{
    if (silentUntilChange || fadeOutRemaining > 0)
        return;  // waiting for the change, or a fade-out running to its end on the patch it started on
    const int completed = patchChangeCount.load(std::memory_order_acquire);
    const int begun = patchChangesBegun.load(std::memory_order_acquire);
    if (begun != completed || completed != patchChangeSeen || !takeWholeSnapshot(begun))
        beginFadeOut(fadeSamples);
}

// Once the output is silent: takes the new patch if its change is complete. The decimators still hold the
// last samples rendered on the old patch, so the fade-in waits until they have come out; the smoothed
// controls start at the new patch's values, since nothing of the old sound is left to glide from.
void VantikAudioProcessor::startChangedPatch(int fadeSamples) noexcept
{
    const int completed = patchChangeCount.load(std::memory_order_acquire);
    const int begun = patchChangesBegun.load(std::memory_order_acquire);
    if (begun != completed || !takeWholeSnapshot(begun))
        return;
    patchChangeSeen = completed;
    silentUntilChange = false;
    // Nothing the old sound charged rings on into the new one: held notes go on from silence, as a note starts.
    engineHost.clearHeldSound();
    engineHost.snapControls(blockPatch());
    fadeInDelay = engineHost.measuredLatencyFor(blockPatch());
    fadeLength = fadeSamples;
    fadeRemaining = fadeLength;
}

// Takes the current parameters and extras into the spare slot; they become the block's patch only if no
// whole-patch change began meanwhile (the writer counts the change before its first value).
bool VantikAudioProcessor::takeWholeSnapshot(int changesBegun) noexcept
{
    vantik::Patch& candidate = blockPatches[1 - heldPatch];
    snapshotInto(candidate, extras.acquire());
    std::atomic_thread_fence(std::memory_order_acquire);
    if (patchChangesBegun.load(std::memory_order_relaxed) != changesBegun)
        return false;
    heldPatch = 1 - heldPatch;
    return true;
}

// Fades out from the gain reached, at the slope of a whole fade: from full gain over fadeSamples samples.
void VantikAudioProcessor::beginFadeOut(int fadeSamples) noexcept
{
    const float from = fadeInDelay > 0     ? 0.0f
                       : fadeRemaining > 0 ? 1.0f - (float) fadeRemaining / (float) fadeLength
                                           : 1.0f;
    fadeInDelay = 0;
    fadeRemaining = 0;
    fadeOutFrom = from;
    fadeOutLength = (int) std::lround(from * (float) fadeSamples);
    fadeOutRemaining = fadeOutLength;
    silentUntilChange = fadeOutLength == 0;
}

void VantikAudioProcessor::applyPatchChangeGain(float* left, float* right, int numSamples) noexcept
{
    int i = 0;
    for (; i < numSamples && fadeOutRemaining > 0; ++i) {
        --fadeOutRemaining;
        const float g = fadeOutFrom * (float) fadeOutRemaining / (float) fadeOutLength;
        left[i] *= g;
        right[i] *= g;
        silentUntilChange = fadeOutRemaining == 0;
    }
    if (silentUntilChange) {
        std::fill(left + i, left + numSamples, 0.0f);
        std::fill(right + i, right + numSamples, 0.0f);
        return;
    }
    // Silent while the decimators give out what they held of the old patch, then the fade-in: gains 0, 1/N ...
    // (N - 1)/N over N samples, possibly across blocks.
    for (; i < numSamples && fadeInDelay > 0; ++i) {
        --fadeInDelay;
        left[i] = 0.0f;
        right[i] = 0.0f;
    }
    for (; i < numSamples && fadeRemaining > 0; ++i) {
        const float g = 1.0f - (float) fadeRemaining / (float) fadeLength;
        --fadeRemaining;
        left[i] *= g;
        right[i] *= g;
    }
}
