#pragma once

// The saturating drive in front of the filters: a gain of 1..8 into a rational soft clipper,
// normalised so that the clipper's own limit comes out at exactly +-1.

namespace vantik {

inline constexpr float kDriveThreshold = 0.001f;  // at or below this the input passes untouched
inline constexpr float kDriveMaxGain = 8.0f;      // at drive 1
inline constexpr float kDriveLimit = 3.1f;        // the scaled input is clamped here
inline constexpr float kDriveMinNormaliser = 0.2f;

// u (u^2 + 27) / (9 u^2 + 27): odd, slope 1 at 0, rising to 1.01 ... at the limit.
inline float driveShape(float u) noexcept
{
    const float u2 = u * u;
    return u * (u2 + 27.0f) / (9.0f * u2 + 27.0f);
}

// The driven input for drive (0..1). A sample that is not a number stays one, so the filters
// downstream can recover from it.
float driveStage(float input, float drive) noexcept;

}  // namespace vantik
