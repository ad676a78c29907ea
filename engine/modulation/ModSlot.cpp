/*
 * Produces one modulation slot's output per oversampled sample. modSlotParams turns the slot's
 * rate and smoothing into a phase increment and a step-glide coefficient, once per render call.
 * modSlotTick advances the phase, and on each wrap it draws a new held value and moves to the next
 * step. It then reads the output for the slot's mode: curve, smoothed steps, sine or another LFO
 * shape. The memo form of modSlotTick computes the sine only when the phase's bits change.
 */
#include "engine/modulation/ModSlot.h"

#include <cmath>
#include <cstring>

#include "engine/common/Clamp.h"
#include "engine/common/TableIndex.h"
#include "engine/common/XorShift.h"

namespace vantik {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kStepSmoothThreshold = 0.001f;    // below this the steps jump
constexpr double kStepSmoothSeconds = 0.18;       // glide time per unit of smoothing ...
constexpr double kStepSmoothBaseSeconds = 0.004;  // ... on top of this
constexpr double kStepSmoothMinSeconds = 0.0004;

}  // namespace

ModSlotParams modSlotParams(const ModSlot& slot, double oversampledRate) noexcept
{
    ModSlotParams p;
    // The rate is held to 0.01..40 Hz before dividing: 5 Hz at 192000 Hz gives an increment of
    // about 0.000026 per sample.
    const float rate = slot.rate > kSlotMaxRateHz ? kSlotMaxRateHz : atLeast(slot.rate, kSlotMinRateHz);
    p.increment = rate / oversampledRate;

    // Below the threshold stepCoefficient keeps its default 1, so stepValue lands on each step's
    // target at once.
    if (slot.smooth >= kStepSmoothThreshold) {
        const double sm = slot.smooth > 1.0f ? 1.0 : static_cast<double>(slot.smooth);
        const double time = atLeast(kStepSmoothSeconds * sm + kStepSmoothBaseSeconds, kStepSmoothMinSeconds);
        // One-pole coefficient for glide time `time`: smooth 1 gives 0.184 s, and at 48000 Hz 1 -
        // exp(-1/8832) is about 0.000113.
        p.stepCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (time * oversampledRate)));
    }
    return p;
}

float lfoValue(int shape, double p, float held) noexcept
{
    switch (shape) {
    case LfoShape::Triangle:
        // Rises from -1 at p = 0 to 1 at p = 0.5 and falls back to -1 at p = 1, so the cycle joins
        // without a jump.
        return static_cast<float>(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
    case LfoShape::Saw:
        return static_cast<float>(2.0 * p - 1.0);
    case LfoShape::Square:
        return p < 0.5 ? 1.0f : -1.0f;
    case LfoShape::SampleHold:
        return held;
    default:
        return static_cast<float>(std::sin(kTwoPi * p));
    }
}

float curveValue(const float (&points)[kModSlotCurvePoints], double p) noexcept
{
    const float t = static_cast<float>(kModSlotCurvePoints * p);
    const TablePosition at = tablePosition(t, kModSlotCurvePoints - 1);
    const float f = static_cast<float>(at.fraction);
    // The modulo makes the segment after point 15 end at point 0.
    return points[at.index] * (1.0f - f) + points[(at.index + 1) % kModSlotCurvePoints] * f;
}

namespace {

// The slot's tick; sineOf gives the LFO's sine at a phase.
template <class SineOf>
float tickSlot(const ModSlot& slot, const ModSlotParams& params, double& phase, float& held, float& stepValue,
               int& step, std::uint64_t& random, SineOf sineOf) noexcept
{
    phase += params.increment;
    // Written as a negated less-than so a NaN phase also goes through wrapPhase.
    if (!(phase < 1.0)) {
        phase = wrapPhase(phase);
        held = xorshiftBipolar(random);
        // The mask cycles the step index, taking 7 back to 0 with eight steps.
        step = (step + 1) & (kModSlotSteps - 1);
    }

    float value;
    if (slot.mode == ModSlotMode::Table) {
        value = curveValue(slot.perf, phase);
    } else if (slot.mode == ModSlotMode::Steps) {
        // A step value outside -1..1 is clamped before the glide approaches it.
        const float target = clampSetting(slot.step[step & (kModSlotSteps - 1)], -1.0f, 1.0f);
        stepValue += (target - stepValue) * params.stepCoefficient;
        value = stepValue;
    } else if (slot.shape == LfoShape::Sine) {
        value = sineOf(phase);
    } else {
        value = lfoValue(slot.shape, phase, held);
    }
    // A NaN or infinite output becomes 0, so it cannot reach the matrix sums.
    return std::isfinite(value) ? value : 0.0f;
}

}  // namespace

float modSlotTick(const ModSlot& slot, const ModSlotParams& params, double& phase, float& held, float& stepValue,
                  int& step, std::uint64_t& random) noexcept
{
    return tickSlot(slot, params, phase, held, stepValue, step, random,
                    [&](double p) { return lfoValue(LfoShape::Sine, p, held); });
}

float modSlotTick(const ModSlot& slot, const ModSlotParams& params, double& phase, float& held, float& stepValue,
                  int& step, std::uint64_t& random, SlotSineMemo& sines, int k) noexcept
{
    return tickSlot(slot, params, phase, held, stepValue, step, random, [&](double p) {
        std::uint64_t bits;
        std::memcpy(&bits, &p, sizeof bits);
        // The bits are compared rather than the doubles, so the test is exact and treats NaNs by
        // their bits.
        if (bits != sines.phaseBits[k]) {
            sines.phaseBits[k] = bits;
            sines.value[k] = lfoValue(LfoShape::Sine, p, held);
        }
        return sines.value[k];
    });
}

}  // namespace vantik
