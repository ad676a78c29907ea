#pragma once

// How to play a factory preset to hear it: which note, how long to hold it and how long to listen afterwards.
// Shared by the checks on paper here and by any test that renders the presets through the engine.

#include <algorithm>
#include <string>

#include "patch/FactoryPreset.h"

namespace vantik::test {

struct PresetAudition {
    int note;            // MIDI note
    int velocity;        // 1..127
    double holdSeconds;  // note on to note off
    double tailSeconds;  // after note off, long enough for the release and the effect tails
};

inline constexpr double kMinHoldSeconds = 1.0;
inline constexpr double kPatternHoldSeconds = 4.0;  // enough for several arpeggiator or sequencer steps
inline constexpr double kEffectTailSeconds = 3.0;

inline PresetAudition auditionFor(const FactoryPreset& preset)
{
    const Patch& p = preset.patch;
    int note = 60;
    if (preset.category == "Bass")
        note = 36;
    else if (preset.category == "Pads" || preset.category == "Atmospheres")
        note = 57;
    double hold = std::max(kMinHoldSeconds, double(p.env[0].a) + double(p.env[0].d) + 0.25);
    if (p.arp.mode != ArpMode::Off)
        hold = std::max(hold, kPatternHoldSeconds);
    return {note, 100, hold, double(p.env[0].r) + kEffectTailSeconds};
}

}  // namespace vantik::test
