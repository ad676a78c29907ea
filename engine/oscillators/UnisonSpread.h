#pragma once

// Where unison copy j of an oscillator sits: its detuned frequency and its pan gains. The render
// lists and the general oscillator road both use this, so the two roads agree to the bit on the
// frequency and pan of every copy.

#include <cmath>

#include "engine/common/Clamp.h"
#include "patch/Patch.h"

namespace vantik {

// A blend at or below this makes the copies collapse into one.
constexpr float kUnisonAudibleBlend = 0.001f;

// Offset of copy j among `copies`, evenly from -1 to 1; 0 for a single copy.
inline double unisonOffset(int j, int copies)
{
    return copies <= 1 ? 0.0 : 2.0 * (static_cast<double>(j) / (copies - 1) - 0.5);
}

// Equal-power pan gains for a pan position, -1 (left) .. 1 (right); NaN pans hard left.
struct PanGains {
    double left;
    double right;
};

inline PanGains panGains(float pan)
{
    constexpr double kQuarterPi = 0.78539816339744830962;
    const double angle = (static_cast<double>(clampSetting(pan, -1.0f, 1.0f)) + 1.0) * kQuarterPi;
    return {std::cos(angle), std::sin(angle)};
}

struct UnisonCopy {
    double frequency;  // Hz
    double gainL;      // pan gains, without level or normalisation
    double gainR;
};

// The frequency of copy j of `copies` of an oscillator at `base` Hz: detuned by
// offset x detune x blend cents, base times this ratio when there are copies.
inline double unisonCopyRatio(int j, int copies, float detuneCents, const UnisonSettings& unison)
{
    const double o = unisonOffset(j, copies);
    const double blend = unison.blend;
    const double cents = o * static_cast<double>(detuneCents) * blend;
    return std::exp2(cents / 1200.0);
}

inline double unisonCopyFrequency(int j, int copies, double base, float detuneCents, const UnisonSettings& unison)
{
    return copies <= 1 ? base : base * unisonCopyRatio(j, copies, detuneCents, unison);
}

// The pan gains of copy j of `copies` of an oscillator at `pan`: panned by offset x spread x
// blend around the oscillator's pan.
inline PanGains unisonCopyPan(int j, int copies, float pan, const UnisonSettings& unison)
{
    const double o = unisonOffset(j, copies);
    const double blend = unison.blend;
    const float copyPan =
        copies <= 1 ? pan
                    : static_cast<float>(o * static_cast<double>(unison.spread) * blend + static_cast<double>(pan));
    return panGains(copyPan);
}

// Copy j of `copies` of an oscillator at `base` Hz and `pan`.
inline UnisonCopy unisonCopy(int j, int copies, double base, float detuneCents, float pan, const UnisonSettings& unison)
{
    const PanGains g = unisonCopyPan(j, copies, pan, unison);
    return {unisonCopyFrequency(j, copies, base, detuneCents, unison), g.left, g.right};
}

}  // namespace vantik
