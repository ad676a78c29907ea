#pragma once

// What the engine benchmarks share: the host rate, the block size and the Init patch at a quality.

#include "patch/Patch.h"

namespace vantik::bench {

inline constexpr double kRate = 48000.0;
inline constexpr int kBlock = 512;

inline Patch initPatch(int quality)
{
    Patch p = makeInitPatch();
    p.global.quality = quality;
    return p;
}

}  // namespace vantik::bench
