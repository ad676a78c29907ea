#pragma once

// The four envelopes of a voice: exponential segments toward a target, run once per sample at
// the oversampled rate. Envelope 1 drives the amplifier and ends the voice; envelope 2 is the
// filter envelope; all four are modulation sources.

#include "patch/Patch.h"

namespace vantik {

enum class EnvStage : int { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

struct EnvState
{
    EnvStage stage = EnvStage::Idle;
    float level = 0.0f;   // 0 .. 1 in practice
};

// Shortest segment time: attack, decay and release below it act as this.
inline constexpr double kEnvMinSegmentSeconds = 0.0004;
// The attack aims past 1 so that it reaches 1 in finite time.
inline constexpr float kEnvAttackTarget = 1.02f;
// Decay counts as arrived at the sustain level within this distance.
inline constexpr float kEnvSustainReach = 0.0002f;
// A release below this level ends at 0.
inline constexpr float kEnvSilentLevel = 0.00001f;

// Per-sample coefficients of one envelope at one rate, c = 1 - exp(-1 / (t x rate)) with each
// time at least kEnvMinSegmentSeconds. Worked out once per render call.
struct EnvCoefficients
{
    float attack = 1.0f;
    float decay = 1.0f;
    float release = 1.0f;
};
EnvCoefficients envCoefficients(const EnvSettings& settings, double oversampledRate) noexcept;

// Advances one envelope by one sample. sustain is the raw setting, clamped to 0..1 here.
void envStep(EnvState& env, const EnvCoefficients& c, float sustain) noexcept;

// Releases a voice: every envelope that is not idle enters the release; levels are not touched.
void releaseEnvelopes(EnvState (&env)[kEnvCount]) noexcept;

} // namespace vantik
