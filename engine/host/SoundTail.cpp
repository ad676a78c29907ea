#include "engine/host/SoundTail.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/common/Clamp.h"
#include "engine/host/Engine.h"
#include "engine/modulation/Envelope.h"
#include "engine/output/Effects.h"
#include "engine/output/FxState.h"
#include "engine/output/GraphicEqualiser.h"
#include "engine/voices/ArpGate.h"
#include "engine/voices/VoiceSampleContext.h"
#include "patch/GraphicEq.h"

namespace vantik {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The tail is counted from a sound at most this far above full scale at the output: one that drives the soft
// limiter this hard is already heavily distorted.
constexpr double kOutputHeadroomDb = 12.0;
// The DC blocker (about 5 ms), the master gain's smoothing (12 ms) and the decimators (at most 185 host
// samples) settle within this, from any level the chain can hold, at every rate above 1 kHz.
constexpr double kOutputSettleSeconds = 0.25;
// A voice ends once its amplifier envelope has fallen this far below full level.
const double kReleaseRangeDb = -20.0 * std::log10(static_cast<double>(kVoiceEndLevel));

double decibels(double gain) noexcept { return 20.0 * std::log10(gain); }

// Passes round a loop that loses lossDb per pass before a sound falls through rangeDb, plus the pass that
// leaves the loop.
double passesThrough(double rangeDb, double lossDb) noexcept
{
    if (!(lossDb > 0.0))
        return kInfinity;
    return std::ceil(std::max(0.0, rangeDb) / lossDb) + 1.0;
}

// Seconds for the amplifier envelope to release from full level to where the voice ends, at the oversampled
// rate, with the coefficient the voice render uses.
double releaseSeconds(const Patch& patch, double sampleRate) noexcept
{
    const double voiceRate = sampleRate * oversamplingFactor(patch.global.quality);
    const double c = envCoefficients(patch.env[0], voiceRate).release;
    if (c >= 1.0)
        return 1.0 / voiceRate;
    if (!(c > 0.0))
        return kInfinity;
    const double samples = std::ceil(std::log(static_cast<double>(kVoiceEndLevel)) / std::log1p(-c)) + 1.0;
    return samples / voiceRate;
}

FxRingBound ringBound(const FxSlot& slot, double sampleRate) noexcept
{
    switch (slot.type) {
    case FxType::Chorus:
        return chorusRingBound(chorusSettings(slot, sampleRate));
    case FxType::Delay:
        return delayRingBound(delaySettings(slot, sampleRate), sampleRate);
    default:  // every other type is the reverb
        return reverbRingBound(reverbSettings(slot), sampleRate);
    }
}

// The active equaliser bands: their boosts add to the level a ring starts from (at worst they all peak at one
// frequency), and the bands in series ring for as long as the slowest poles take to fall through the range.
struct EqTail {
    double boostDb = 0.0;
    double ringSeconds = 0.0;
};

float bandGainDb(float gain) noexcept { return clampSetting(gain, -kEqMaxGainDb, kEqMaxGainDb); }

EqTail equaliserTail(const Patch& patch, double sampleRate, double rangeDb) noexcept
{
    EqTail t;
    for (float g : patch.eq.g)
        if (std::fabs(bandGainDb(g)) > kEqFlatDb)
            t.boostDb += std::max(0.0f, bandGainDb(g));
    for (int i = 0; i < kGraphicEqBands; ++i) {
        const float g = bandGainDb(patch.eq.g[i]);
        if (std::fabs(g) <= kEqFlatDb)
            continue;
        EqSection s;
        designPeakingSection(s, g, graphicEqFrequencies[(size_t) i], sampleRate);
        // Poles of z^2 + a1 z + a2: complex with radius sqrt(a2), or two real ones.
        const double a1 = s.a1, a2 = s.a2, disc = a1 * a1 - 4.0 * a2;
        const double radius = disc < 0.0 ? std::sqrt(a2) : (std::fabs(a1) + std::sqrt(disc)) / 2.0;
        t.ringSeconds = std::max(t.ringSeconds, passesThrough(rangeDb + t.boostDb, -decibels(radius)) / sampleRate);
    }
    return t;
}

}  // namespace

