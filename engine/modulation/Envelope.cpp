/*
 * Turns an envelope's attack, decay and release times into per-sample coefficients and moves a
 * voice's active envelopes into release.
 */
#include "engine/modulation/Envelope.h"

#include <cmath>

#include "engine/common/Clamp.h"

namespace vantik {

namespace {

float segmentCoefficient(float seconds, double oversampledRate) noexcept
{
    // With the floor, 0.0004 s at 96 kHz is 38.4 samples, giving c of about 0.0257; a zero or
    // negative time acts as the floor.
    const double t = atLeast(static_cast<double>(seconds), kEnvMinSegmentSeconds);
    return static_cast<float>(1.0 - std::exp(-1.0 / (t * oversampledRate)));
}

}  // namespace

EnvCoefficients envCoefficients(const EnvSettings& settings, double oversampledRate) noexcept
{
    return {segmentCoefficient(settings.a, oversampledRate), segmentCoefficient(settings.d, oversampledRate),
            segmentCoefficient(settings.r, oversampledRate)};
}

void releaseEnvelopes(EnvState (&env)[kEnvCount]) noexcept
{
    for (EnvState& e : env)
        if (e.stage != EnvStage::Idle)
            e.stage = EnvStage::Release;
}

}  // namespace vantik
