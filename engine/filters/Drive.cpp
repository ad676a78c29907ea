#include "engine/filters/Drive.h"

namespace vantik {

namespace {

// Clamps a sample to +-kDriveLimit; a NaN stays NaN.
float limitDriven(float u) noexcept { return u < -kDriveLimit ? -kDriveLimit : (u > kDriveLimit ? kDriveLimit : u); }

}  // namespace

float driveStage(float input, float drive) noexcept
{
    if (!(drive > kDriveThreshold))
        return input;
    const float gain = (kDriveMaxGain - 1.0f) * drive + 1.0f;
    const float normaliser = driveShape(limitDriven(gain));
    return driveShape(limitDriven(input * gain))
           / (normaliser > kDriveMinNormaliser ? normaliser : kDriveMinNormaliser);
}

}  // namespace vantik