unsigned fxSlotsWithMixRoutes(const ModRoute (&route)[ModDest::Count][kRoutesPerDest]) noexcept
{
    unsigned slots = 0;
    for (int s = 0; s < kFxSlotCount; ++s)
        for (const ModRoute& cell : route[ModDest::Fx1Mix + s])
            if (cell.src >= 0 && cell.src < ModSource::Count)
                slots |= 1u << s;
    return slots;
}

double soundTailSeconds(const Patch& patch, double hostRate, unsigned routedFxSlots) noexcept
{
    const double sampleRate = validSampleRate(hostRate);  // the rate the engine runs at

    // The voices: the last note the arpeggiator started holds its level until its gate closes; then the
    // amplifier envelope falls through kReleaseRangeDb at a steady rate and the voice ends.
    const double hold = patch.arp.mode != ArpMode::Off
                            ? (std::ceil(arpGateSamples(patch.arp, sampleRate, true)) + 1.0) / sampleRate
                            : 0.0;
    const double release = releaseSeconds(patch, sampleRate);
    const double voicesEnd = hold + release;
    const double releaseRate = kReleaseRangeDb / release;  // dB per second

    const EqTail eq = equaliserTail(patch, sampleRate, kOutputHeadroomDb - kTailSilenceDb);

    // The effect slots in series. Each passes the sound on at most at its dry share plus its wet share times its
    // gain; the slowest loop sets how fast the rings die away once the voices fall quicker than it.
    double gainDb = eq.boostDb;
    double slowestRate = kInfinity, slowestPass = 0.0, lastPasses = 0.0;
    for (int s = 0; s < kFxSlotCount; ++s) {
        const FxSlot& slot = patch.fx[s];
        const bool routed = ((routedFxSlots >> s) & 1u) != 0;
        if (slot.type == FxType::Off || !(slot.mix > kFxMixOff || routed))
            continue;
        const FxRingBound b = ringBound(slot, sampleRate);
        const double mix = routed ? 1.0 : clampSetting(static_cast<double>(slot.mix), 0.0, 1.0);
        gainDb += decibels(1.0 - mix + mix * b.wetGain);
        const double pass = b.passSamples / sampleRate;
        lastPasses += pass;
        const double rate = b.lossDb / pass;
        if (rate < slowestRate) {
            slowestRate = rate;
            slowestPass = pass;
        }
    }

    // The voices' last sound, or the rings of the loops, leave through every slot's longest pass.
    double end = voicesEnd;
    if (slowestRate < kInfinity) {
        if (!(slowestRate > 0.0))
            return kInfinity;
        // A loop sums the voices' sound of many passes; at most a geometric series whose ratio is how much the
        // two rates differ over one pass, and never more terms than the passes of the whole ring.
        const double ringPasses = (kOutputHeadroomDb + gainDb - kTailSilenceDb) / (slowestRate * slowestPass) + 1.0;
        const double ratio = std::pow(10.0, -std::fabs(releaseRate - slowestRate) * slowestPass / 20.0);
        const double sumDb = decibels(std::min(1.0 / (1.0 - ratio), ringPasses));
        const double startDb = kOutputHeadroomDb + gainDb + sumDb - kTailSilenceDb;
        // The level falls at the slower of the voices' and the loop's rates: the latest silence comes from the
        // note's release, or from where the voices end.
        const double fromRelease = hold + startDb / slowestRate;
        const double fromVoicesEnd = voicesEnd + (startDb - kReleaseRangeDb) / slowestRate;
        end = std::max({end, fromRelease, fromVoicesEnd});
    }
    end += lastPasses;

    const double total = end + eq.ringSeconds + kOutputSettleSeconds;
    return std::isfinite(total) ? total : kInfinity;
}

double soundTailSeconds(const Patch& patch, double sampleRate) noexcept
{
    return soundTailSeconds(patch, sampleRate, fxSlotsWithMixRoutes(patch.route));
}

}  // namespace vantik
