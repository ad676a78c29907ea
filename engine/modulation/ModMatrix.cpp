/*
 * Computes the filter, unison-detune and effect-mix destinations from a patch's modulation rows.
 * Each function reads one ModDest row through row() and sums its first two or three cells with
 * modRowSum at that destination's scale. Some functions then add a base value and clamp to the
 * destination's range. In the filter-cutoff and effect-mix rows, cell 2 is not summed but becomes
 * a multiplier.
 */
#include "engine/modulation/ModMatrix.h"

#include <cmath>

#include "engine/common/Clamp.h"

namespace vantik {

namespace {

const ModRow& row(const Patch& patch, int dest) noexcept { return patch.route[dest]; }

}  // namespace

float modCellMultiplier(const ModRoute& cell, const float* sources) noexcept
{
    if (!modCellActive(cell))
        return 1.0f;
    // Example: source 0.5 at depth 0.8 gives m = 1.4; source 1 at depth 1 gives 2, which the clamp
    // below brings to 1.6.
    const float m = 1.0f + sources[cell.src] * cell.depth;
    if (!std::isfinite(m))
        return 1.0f;
    return clampSetting(m, 0.0f, kMaxCellMultiplier);
}

float unisonDetuneMod(const Patch& patch, const float* sources) noexcept
{
    return modRowSum(row(patch, ModDest::UnisonDetune), sources, 3, kDetuneCentsPerUnit);
}

float filterCutoffMod(const Patch& patch, const float* sources) noexcept
{
    return modRowSum(row(patch, ModDest::FilterCutoff), sources, 2, kCutoffSemitonesPerUnit);
}

float filterCutoffMultiplier(const Patch& patch, const float* sources) noexcept
{
    return modCellMultiplier(row(patch, ModDest::FilterCutoff)[2], sources);
}

float filterResModulated(const Patch& patch, float smoothedRes, const float* sources) noexcept
{
    const float mod = modRowSum(row(patch, ModDest::FilterRes), sources, 2, kResonancePerUnit);
    // Example: base 0.7 plus source 1 at depth 1 (0.45) gives 1.15, held to 0.98.
    return clampSetting(mod + smoothedRes, 0.0f, kMaxModulatedResonance);
}

float filter2CutoffMod(const Patch& patch, const float* sources) noexcept
{
    return modRowSum(row(patch, ModDest::Filter2Cutoff), sources, 2, kCutoffSemitonesPerUnit);
}

float filter2ResModulated(const Patch& patch, float smoothedRes, const float* sources) noexcept
{
    const float mod = modRowSum(row(patch, ModDest::Filter2Res), sources, 3, kResonancePerUnit);
    return clampSetting(mod + smoothedRes, 0.0f, kMaxModulatedResonance);
}

float fxMixModulated(const Patch& patch, int slot, const float* sources) noexcept
{
    const ModRow& cells = row(patch, ModDest::Fx1Mix + slot);
    const float mixed = patch.fx[slot].mix + modRowSum(cells, sources, 2, kFxMixPerUnit);
    // Cells 0 and 1 shift the slot's mix before cell 2 scales it: mix 0.6 plus 0.2 times 1.5 gives
    // 1.2, clamped to 1.
    return clampSetting(mixed * modCellMultiplier(cells[2], sources), 0.0f, 1.0f);
}

}  // namespace vantik
