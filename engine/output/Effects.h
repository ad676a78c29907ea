#pragma once

// The three effect types of a slot, one stereo sample at a time on the slot's own state. The
// settings that depend only on the patch and the rate are worked out once per segment.

#include "engine/output/FxState.h"
#include "patch/Patch.h"

namespace vantik {

inline constexpr float kFxMixOff = 0.0008f;  // a mix this small leaves the slot out

// Linear read of a circular line at `delaySamples` behind the write position (delays beyond
// the line length wrap around it). Samples at `unwrittenFrom` and after it read as zero (see FxState.h);
// the line's length when all of it holds written samples.
float readFractional(const std::vector<float>& line, int writePos, float delaySamples, int unwrittenFrom) noexcept;

struct ChorusSettings {
    double phaseStep = 0.0;   // left LFO cycles per sample; the right one runs 1.27 times faster
    double baseDelay = 0.0;   // samples
    double sweepDelay = 0.0;  // samples added at the top of the LFO
};
ChorusSettings chorusSettings(const FxSlot& slot, double sampleRate) noexcept;
void chorusSample(ChorusState& state, const ChorusSettings& s, float inL, float inR, float& wetL, float& wetR) noexcept;

struct DelaySettings {
    float delayL = 0.0f;  // samples
    float delayR = 0.0f;
    float feedback = 0.0f;  // 0..0.82
    float damp = 0.05f;     // 0.05..0.95
};
DelaySettings delaySettings(const FxSlot& slot, double sampleRate) noexcept;
void delaySample(DelayState& state, const DelaySettings& s, float inL, float inR, float& wetL, float& wetR) noexcept;

struct ReverbSettings {
    float feedback = 0.32f;
    float damp = 0.89f;  // weight of the new sample in each line's damping low-pass
};
ReverbSettings reverbSettings(const FxSlot& slot) noexcept;
void reverbSample(ReverbState& state, const ReverbSettings& s, float inL, float inR, float& wetL, float& wetR) noexcept;

// What a tail estimate needs of a slot: the largest gain from its input to its wet output (at steady state, at
// any frequency) and its feedback loop, which loses at least lossDb on every pass of at most passSamples. A slot
// without feedback loses everything after one pass.
struct FxRingBound {
    double wetGain = 1.0;
    double lossDb = 0.0;
    double passSamples = 0.0;
};
FxRingBound chorusRingBound(const ChorusSettings& s) noexcept;
FxRingBound delayRingBound(const DelaySettings& s, double sampleRate) noexcept;
FxRingBound reverbRingBound(const ReverbSettings& s, double sampleRate) noexcept;

}  // namespace vantik
