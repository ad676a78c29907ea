#pragma once

// The plain sound the fade tests hold: one sine oscillator at level 0.5 and nothing else that sounds.

#include "patch/Patch.h"

namespace testing_tone {
inline vantik::Patch heldSine(int quality = 0)
{
    vantik::Patch p = vantik::makeInitPatch();
    for (auto& osc : p.osc)
        osc.enabled = 0;
    p.osc[0].enabled = 1;
    p.osc[0].type = vantik::OscType::Analog;
    p.osc[0].shape = vantik::AnalogShape::Sine;
    p.osc[0].level = 0.5f;
    p.global.quality = quality;
    return p;
}
}  // namespace testing_tone
