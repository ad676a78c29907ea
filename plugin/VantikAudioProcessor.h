#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/host/EngineEvent.h"
#include "engine/host/EngineHost.h"
#include "patch/Patch.h"
#include "plugin/BypassCrossfade.h"
#include "plugin/ExactParameterValues.h"
#include "plugin/ExtrasExchange.h"
#include "plugin/HeldBackEvents.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// The object the host talks to: one per plug-in instance. It owns the parameter tree, the engine host, the
// extras hand-over, the undo history and the atomics the editor reads.
class VantikAudioProcessor : public juce::AudioProcessor {
public:
    static constexpr int kMaxEvents = 4096;
    static constexpr int kMaxBlock = 8192;
    static constexpr int kMeterSlots = 51;
    static constexpr int kMaxUndo = 32;
    static constexpr double kMinimumTailSeconds = 8.0;

    VantikAudioProcessor();
    ~VantikAudioProcessor() override;

    // ---- Framework overrides ----
    const juce::String getName() const override { return "VANTIK 2"; }
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void reset() override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }

    // How long the current patch can sound after its last note, never less than kMinimumTailSeconds. Any thread.
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int program) override;
    const juce::String getProgramName(int program) override;
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // ---- Parameters and the per-block patch ----
    void cacheParameterPointers();
    // The current sound as one record, with the latest published extras. Any thread but the audio thread,
    // which takes its block's patch with snapshotInto (..., extras.acquire ()).
    vantik::Patch snapshotPatch() const;
    // The parameters' current values merged with the given extras. Allocates nothing.
    vantik::Patch snapshotWith(const vantik::PatchExtras& record) const noexcept;
    void snapshotInto(vantik::Patch& patch, const vantik::PatchExtras& record) const noexcept;
    juce::RangedAudioParameter* getParameterById(const juce::String& identifier);

    // ---- Whole-patch changes, extras and editor state (message thread) ----
    // Brackets a whole-patch change for the audio thread: counted as begun before anything of it is written and
    // as complete when the scope ends, also when a write throws, so the output can never stay silent for good.
    class WholePatchChange {
    public:
        explicit WholePatchChange(VantikAudioProcessor& processor);
        ~WholePatchChange();
        WholePatchChange(const WholePatchChange&) = delete;
        WholePatchChange& operator=(const WholePatchChange&) = delete;

    private:
        VantikAudioProcessor& processor;
    };
    // The three-band gains of a patch entering as a whole: folded into the graphic bands (a program, Init, a
    // randomised sound) or kept as they are (a state this version saved, an undo), which sounds as it did
    // before, the three-band gains changing nothing while they play.
    enum class ThreeBandGains { Fold, Keep };
    void applyPatch(const vantik::Patch& patch, ThreeBandGains threeBand = ThreeBandGains::Fold);
    void loadFactoryPreset(int index);
    // A program chosen in the editor: set as the host's program parameter sets it, then reported to the host,
    // whose program parameter then follows. Message thread.
    void chooseProgram(int program);
    void mutateWithUndo(int scope, float amount);
    bool undoPatch();
    void publishExtras(const vantik::PatchExtras& record);
    vantik::PatchExtras readExtras() const;
    void setEditorSize(int width, int height);

    // ---- Audio thread ----
    void renderBlock(float* left, float* right, int numSamples, const juce::MidiBuffer& midi) noexcept;
    // The block render for the MIDI of [midiOffset, midiOffset + numSamples) of the host block; without
    // startNotes, note-ons that would start a note are left out (note-offs, the pedal and controllers still act).
    void renderRange(float* left, float* right, int numSamples, const juce::MidiBuffer& midi, int midiOffset,
                     bool startNotes = true) noexcept;

    // ---- Shared with the editor (atomics) ----
    float meterValue(int slot) const noexcept { return meterValues[(size_t) slot].load(std::memory_order_relaxed); }
    int patchChanges() const noexcept { return patchChangeCount.load(std::memory_order_acquire); }
    // Audio thread: the whole patch the engine rendered the last block with.
    const vantik::Patch& blockPatch() const noexcept { return blockPatches[heldPatch]; }

    juce::AudioProcessorValueTreeState parameterTree;
    vantik::EngineHost engineHost;
    std::vector<juce::RangedAudioParameter*> parameterPointers;
    std::vector<std::atomic<float>*> rawValuePointers;
    ExactParameterValues exactValues;
    ExtrasExchange<vantik::PatchExtras> extras;
    // The effect slots whose mix the published extras' routes modulate (bit s for slot s), for the tail.
    std::atomic<unsigned> routedFxMixes{0};
    std::vector<vantik::Patch> undoHistory;
    // Serialises whole-patch changes, the undo history and state save and restore: on Linux a host may call the
    // state and program functions from a thread other than the message thread. Never taken on the audio thread.
    std::recursive_mutex wholePatchMutex;
    std::uint32_t randomState = 0;
    int currentProgram = 0;
    std::atomic<int> selectedOsc{0};
    std::atomic<float> meterValues[kMeterSlots];
    std::vector<vantik::EngineEvent> events;
    std::vector<float> monoScratch;
    juce::AudioBuffer<float> conversionBuffer;
    BypassCrossfade bypass;
    // Whole-patch changes begun and completed; one is under way while the two differ.
    std::atomic<int> patchChangesBegun{0};
    std::atomic<int> patchChangeCount{0};
    int patchChangeSeen = 0;
    // Fade-in of a new patch: silent samples before it starts, samples still to apply and its length.
    int fadeInDelay = 0;
    int fadeRemaining = 0;
    int fadeLength = 1;
    // Fade-out of the sound playing when a change begins: samples still to apply, its length and the gain it
    // started from. Once it has run out the output stays silent until the new patch fades in.
    int fadeOutRemaining = 0;
    int fadeOutLength = 1;
    float fadeOutFrom = 1.0f;
    bool silentUntilChange = false;
    // Nothing has sounded since the engine was last at rest (prepared, reset or brought to rest after a bypass):
    // no note started and every sample rendered was 0. A bypass engaged then has nothing to fade out.
    bool instrumentAtRest = true;
    // Events of the stretch in which the old patch ends, for the new patch's first sample.
    HeldBackEvents heldBack;
    // The last whole patch and a slot for the next snapshot, which replaces it only when no change began
    // while it was taken.
    vantik::Patch blockPatches[2];
    int heldPatch = 0;
    std::atomic<int> editorWidth{0};
    std::atomic<int> editorHeight{0};
    std::atomic<bool> alive{true};
    std::atomic<int> callbacksInFlight{0};
    // The MIDI of one chunk of a double-precision block, reserved at prepare time.
    juce::MidiBuffer chunkMidi;

