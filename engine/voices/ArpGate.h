#pragma once

// The arpeggiator's clock: how long its gate stays open and closed at a rate and gate setting.

#include <algorithm>

#include "engine/common/Clamp.h"
#include "patch/Patch.h"

namespace vantik {

inline constexpr float kArpMinGate = 0.08f;
inline constexpr float kArpMaxGate = 0.96f;
inline constexpr float kArpMinRateHz = 0.25f;
inline constexpr float kArpMaxRateHz = 32.0f;
inline constexpr double kArpMinStepSamples = 1.0;

// Host-rate samples until the next tick once the gate opens (open) or closes (!open).
inline double arpGateSamples(const ArpSettings& arp, double sampleRate, bool open) noexcept
{
    const double gate = clampSetting(arp.gate, kArpMinGate, kArpMaxGate);
    const double rate = clampSetting(arp.rate, kArpMinRateHz, kArpMaxRateHz);
    return std::max(sampleRate / rate * (open ? gate : 1.0 - gate), kArpMinStepSamples);
}

}  // namespace vantik
