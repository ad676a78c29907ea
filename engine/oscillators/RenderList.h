#pragma once

// Render lists: a voice's plain wavetable and analog oscillators flattened into table reads.
//
// Each RenderEntry is one unison copy of one oscillator: two frames of the same mip level, the
// crossfade between them, gains that already hold level, pan and unison normalisation, and the
// phase it advances. Lists are rebuilt by Engine::buildRenderList whenever their key goes stale
// and rendered one entry at a time here, or several at once by the wide kernels, which must give
// the results of the scalar functions below.

#include <cmath>
#include <cstdint>

namespace vantik {

struct OscState;
struct Patch;

constexpr int kRenderListCapacity = 256;  // 32 oscillators x 8 unison copies
constexpr int kRenderTableSize = 2048;    // samples per mip level of a bank frame
constexpr int kRenderOscillators = 32;    // size of the per-oscillator accumulators
constexpr int kRenderMaxSpan = 32;        // longest span of one list render, samples

struct RenderEntry {
    const float* frameA = nullptr;  // chosen mip level of frame f0
    const float* frameB = nullptr;  // same mip level of frame f1
    float crossfade = 0.0f;         // weight of frameB, 0 .. below 1
    float gainL = 0.0f;             // cos(pan angle) * level / sqrt(copies)
    float gainR = 0.0f;             // sin(pan angle) * level / sqrt(copies)
    double* phase = nullptr;        // the oscillator's phase (copy 0) or its unison phase j
    double increment = 0.0;         // cycles per sample at the oversampled rate
    int oscillator = 0;             // 0..31, index of the per-oscillator accumulators
};

// The inputs a voice's list was last built from. The list is reused while all of them match.
struct RenderListKey {
    uint32_t counter = 0;  // Engine::renderCounter of the build (0 never matches a live counter)
    int note = 0;
    float bend = 0.0f;    // Engine::bendSmoothed
    double pitch = 0.0;   // the voice's glided pitch
    float detune = 0.0f;  // effective detune, see renderListDetune
};

// Unison copies per oscillator: the rounded voice count (clamped to 1..8) when the blend is
// audible and the count is 2 or more, else 1. The list build and the cache check must agree on
// this, or the key never matches.
int renderListCopies(int unisonCount, float blend);

// The detune a list depends on: with a single copy the detune does not reach any entry, so it is
// stored and compared as 0.
inline float renderListDetune(int copies, float detuneSmoothed) { return copies > 1 ? detuneSmoothed : 0.0f; }

inline bool renderListKeyMatches(const RenderListKey& key, uint32_t counter, int note, float bend, double pitch,
                                 float detune)
{
    return key.counter == counter && key.note == note && key.bend == bend && key.pitch == pitch && key.detune == detune;
}

// What a build needs besides the voice. oscLevel is Engine::oscLevelSmoothed; listFlags marks
// the oscillators classed as list-rendered; pitchRatio is each oscillator's ratio to fv.
struct RenderListInputs {
    const Patch* patch = nullptr;
    const float* oscLevel = nullptr;     // [32]
    const bool* listFlags = nullptr;     // [32]
    const double* pitchRatio = nullptr;  // [32]
    float voiceFrequency = 0.0f;         // fv, Hz
    float detune = 0.0f;                 // Engine::detuneSmoothed, cents
    double sampleRate = 48000.0;         // oversampled rate, Hz
    double bandLimit = 19200.0;          // 0.4 x host rate, Hz
    int unisonCount = 1;                 // rounded unison voices clamped to 1..8
};

// Fills list (room for kRenderListCapacity entries) for one voice and returns the entry count.
// states are the voice's oscillator states [32]; the entries point at their phases.
int fillRenderList(RenderEntry* list, OscState* states, const RenderListInputs& in);

// Oscillators whose smoothed level is below this get no entries.
constexpr float kListSilentLevel = 0.00005f;

// Gives the entries of a list fillRenderList filled the gains it would fill for these levels and
// the patch's pans, when no oscillator of the list has crossed kListSilentLevel since.
void regainRenderList(RenderEntry* list, int count, const Patch& patch, const float* oscLevel, int unisonCount);

// Makes a list fillRenderList filled give what it would fill for `in`, when `in` differs from the
// inputs it was filled from in the voice frequency and the detune alone: the frames' mip levels
// and the increments follow the pitch; the entries, gains and phases stay.
void retuneRenderList(RenderEntry* list, int count, const RenderListInputs& in);

// Whether every entry of a list filled for the patch and pitch ratios of `in` holds the frames
// (the mip level) that retuneRenderList gives it for every voice frequency within [lowest,
// highest] and, with unison copies, copy j's detune ratio within [ratioLow[j], ratioHigh[j]]: the
// level only rises with the frequency, so the ends of the range decide it.
bool retuneKeepsFrames(const RenderEntry* list, int count, const RenderListInputs& in, float lowest, float highest,
                       const double* ratioLow, const double* ratioHigh);

// One sample of one entry, added to the voice sums and to the entry's oscillator slot. Inline
// (below), as it runs per entry and sample wherever a list is rendered one sample at a time.
inline void renderEntryScalar(const RenderEntry& entry, bool hires, float& left, float& right, float* oscLeft,
                              float* oscRight);

// True when every oscillator's entries form one run, as the list build lays them out.
bool runsByOscillator(const RenderEntry* entries, int count) noexcept;

// One sample of a whole list: adds to outL/outR and to the per-oscillator sums sumL/sumR
// (32 each, cleared by the caller before the sample).
void renderEntriesScalarSample(const RenderEntry* entries, int count, bool hires, float& outL, float& outR, float* sumL,
                               float* sumR);

// n samples (a chunk of 1..kRenderMaxSpan; longer spans run chunk by chunk) of a whole list: adds to outL/outR[0..n) and raises peakL/peakR (32 each) to
// the largest absolute per-sample sum of each oscillator's entries. The reference for the wide
// chunk kernel.
void renderEntriesScalar(const RenderEntry* entries, int count, int n, bool hires, float* outL, float* outR,
                         float* peakL, float* peakR);

// The table reads behind renderEntryScalar and the list render.
namespace renderEntryRead {

inline constexpr int kTableMask = kRenderTableSize - 1;

inline float readLinear(const float* frame, int i, float f)
{
    return frame[i] * (1.0f - f) + frame[(i + 1) & kTableMask] * f;
}

// Catmull-Rom through the samples around i, written as the polynomial in f.
inline float readCubic(const float* frame, int i, float f)
{
    const float p0 = frame[(i - 1) & kTableMask];
    const float p1 = frame[i];
    const float p2 = frame[(i + 1) & kTableMask];
    const float p3 = frame[(i + 2) & kTableMask];
    const float f2 = f * f;
    const float f3 = f2 * f;
    return 0.5f
           * (2.0f * p1 + (p2 - p0) * f + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * f2
              + (3.0f * p1 - p0 - 3.0f * p2 + p3) * f3);
}

// The entry's table value at phase p (crossfaded between its frames).
inline float entryValue(const RenderEntry& entry, double p, bool hires)
{
    // Stored phases lie in [0, 1) already; only others pay for the floor.
    const double wrapped = p >= 0.0 && p < 1.0 ? p : p - std::floor(p);
    const double t = wrapped >= 0.0 ? wrapped * kRenderTableSize : 0.0;  // NaN reads sample 0
    const int i = static_cast<int>(t) & kTableMask;                      // a wrap that rounds up to 1 reads sample 0
    const float f = static_cast<float>(t - static_cast<int>(t));

    float value = hires ? readCubic(entry.frameA, i, f) : readLinear(entry.frameA, i, f);
    if (entry.crossfade > 0.0f) {
        const float b = hires ? readCubic(entry.frameB, i, f) : readLinear(entry.frameB, i, f);
        value = value + (b - value) * entry.crossfade;
    }
    return value;
}

inline double advancedPhase(double p, double increment)
{
    double next = p + increment;
    if (next >= 1.0)
        next -= std::floor(next);
    return next;
}

}  // namespace renderEntryRead

inline void renderEntryScalar(const RenderEntry& entry, bool hires, float& left, float& right, float* oscLeft,
                              float* oscRight)
{
    const double p = *entry.phase;
    const float value = renderEntryRead::entryValue(entry, p, hires);
    *entry.phase = renderEntryRead::advancedPhase(p, entry.increment);

    const float l = entry.gainL * value;
    const float r = entry.gainR * value;
    left += l;
    right += r;
    oscLeft[entry.oscillator] += l;
    oscRight[entry.oscillator] += r;
}

}  // namespace vantik
