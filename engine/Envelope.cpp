/*
 * Turns segment times into per-sample one-pole coefficients and steps an envelope through attack,
 * decay, sustain and release with them. releaseEnvelopes only changes the stage; envStep then
 * carries the level down.
 */
#include "engine/Envelope.h"

#include <cmath>

#include "engine/Clamp.h"

namespace vantik {

namespace {

float segmentCoefficient(float seconds, double oversampledRate) noexcept
{
    const double t = atLeast(static_cast<double>(seconds), kEnvMinSegmentSeconds);
    // For example 0.01 seconds at 96000 Hz gives 1 - exp(-1/960), about 0.00104. A shorter time
    // than the minimum acts as 0.0004 seconds.
    return static_cast<float>(1.0 - std::exp(-1.0 / (t * oversampledRate)));
}

} // namespace

EnvCoefficients envCoefficients(const EnvSettings& settings, double oversampledRate) noexcept
{
    return {segmentCoefficient(settings.a, oversampledRate),
            segmentCoefficient(settings.d, oversampledRate),
            segmentCoefficient(settings.r, oversampledRate)};
}

void envStep(EnvState& env, const EnvCoefficients& c, float sustain) noexcept
{
    switch (env.stage) {
    case EnvStage::Attack:
        // Aiming at 1.02, the level crosses 1 and is clamped there before the decay begins.
        env.level += (kEnvAttackTarget - env.level) * c.attack;
        if (env.level >= 1.0f) {
            env.level = 1.0f;
            env.stage = EnvStage::Decay;
        }
        break;
    case EnvStage::Decay: {
        const float s = clampSetting(sustain, 0.0f, 1.0f);
        env.level += (s - env.level) * c.decay;
        if (std::fabs(env.level - s) < kEnvSustainReach)
            env.stage = EnvStage::Sustain;   // the level is not snapped
        break;
    }
    case EnvStage::Sustain: {
        // A changed sustain is approached at the decay rate.
        const float s = clampSetting(sustain, 0.0f, 1.0f);
        env.level += (s - env.level) * c.decay;
        break;
    }
    case EnvStage::Release:
        // Each step removes the same fraction, so the release falls exponentially toward 0.
        env.level -= env.level * c.release;
        if (env.level < kEnvSilentLevel) {
            env.level = 0.0f;
            env.stage = EnvStage::Idle;
        }
        break;
    default:
        break;
    }
}

void releaseEnvelopes(EnvState (&env)[kEnvCount]) noexcept
{
    // An idle envelope stays idle, so releasing it does not start it.
    for (EnvState& e : env)
        if (e.stage != EnvStage::Idle)
            e.stage = EnvStage::Release;
}

} // namespace vantik
