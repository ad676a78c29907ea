#pragma once

// One modulation slot of one voice, run once per sample at the oversampled rate: an LFO of five
// shapes, eight smoothed steps or a sixteen-point curve, all driven by one phase that wraps once
// per cycle. The per-voice state lives in the Voice (slotPhase, slotHeld, slotStepValue,
// slotStep); these functions take it by reference.

#include <cstdint>

#include "patch/Patch.h"

namespace vantik {

inline constexpr float kSlotMinRateHz = 0.01f;
inline constexpr float kSlotMaxRateHz = 40.0f;

// What one render call needs of a slot, worked out once per call.
struct ModSlotParams {
    double increment = 0.0;        // phase step per sample: clamped rate / oversampled rate
    float stepCoefficient = 1.0f;  // one-pole coefficient of the steps' smoothing
};
ModSlotParams modSlotParams(const ModSlot& slot, double oversampledRate) noexcept;

// The last sine an LFO slot gave, kept by its phase's bits: the voices of a chord that started on
// one sample run their slots in step, and the later voices of a sample take the sine the first one
// worked out. The sine is a function of the phase alone, so the memo never goes stale.
struct SlotSineMemo {
    std::uint64_t phaseBits[kModSlotCount] = {~0ull, ~0ull, ~0ull, ~0ull};  // a NaN no phase holds
    float value[kModSlotCount] = {};
};

// Advances one slot by one sample and returns its output. At each phase wrap a new
// sample-and-hold value is drawn from random (the voice's first oscillator's xorshift state) and
// the step moves on, in every mode. A value that is not finite (a curve point that is not a
// number) comes out as 0.
float modSlotTick(const ModSlot& slot, const ModSlotParams& params, double& phase, float& held, float& stepValue,
                  int& step, std::uint64_t& random) noexcept;

// The same, with slot k's entry of a sine memo.
float modSlotTick(const ModSlot& slot, const ModSlotParams& params, double& phase, float& held, float& stepValue,
                  int& step, std::uint64_t& random, SlotSineMemo& sines, int k) noexcept;

// The LFO shape at phase p (0..1); held is the sample-and-hold value.
float lfoValue(int shape, double p, float held) noexcept;

// The curve at phase p: linear between the 16 points, wrapping from point 15 to point 0.
float curveValue(const float (&points)[kModSlotCurvePoints], double p) noexcept;

}  // namespace vantik
