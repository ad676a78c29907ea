#pragma once

// The synthesiser of one processor: 32 voices, the arpeggiator and sequencer, oversampling, effects,
// equaliser and output stage. Prepared and released on the message thread while processing is
// stopped, reset when the host stops processing, rendered only on the audio thread.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/common/AlignedArray.h"
#include "engine/host/EngineEvent.h"
#include "engine/output/FxState.h"
#include "engine/voices/HeldNote.h"
#include "engine/host/MeterBlock.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/modulation/ModSlot.h"
#include "engine/output/Oversampler.h"
#include "engine/oscillators/PitchFactorMemo.h"
#include "engine/oscillators/RenderList.h"
#include "engine/voices/Voice.h"
#include "engine/voices/VoiceRenderControls.h"
#include "patch/Patch.h"

namespace vantik {

struct Engine {
    static constexpr double kDefaultSampleRate = 48000.0;
    static constexpr double kMinSampleRate = 1000.0;    // rates at or below this are not taken
    static constexpr double kMaxSampleRate = 768000.0;  // higher rates are taken as this
    static constexpr int kMinBlock = 16;
    static constexpr int kMaxBlock = 8192;
    static constexpr int kMaxFactor = 4;  // largest oversampling factor
    static constexpr int kMaxHeldNotes = 128;
    static constexpr int kMaxSoundingNotes = 128;

    // ---- Sizes and lifecycle ------------------------------------------------------------------
    double sampleRate = kDefaultSampleRate;  // host rate, Hz
    int maxBlock = 512;                      // longest span one segment render covers, 16..8192
    bool prepared = false;                   // render produces silence while false

    // ---- Voices and their render lists --------------------------------------------------------
    AlignedArray<Voice, 32> voices;  // empty until the first prepare, then kVoiceCount
    RenderEntry renderLists[kVoiceCount][kRenderListCapacity];
    int renderListCount[kVoiceCount] = {};
    RenderListKey renderListKey[kVoiceCount];
    // In a chunk of the list only, each voice's first stacked oscillators rendered ahead, one run
    // of contributions per oscillator.
    static constexpr int kStackedRuns = 8;
    float stackedRunL[kVoiceCount][kStackedRuns][kRenderMaxSpan];
    float stackedRunR[kVoiceCount][kStackedRuns][kRenderMaxSpan];
    // In a chunk rendered ahead, each voice's modulation sources and oscillator sums per sample, and
    // the sample its envelope 1 dies away at (kRenderMaxSpan for none).
    float aheadSources[kVoiceCount][kRenderMaxSpan][kModSourceCount];
    float aheadL[kVoiceCount][kRenderMaxSpan];
    float aheadR[kVoiceCount][kRenderMaxSpan];
    int aheadEnd[kVoiceCount] = {};
    // The voices run ahead one after another: sample k's sines, for the later voices in step.
    SlotSineMemo aheadSines[kRenderMaxSpan];
    PitchFactorMemo aheadPitchFactors;  // shared by every voice and oscillator run ahead
    SlotSineMemo slotSines;             // shared by the voices whose sources are ticked sample by sample
    std::uint32_t renderCounter = 1;    // voice-render calls; never 0
    VoiceRenderStats renderStats;       // list builds and chunks since construction
    VoiceRenderOptions renderOptions;   // chunked and fast-filter rendering, on by default

    // ---- Notes and controllers ----------------------------------------------------------------
    std::vector<HeldNote> heldNotes;  // arpeggiator keys, reserved for kMaxHeldNotes
    std::uint32_t voiceCounter = 1;   // voice starts; stamps voices and scales seeds
    int pitchWheel = 0;               // -8192..8191
    float modWheel = 0.0f;            // 0..1
    bool sustainPedal = false;

    // ---- Smoothed controls, advanced per sample by the voice render ----------------------------
    float bendSmoothed = 0.0f;  // semitones
    float modWheelSmoothed = 0.0f;
    float cutoffSmoothed = 14000.0f;  // Hz
    float resonanceSmoothed = 0.1f;
    float driveSmoothed = 0.0f;
    float masterGainSmoothed = 0.5f;  // linear gain, advanced by the output stage
    float detuneSmoothed = 8.0f;      // cents
    float cutoff2Smoothed = 200.0f;   // Hz
    float resonance2Smoothed = 0.0f;

    // ---- Output chain -------------------------------------------------------------------------
    FxState fx;
    Oversampler decimators[2];   // left, right
    int lastFactor = -1;         // oversampling factor of the last voice render, -1 none
    std::vector<float> mixLeft;  // voice render output at the oversampled rate
    std::vector<float> mixRight;

