#pragma once

// The four envelopes of a voice: exponential segments toward a target, run once per sample at
// the oversampled rate. Envelope 1 drives the amplifier and ends the voice; envelope 2 is the
// filter envelope; all four are modulation sources.

#include <cmath>

#include "engine/common/Clamp.h"
#include "patch/Patch.h"

namespace vantik {

enum class EnvStage : int { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

// The level is kept in double: in float, a slow segment at a high oversampled rate stalls once
// its per-sample step falls below half a unit in the last place (an 8 s attack at 96 kHz would
// stop near 0.997 and never reach its decay).
struct EnvState {
    EnvStage stage = EnvStage::Idle;
    double level = 0.0;  // 0 .. 1 in practice
};

// Shortest segment time: attack, decay and release below it act as this.
inline constexpr double kEnvMinSegmentSeconds = 0.0004;
// The attack aims past 1 so that it reaches 1 in finite time.
inline constexpr double kEnvAttackTarget = 1.02;
// Decay counts as arrived at the sustain level within this distance.
inline constexpr double kEnvSustainReach = 0.0002;
// A release below this level ends at 0.
inline constexpr double kEnvSilentLevel = 0.00001;

// Per-sample coefficients of one envelope at one rate, c = 1 - exp(-1 / (t x rate)) with each
// time at least kEnvMinSegmentSeconds. Worked out once per render call.
struct EnvCoefficients {
    float attack = 1.0f;
    float decay = 1.0f;
    float release = 1.0f;
};
EnvCoefficients envCoefficients(const EnvSettings& settings, double oversampledRate) noexcept;

// Advances one envelope by one sample. sustain is the raw setting, clamped to 0..1 here. Inline:
// it runs four times per voice and sample.
inline void envStep(EnvState& env, const EnvCoefficients& c, float sustain) noexcept
{
    switch (env.stage) {
    case EnvStage::Attack:
        env.level += (kEnvAttackTarget - env.level) * c.attack;
        if (env.level >= 1.0) {
            env.level = 1.0;
            env.stage = EnvStage::Decay;
        }
        break;
    case EnvStage::Decay: {
        const double s = clampSetting(sustain, 0.0f, 1.0f);
        env.level += (s - env.level) * c.decay;
        if (std::fabs(env.level - s) < kEnvSustainReach)
            env.stage = EnvStage::Sustain;  // the level is not snapped
        break;
    }
    case EnvStage::Sustain: {
        // A changed sustain is approached at the decay rate.
        const double s = clampSetting(sustain, 0.0f, 1.0f);
        env.level += (s - env.level) * c.decay;
        break;
    }
    case EnvStage::Release:
        env.level -= env.level * c.release;
        if (env.level < kEnvSilentLevel) {
            env.level = 0.0;
            env.stage = EnvStage::Idle;
        }
        break;
    default:
        break;
    }
}

// Releases a voice: every envelope that is not idle enters the release; levels are not touched.
void releaseEnvelopes(EnvState (&env)[kEnvCount]) noexcept;

}  // namespace vantik
