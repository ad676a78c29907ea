#pragma once

// What one call of the voice render works out before its first sample: which road each
// oscillator takes, the per-oscillator pitch ratios and pan gains, the smoothing, glide, fade and
// envelope coefficients, and whether chunks and the fast filter path are possible.

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/common/Exp2Memo.h"
#include "engine/filters/FilterResponse.h"
#include "engine/oscillators/OscState.h"
#include "engine/modulation/ModSources.h"
#include "patch/Patch.h"

namespace vantik {

// How an oscillator reaches the voice sum in one call.
enum class OscRoad : std::uint8_t {
    Off,      // not audible: disabled, muted, or not soloed while another one is
    List,     // plain wavetable or analog: rendered from the voice's render list
    Simple,   // plain noise or FM: ticked directly
    Stacked,  // plain noise or FM with unison on: ticked per copy, rendered ahead like Simple
    General,  // modulated, synced or distorted, or unison with a modulated detune: the general road
};

// Settings at or below this count as off (sync, phase distortion, drive, envelope amount).
constexpr float kOffThreshold = 0.001f;

// Control smoothing time constants.
constexpr double kBendSmoothingSeconds = 0.004;      // pitch bend and mod wheel
constexpr double kControlSmoothingSeconds = 0.0035;  // filter controls and unison detune
constexpr double kOscSmoothingSeconds = 0.004;       // oscillator level and pitch, per call
constexpr double kMinGlideSeconds = 0.0004;
constexpr float kGlideOffSeconds = 0.0001f;  // glide at or below this is instant
constexpr double kStealFadeSeconds = 0.0012;
constexpr double kKeyTrackCentreNote = 60.0;  // filter key tracking pivots here
constexpr double kBandLimitRatio = 0.4;       // of the host rate, for the mip choice

struct VoiceRenderSetup {
    double sampleRate = 48000.0;  // oversampled rate, Hz
    double bandLimit = 19200.0;   // Hz
    bool hires = false;
    float tuneCents = 0.0f;  // "tune", 0 when not finite

    int unisonVoices = 1;  // "unison.voices" rounded
    int unisonCount = 1;   // clamped to 1..8
    int copies = 1;        // unison copies each oscillator actually gets

    float bendCoeff = 1.0f;  // per-sample one-pole coefficients
    float controlCoeff = 1.0f;
    double glideCoeff = 1.0;  // 1: no glide
    float fadeMul = 0.0f;     // steal fade decay per sample
    float bendTarget = 0.0f;  // semitones

    ModSetup mod;
    // The rows the voice render reads every sample, their active cells picked out once.
    ActiveCells cutoffCells;  // filterCutoffMod
    ActiveCells resCells;     // filterResModulated
    ActiveCells detuneCells;  // unisonDetuneMod
    FilterChoice filter1;
    FilterChoice filter2;

    OscRoad road[kOscCount] = {};
    bool routed[kOscCount] = {};  // some cell of the oscillator's own rows is set
    bool listFlags[kOscCount] = {};
    bool anyList = false;
    int listOsc[kOscCount] = {};  // list-rendered oscillators in index order
    int listCount = 0;
    int tickedOsc[kOscCount] = {};  // simple, stacked and general oscillators in index order
    int tickedCount = 0;
    int audibleOsc[kOscCount] = {};  // every oscillator that is not off, in index order
    int audibleCount = 0;
    double pitchRatio[kOscCount] = {};
    float panL[kOscCount] = {};
    float panR[kOscCount] = {};
    // The ticked oscillators whose pan no cell modulates: their pan is fixed for the call.
    bool fixedPan[kOscCount] = {};
    // Pan gains of each unison copy (unisonCopyPan) of the fixedPan oscillators. Only those
    // entries are filled.
    double copyGainL[kOscCount][kUnisonCopies];
    double copyGainR[kOscCount][kUnisonCopies];

    // The copies' detune ratios (unisonCopyRatio) for the detune last asked for: within a call the
    // detune mostly stands still, and the same detune gives the same ratios.
    struct CopyRatios {
        float detune = std::numeric_limits<float>::quiet_NaN();  // never equal: nothing kept yet
        double ratio[kUnisonCopies] = {};
    };
    mutable CopyRatios copyRatios;
    // The same for each sample of a run ahead (by its index in the run), so the voices and
    // oscillators of a chunk whose detune moves share each sample's ratios.
    static constexpr int kRunSamples = 32;
    mutable CopyRatios runCopyRatios[kRunSamples];

    bool chunksPossible = false;  // something audible and nothing on the general road
    // A list beside oscillators on the general road: chunks render the list alone, and the ticked
    // oscillators follow sample by sample.
    bool listChunksPossible = false;
    bool fastPossible = false;  // an unmodulated state-variable low-pass alone
};

// The voice frequency fv in Hz for a smoothed bend and a glided pitch (semitones).
inline float voiceFrequency(float bend, double pitch, float tuneCents)
{
    const double semitones = static_cast<double>(bend) + pitch - 69.0;
    return static_cast<float>(440.0 * std::exp2(semitones / 12.0 + static_cast<double>(tuneCents) / 1200.0));
}

// voiceFrequency through a voice's memo of its last exponent: the same bits.
inline float voiceFrequency(float bend, double pitch, float tuneCents, Exp2Memo& memo)
{
    const double semitones = static_cast<double>(bend) + pitch - 69.0;
    return static_cast<float>(440.0 * memo(semitones / 12.0 + static_cast<double>(tuneCents) / 1200.0));
}

// Rounded unison voices (halves away from zero) for the patch; may be below 1 or above 8.
int unisonVoiceSetting(const Patch& patch);

// The road of every oscillator for a patch.
void classifyOscillators(const Patch& patch, OscRoad (&road)[kOscCount], bool (&routed)[kOscCount]);

// Steal fade decay per sample at a rate: the held output shrinks by this each sample.
float stealFadeFactor(double sampleRate);

// The pan gains of every oscillator (panL, panR) and of the copies of the fixedPan ones, for the
// patch's pans; makeVoiceRenderSetup sets them, and the render again while the pans move.
void setOscPanGains(VoiceRenderSetup& s, const Patch& patch);

// Everything but the oscillator smoothing, which the engine applies before this.
VoiceRenderSetup makeVoiceRenderSetup(const Patch& patch, const float (&oscPitchSmoothed)[kOscCount], int pitchWheel,
                                      double sampleRate, double baseRate);

}  // namespace vantik
