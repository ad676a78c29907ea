#pragma once

// Clamps for control values (settings, modulated controls, rates). A value that is not a number
// takes the lower bound, so it can never travel on into a table index, a frame choice or a
// coefficient. Audio samples are not clamped with these: a NaN sample has to reach the filters'
// recovery rather than turn into a full-scale value.

namespace vantik {

inline float clampSetting(float x, float lo, float hi) noexcept { return x > lo ? (x < hi ? x : hi) : lo; }

inline double clampSetting(double x, double lo, double hi) noexcept { return x > lo ? (x < hi ? x : hi) : lo; }

// x at least lo; NaN gives lo.
inline float atLeast(float x, float lo) noexcept { return x > lo ? x : lo; }
inline double atLeast(double x, double lo) noexcept { return x > lo ? x : lo; }

}  // namespace vantik
