#pragma once

// The pitch factor exp2(pitchMod / 12) of each sample of a chunk run ahead, kept for the pitch
// modulation last asked for at that sample. A voice's oscillators mostly share one pitch route,
// and voices started together share their slots' values, so a sample mostly asks again for the
// bits it asked for before; the same bits give the same factor.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "engine/oscillators/RenderList.h"

namespace vantik {

struct PitchFactorMemo {
    std::uint32_t bits[kRenderMaxSpan] = {};  // the modulation's bits; +0 at first, whose factor is 1
    double factor[kRenderMaxSpan];

    PitchFactorMemo() noexcept { std::fill(std::begin(factor), std::end(factor), 1.0); }

    // The factor of sample k (0..31) for a pitch modulation in semitones.
    double operator()(int k, float pitchMod) noexcept
    {
        std::uint32_t b;
        std::memcpy(&b, &pitchMod, sizeof b);
        if (b != bits[k]) {
            bits[k] = b;
            factor[k] = std::exp2(static_cast<double>(pitchMod) / 12.0);
        }
        return factor[k];
    }
};

}  // namespace vantik
