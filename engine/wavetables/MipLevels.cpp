/*
 * Builds a frame's band-limited levels from one cycle: forward must run first, since each
 * inverseBand reads the spectrum it leaves in the transform, and level j lands kCycleSamples·j
 * floats into the frame.
 */
#include "engine/wavetables/MipLevels.h"

#include "engine/wavetables/Bank.h"
#include "engine/wavetables/CycleTransform.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vantik::wt {
namespace {

constexpr double kPeakFloor = 1e-12;  // keeps the gain of a silent frame finite

// Harmonics kept at mip level j: 1023, 512, 256, .., 1.
int harmonicsAtLevel(int level) noexcept { return std::min(kHarmonicSlots - 1, kHarmonicSlots >> level); }

}  // namespace

void buildMipLevels(const double* cycle, CycleTransform& transform, float* frame)
{
    transform.forward(cycle);
    for (int j = 0; j < kMipLevels; ++j)
        transform.inverseBand(harmonicsAtLevel(j), frame + std::size_t(j) * kCycleSamples);

    // Only level 0 sets the gain, and every level is multiplied by it, so the levels keep their
    // loudness relative to level 0.
    double peak = kPeakFloor;
    for (int k = 0; k < kCycleSamples; ++k)
        peak = std::max(peak, double(std::fabs(frame[k])));
    const float gain = static_cast<float>(kFramePeak / peak);
    for (std::size_t i = 0; i < kFrameSamples; ++i)
        frame[i] *= gain;
}

}  // namespace vantik::wt
