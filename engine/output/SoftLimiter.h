#pragma once

// The output stage's soft limiter: samples within -1..1 pass untouched; beyond full scale a
// rational curve bends the excess into at most about 0.02 above full scale.

namespace vantik {

inline constexpr float kLimiterHeadroom = 0.02f;   // the most the output rises above 1
inline constexpr float kLimiterDrive = 4.0f;       // excess above 1 times this enters the curve
inline constexpr float kLimiterCurveLimit = 3.1f;  // where the curve has flattened out

// r(u) = u (u^2 + 27) / (9 u^2 + 27): rises like u / 1 near 0 and levels off at 1 near u = 3.
inline float limiterCurve(float u) noexcept { return u * (u * u + 27.0f) / (9.0f * u * u + 27.0f); }

inline float softLimit(float x) noexcept
{
    if (x > 1.0f) {
        const float u = kLimiterDrive * (x - 1.0f);
        return 1.0f + kLimiterHeadroom * limiterCurve(u < kLimiterCurveLimit ? u : kLimiterCurveLimit);
    }
    if (x < -1.0f) {
        const float u = kLimiterDrive * (-x - 1.0f);
        return -1.0f - kLimiterHeadroom * limiterCurve(u < kLimiterCurveLimit ? u : kLimiterCurveLimit);
    }
    return x;
}

}  // namespace vantik