    // ---- Arpeggiator ---------------------------------------------------------------------------
    double arpTimer = 1.0;               // host-rate samples until the next tick
    int arpGateOpen = 0;                 // 1 while the current step's notes sound
    int arpStep = 0;                     // step counter, 0..4095
    std::vector<int> arpSounding;        // notes started by the arpeggiator, not yet released
    std::uint64_t arpRandom = 0xC0FFEE;  // random mode's generator
    int arpLastMode = 0;                 // "arp.mode" of the previous block

    // ---- Per-oscillator smoothing (voice render) ------------------------------------------------
    float oscLevelSmoothed[kOscCount] = {};  // per sample (SettingSmoothing)
    float oscPitchSmoothed[kOscCount] = {};  // once per call
    bool oscSmoothingReady = false;
    float oscPanSmoothed[kOscCount] = {};   // per sample, like the levels
    float macroSmoothed[kMacroCount] = {};  // per sample, like the levels

    // ---- Kept beside the record above ---------------------------------------------------------
    // False after construction and reset: the first segment then starts every smoothed control
    // (master gain included) at its target even when a note starts on its first sample.
    bool smoothingStarted = false;
    // Per voice: started from a key (not by the arpeggiator), so its note-off releases it even
    // when the arpeggiator was switched on meanwhile.
    bool voiceFromKey[kVoiceCount] = {};

    // Sizes every buffer for the rate and maximum block and returns the engine to rest.
    void prepare(double sampleRate, int maxBlock);
    // Returns a prepared engine to rest without changing its sizes.
    void reset() noexcept;
    // Clears what still holds the sound rendered so far, while the voices play on: see
    // EngineHost::clearHeldSound.
    void clearHeldSound() noexcept;
    // Bytes the engine holds: the record itself and everything prepare allocated.
    std::size_t memoryBytes() const noexcept;

    // ---- Events, notes and voices (audio thread) ------------------------------------------------
    void handleEvent(const EngineEvent& event, const Patch& patch) noexcept;
    void arpTick(const Patch& patch) noexcept;
    void arpNextNote(const Patch& patch) noexcept;
    int findVoice(int limit) const noexcept;
    void startVoice(int voice, int note, int velocity, bool legato, const Patch& patch, bool steal) noexcept;
    // A key struck again while its voice still sounds: the same voice starts the note again in place.
    void restrikeVoice(int voice, int velocity) noexcept;
    // Every envelope of the voice that is not idle enters its release.
    void releaseVoice(int voice) noexcept;
    // Releases every active voice playing one of the arpeggiator's sounding notes, then empties the list.
    void releaseSoundingNotes() noexcept;
    // Releases every active voice and empties the held and sounding lists.
    void releaseEverything() noexcept;
    // A key went up (or a note-on with velocity 0 came): the held list and the voices it sounds.
    void noteOff(int note, bool arpOn) noexcept;
    // Controllers 1, 64, 120 and 123; every other number is ignored.
    void controller(int number, int value) noexcept;
    // One arpeggiator note: a voice by the voice finder's rule, started and listed as sounding.
    void playArpNote(int note, int velocity, const Patch& patch, int limit) noexcept;
    // Taking this voice for a new note cuts a sound that must be faded out.
    bool stealsAudibly(int voice) const noexcept;

    // ---- Rendering (audio thread) -----------------------------------------------------------
    // One span of at most maxBlock host samples: voices, decimation, effects, equaliser, output stage.
    void renderSegment(const Patch& patch, float* left, float* right, int n, MeterBlock& meters) noexcept;
    // The host-rate part of a segment on what left / right hold: the effect slots, equaliser, DC
    // blocker, master gain, non-finite guard, soft limiter and the output meters.
    void runOutputChain(const Patch& patch, float* left, float* right, int n, MeterBlock& meters) noexcept;
    // Every smoothed control jumps to the patch's value (the modulation wheel excepted).
    void snapSmoothedControls(const Patch& patch) noexcept;
    // The voices at the oversampled rate into mixL / mixR (count samples).
    void renderVoices(const Patch& patch, float* mixL, float* mixR, int count, double oversampledRate, double baseRate,
                      MeterBlock& meters) noexcept;
    // Fills voice `voice`'s render list, count and key.
    void buildRenderList(int voice, const Patch& patch, float voiceFrequency, double oversampledRate, double bandLimit,
                         const bool listFlags[kOscCount], int unisonCount,
                         const double pitchRatios[kOscCount]) noexcept;
};

// The rate prepare takes: 48000 for one of 1000 Hz or less (or not a number), at most kMaxSampleRate.
double validSampleRate(double sampleRate) noexcept;

// Oversampling factor for a "quality" setting: 1 at 0 or less, 2 at 1, 4 at 2 or more.
inline int oversamplingFactor(int quality) noexcept { return quality <= 0 ? 1 : quality == 1 ? 2 : 4; }

}  // namespace vantik
