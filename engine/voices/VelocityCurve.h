#pragma once

// Amplifier gain for a note velocity: a curve from 0.02 at velocity 0 to 1 at 127, blended in by
// the velocity sensitivity; with sensitivity 0 every velocity plays at full gain.

#include <algorithm>
#include <cmath>

#include "engine/common/Clamp.h"

namespace vantik {

constexpr float kVelocityFloorGain = 0.02f;  // gain of velocity 0 at full sensitivity
constexpr double kVelocityCurveExponent = 1.6;

inline float velocityGain(int velocity, float sensitivity)
{
    const double v = std::clamp(velocity, 0, 127) / 127.0;
    const double s = clampSetting(sensitivity, 0.0f, 1.0f);
    const double floor = kVelocityFloorGain;
    const double curve = (1.0 - floor) * std::pow(v, kVelocityCurveExponent) + floor;
    // (1 - s) + s x curve, written so that a curve of 1 or a sensitivity of 0 gives exactly 1.
    return static_cast<float>(1.0 + s * (curve - 1.0));
}

}  // namespace vantik