private:
    class CallbackScope;
    template <typename Callback>
    void processDoubleInChunks(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi, Callback&& floatCallback);
    void fillChunkMidi(const juce::MidiBuffer& midi, int start, int length) noexcept;
    void collectEvents(const juce::MidiBuffer& midi, int offset, int numSamples, bool startNotes) noexcept;
    void updateAtRest(const HeldBackEvents::Events& rendered, const float* left, const float* right,
                      int count) noexcept;
    void renderPart(float* left, float* right, int count, int offset, size_t& nextEvent, bool oldPatchEnding) noexcept;
    HeldBackEvents::Events partEvents(const vantik::EngineEvent* first, int count, bool oldPatchEnding) noexcept;
    void followWholePatchChanges(int fadeSamples) noexcept;
    void startChangedPatch(int fadeSamples) noexcept;
    bool takeWholeSnapshot(int changesBegun) noexcept;
    void beginFadeOut(int fadeSamples) noexcept;
    void applyPatchChangeGain(float* left, float* right, int numSamples) noexcept;
    int fadeSamplesAtCurrentRate() const noexcept;
    int leaveBypass(const juce::AudioBuffer<float>& buffer) noexcept;
    void restAfterBypass() noexcept;
    void renderUnderBypass(int count, bool mono, const juce::MidiBuffer& midi) noexcept;
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void writeMarkerFile();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VantikAudioProcessor)
};
