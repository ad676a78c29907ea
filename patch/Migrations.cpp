/*
 * Rewrites a loaded patch in place for older states. renumberWavetableShapes remaps wavetable
 * numbers. foldLegacyEq moves the three-band gains into the graphic bands, choosing each band with
 * nearestBandOnLogScale over graphicEqFrequencies.
 */
#include "patch/Migrations.h"

#include <algorithm>
#include <cmath>

#include "patch/GraphicEq.h"

namespace vantik {

void renumberWavetableShapes(Patch& patch) noexcept
{
    constexpr int kRemovedWavetable = 19;
    for (OscSettings& osc : patch.osc) {
        if (osc.type != OscType::Wavetable)
            continue;
        if (osc.shape == kRemovedWavetable) {
            osc.type = OscType::Analog;
            osc.shape = AnalogShape::Saw;
        } else if (osc.shape > kRemovedWavetable) {
            --osc.shape;
        }
    }
}

int nearestBandOnLogScale(float hz, std::span<const float> centresHz) noexcept
{
    constexpr float kLowestFrequencyHz = 1.0f;
    constexpr float kFarDistance = 1e9f;
    const float f = hz > kLowestFrequencyHz ? hz : kLowestFrequencyHz;  // also replaces a frequency that is NaN
    int best = 0;
    float bestDistance = kFarDistance;
    for (std::size_t i = 0; i < centresHz.size(); ++i) {
        // Absolute log ratio, so an octave counts the same everywhere: 1200 Hz is 0.18 from 1000
        // Hz and 0.51 from 2000 Hz, so band 5 wins.
        const float distance = std::fabs(std::log(f / centresHz[i]));
        if (distance < bestDistance) {  // strictly nearer: of equal distances the lower band stays
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

void foldLegacyEq(Patch& patch) noexcept
{
    constexpr float kSmallestFoldedGainDb = 0.05f;
    constexpr float kGraphicLimitDb = 12.0f;
    EqSettings& eq = patch.eq;
    // All three gains and frequencies are copied first; the three gains are cleared afterwards
    // even when skipped as too small.
    const struct {
        float gainDb;
        float hz;
    } bands[] = {{eq.low, eq.lowF}, {eq.mid, eq.midF}, {eq.high, eq.highF}};

    for (const auto& band : bands) {
        if (!std::isfinite(band.gainDb) || std::fabs(band.gainDb) < kSmallestFoldedGainDb)
            continue;
        float& target = eq.g[nearestBandOnLogScale(band.hz, graphicEqFrequencies)];
        // The inner clamp limits what one band adds and the outer one limits the sum: a band at 10
        // dB receiving 18 dB gets 10 + 12, held at 12.
        target = std::clamp(target + std::clamp(band.gainDb, -kGraphicLimitDb, kGraphicLimitDb), -kGraphicLimitDb,
                            kGraphicLimitDb);
    }
    eq.low = 0.0f;
    eq.mid = 0.0f;
    eq.high = 0.0f;
}

}  // namespace vantik
