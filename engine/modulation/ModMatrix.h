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

// Whether a cell reads a source.
inline bool modCellActive(const ModRoute& cell) noexcept
{
    return static_cast<unsigned>(cell.src) < static_cast<unsigned>(kModSourceCount);
}

// Sum over cells 0 .. cells-1 of the row of source x depth x scale; 0 when the sum is not finite.
// Inline: the voice render asks several rows per oscillator and sample.
inline float modRowSum(const ModRow& row, const float* sources, int cells, float scale) noexcept
{
    float sum = 0.0f;
    for (int c = 0; c < cells; ++c)
        if (modCellActive(row[c]))
            sum += sources[row[c].src] * row[c].depth * scale;
    return std::isfinite(sum) ? sum : 0.0f;
}

// The multiplying third cell of the filter-cutoff and effect-mix rows: clamp(1 + source x depth,
// 0, 1.6), 1 when the cell is empty or its product is not finite.
float modCellMultiplier(const ModRoute& cell, const float* sources) noexcept;

// Oscillator rows, osc 0..31. The modulated values are clamped to their ranges. Inline, as the
// sums: the general road asks them per oscillator and sample.
inline float oscPitchMod(const Patch& patch, int osc, const float* sources) noexcept  // semitones
{
    return modRowSum(patch.route[ModDest::OscPitch + osc], sources, 3, kPitchSemitonesPerUnit);
}

inline float oscPositionModulated(const Patch& patch, int osc, const float* sources) noexcept  // 0..1
{
    const float mod = modRowSum(patch.route[ModDest::OscPosition + osc], sources, 3, 1.0f);
    return clampSetting(patch.osc[osc].position + mod, 0.0f, 1.0f);
}

inline float oscLevelModulated(const Patch& patch, int osc, float smoothedLevel,
                               const float* sources) noexcept  // 0..1
{
    const float mod = modRowSum(patch.route[ModDest::OscLevel + osc], sources, 2, 1.0f);
    return clampSetting(mod + smoothedLevel, 0.0f, 1.0f);
}

inline float oscPanModulated(const Patch& patch, int osc, const float* sources) noexcept  // -1..1
{
    const float mod = modRowSum(patch.route[ModDest::OscPan + osc], sources, 3, 1.0f);
    return clampSetting(patch.osc[osc].pan + mod, -1.0f, 1.0f);
}

inline float oscFmIndexModulated(const Patch& patch, int osc, const float* sources) noexcept  // 0..12
{
    const float mod = modRowSum(patch.route[ModDest::OscFmIndex + osc], sources, 3, kFmIndexPerUnit);
    return clampSetting(patch.osc[osc].index + mod, 0.0f, kMaxModulatedFmIndex);
}

float unisonDetuneMod(const Patch& patch, const float* sources) noexcept;  // cents

// Filter rows. The cutoff modulation is in semitones (cells 0 and 1); the multiplier comes from
// cell 2 of the filter-1 row.
float filterCutoffMod(const Patch& patch, const float* sources) noexcept;
float filterCutoffMultiplier(const Patch& patch, const float* sources) noexcept;
float filterResModulated(const Patch& patch, float smoothedRes, const float* sources) noexcept;
float filter2CutoffMod(const Patch& patch, const float* sources) noexcept;
float filter2ResModulated(const Patch& patch, float smoothedRes, const float* sources) noexcept;

// Effect slot 0..2: clamp((mix + cells 0 and 1) x cell-2 multiplier, 0, 1). sources are the
// loudest voice's published values.
float fxMixModulated(const Patch& patch, int slot, const float* sources) noexcept;

}  // namespace vantik
