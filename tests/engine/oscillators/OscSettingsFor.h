#pragma once

// An enabled oscillator of a type and shape, for the oscillator and preview tests.

#include "patch/Patch.h"

namespace vantik::test {

inline OscSettings enabledOsc(int type, int shape, float position = 0.0f)
{
    OscSettings s;
    s.enabled = 1;
    s.type = type;
    s.shape = shape;
    s.position = position;
    return s;
}

}  // namespace vantik::test
