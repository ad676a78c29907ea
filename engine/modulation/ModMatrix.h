#pragma once

// The modulation matrix: every ModDest row of the patch holds three cells {source, depth}. A
// cell contributes source value x depth x the row's scale when its source is 0..15; the cells a
// row reads are summed in cell order in single precision. A row whose sum is not finite (cells
// that overflow, a depth or source that is not a number) leaves its destination unmodulated.

#include <cmath>

#include "engine/common/Clamp.h"
#include "patch/Patch.h"

namespace vantik {

inline constexpr int kModSourceCount = ModSource::Count;

inline constexpr float kPitchSemitonesPerUnit = 12.0f;
inline constexpr float kCutoffSemitonesPerUnit = 24.0f;
inline constexpr float kResonancePerUnit = 0.45f;
inline constexpr float kFxMixPerUnit = 0.5f;
inline constexpr float kDetuneCentsPerUnit = 25.0f;
inline constexpr float kFmIndexPerUnit = 4.0f;
inline constexpr float kMaxModulatedFmIndex = 12.0f;
inline constexpr float kMaxModulatedResonance = 0.98f;
inline constexpr float kMaxCellMultiplier = 1.6f;

using ModRow = ModRoute[kRoutesPerDest];

namespace modmatrix {

inline bool cellActive(const ModRoute& cell) noexcept
{
    return static_cast<unsigned>(cell.src) < static_cast<unsigned>(kModSourceCount);
}

}  // namespace modmatrix

// Sum over cells 0 .. cells-1 of the row of source x depth x scale; 0 when the sum is not finite.
// modCellMultiplier is the multiplying third cell of the filter-cutoff and effect-mix rows:
// clamp(1 + source x depth, 0, 1.6), 1 when the cell is empty or its product is not finite.
// The oscillator rows (osc 0..31), filter rows and effect-mix rows clamp their modulated values
// to their ranges: pitch and cutoff modulation in semitones, detune in cents, position and level
// 0..1, pan -1..1, FM index 0..12; the filter-1 cutoff multiplier is cell 2 of its row; an effect
// slot's mix (0..2) is clamp((mix + cells 0 and 1) x cell-2 multiplier, 0, 1), from the loudest
// voice's published sources. Inline: the voice render asks for them every sample.

inline float modRowSum(const ModRow& cells, const float* sources, int count, float scale) noexcept
{
    float sum = 0.0f;
    for (int c = 0; c < count; ++c)
        if (modmatrix::cellActive(cells[c]))
            sum += sources[cells[c].src] * cells[c].depth * scale;
    return std::isfinite(sum) ? sum : 0.0f;
}

// The active cells among the first `count` of a row, picked out once for a run of samples (the
// patch stands still for a render call): sum gives modRowSum's bits without the checks.
struct ActiveCells {
    int count = 0;
    int src[kRoutesPerDest] = {};
    float depth[kRoutesPerDest] = {};

    ActiveCells() = default;
    ActiveCells(const ModRow& cells, int cellCount) noexcept
    {
        for (int c = 0; c < cellCount; ++c)
            if (modmatrix::cellActive(cells[c])) {
                src[count] = cells[c].src;
                depth[count++] = cells[c].depth;
            }
    }

    float sum(const float* sources, float scale) const noexcept
    {
        float total = 0.0f;
        for (int c = 0; c < count; ++c)
            total += sources[src[c]] * depth[c] * scale;
        return std::isfinite(total) ? total : 0.0f;
    }
};

inline float modCellMultiplier(const ModRoute& cell, const float* sources) noexcept
{
    if (!modmatrix::cellActive(cell))
        return 1.0f;
    const float m = 1.0f + sources[cell.src] * cell.depth;
    if (!std::isfinite(m))
        return 1.0f;
    return clampSetting(m, 0.0f, kMaxCellMultiplier);
}

inline float oscPitchMod(const Patch& patch, int osc, const float* sources) noexcept
{
    return modRowSum(patch.route[ModDest::OscPitch + osc], sources, 3, kPitchSemitonesPerUnit);
}

inline float oscPositionModulated(const Patch& patch, int osc, const float* sources) noexcept
{
    const float mod = modRowSum(patch.route[ModDest::OscPosition + osc], sources, 3, 1.0f);
    return clampSetting(patch.osc[osc].position + mod, 0.0f, 1.0f);
}

inline float oscLevelModulated(const Patch& patch, int osc, float smoothedLevel, const float* sources) noexcept
{
    const float mod = modRowSum(patch.route[ModDest::OscLevel + osc], sources, 2, 1.0f);
    return clampSetting(mod + smoothedLevel, 0.0f, 1.0f);
}

inline float oscPanModulated(const Patch& patch, int osc, const float* sources) noexcept
{
    const float mod = modRowSum(patch.route[ModDest::OscPan + osc], sources, 3, 1.0f);
    return clampSetting(patch.osc[osc].pan + mod, -1.0f, 1.0f);
}

inline float oscFmIndexModulated(const Patch& patch, int osc, const float* sources) noexcept
{
    const float mod = modRowSum(patch.route[ModDest::OscFmIndex + osc], sources, 3, kFmIndexPerUnit);
    return clampSetting(patch.osc[osc].index + mod, 0.0f, kMaxModulatedFmIndex);
}

inline float unisonDetuneMod(const Patch& patch, const float* sources) noexcept
{
    return modRowSum(patch.route[ModDest::UnisonDetune], sources, 3, kDetuneCentsPerUnit);
}

inline float filterCutoffMod(const Patch& patch, const float* sources) noexcept
{
    return modRowSum(patch.route[ModDest::FilterCutoff], sources, 2, kCutoffSemitonesPerUnit);
}

inline float filterCutoffMultiplier(const Patch& patch, const float* sources) noexcept
{
    return modCellMultiplier(patch.route[ModDest::FilterCutoff][2], sources);
}

inline float filterResModulated(const Patch& patch, float smoothedRes, const float* sources) noexcept
{
    const float mod = modRowSum(patch.route[ModDest::FilterRes], sources, 2, kResonancePerUnit);
    return clampSetting(mod + smoothedRes, 0.0f, kMaxModulatedResonance);
}

inline float filter2CutoffMod(const Patch& patch, const float* sources) noexcept
{
    return modRowSum(patch.route[ModDest::Filter2Cutoff], sources, 2, kCutoffSemitonesPerUnit);
}

inline float filter2ResModulated(const Patch& patch, float smoothedRes, const float* sources) noexcept
{
    const float mod = modRowSum(patch.route[ModDest::Filter2Res], sources, 3, kResonancePerUnit);
    return clampSetting(mod + smoothedRes, 0.0f, kMaxModulatedResonance);
}

inline float fxMixModulated(const Patch& patch, int slot, const float* sources) noexcept
{
    const ModRow& cells = patch.route[ModDest::Fx1Mix + slot];
    const float mixed = patch.fx[slot].mix + modRowSum(cells, sources, 2, kFxMixPerUnit);
    return clampSetting(mixed * modCellMultiplier(cells[2], sources), 0.0f, 1.0f);
}

}  // namespace vantik
