// The engine's preparation and reset: sizes everything the render path writes, then returns the
// engine to rest.

#include "engine/host/Engine.h"

#include <algorithm>
#include <cmath>

namespace vantik {

namespace {

// Beta handed to both stages of each decimator when prepare designs them.
constexpr double kDecimatorKaiserBeta = 12.0;
constexpr int kScratchGuardSamples = 32;

}  // namespace

double validSampleRate(double sampleRate) noexcept
{
    // The negated comparison also rejects NaN, and isfinite rejects infinity: 1000, NaN and +inf
    // all give 48000, while 1e6 gives 768000.
    if (!(sampleRate > Engine::kMinSampleRate) || !std::isfinite(sampleRate))
        return Engine::kDefaultSampleRate;
    return std::min(sampleRate, Engine::kMaxSampleRate);
}

void Engine::prepare(double newSampleRate, int newMaxBlock)
{
    sampleRate = validSampleRate(newSampleRate);
    maxBlock = std::clamp(newMaxBlock, kMinBlock, kMaxBlock);

    // Every voice is rebuilt in its default state, so notes sounding before a second prepare are
    // dropped.
    voices.assign(kVoiceCount, Voice{});
    // Capacity is reserved here, while processing is stopped; the clear that follows keeps it.
    heldNotes.reserve(kMaxHeldNotes);
    heldNotes.clear();
    arpSounding.reserve(kMaxSoundingNotes);
    arpSounding.clear();

    fx.allocate(sampleRate);

    // Each scratch buffer covers a whole segment at the largest factor plus a guard: maxBlock 512
    // gives 4 * 512 + 32 = 2080 floats.
    const std::size_t scratch = static_cast<std::size_t>(kMaxFactor * maxBlock + kScratchGuardSamples);
    for (Oversampler& d : decimators) {
        // A stage already designed keeps its design, so a second prepare only resizes the buffers.
        if (!d.stageA.designed)
            d.stageA.design(kDecimatorKaiserBeta);
        if (!d.stageB.designed)
            d.stageB.design(kDecimatorKaiserBeta);
        d.intermediate.assign(scratch, 0.0f);
    }
    mixLeft.assign(scratch, 0.0f);
    mixRight.assign(scratch, 0.0f);

    prepared = true;
    // reset allocates nothing and works on the voices just assigned above.
    reset();
}

void Engine::reset() noexcept
{
    for (Voice& v : voices)
        v = Voice{};
    std::fill(std::begin(voiceFromKey), std::end(voiceFromKey), false);
    heldNotes.clear();
    bendSmoothed = 0.0f;
    modWheelSmoothed = 0.0f;
    pitchWheel = 0;
    modWheel = 0.0f;
    sustainPedal = false;
    // At 1, the block driver renders one sample and then ticks the arpeggiator.
    arpTimer = 1.0;
    arpGateOpen = 0;
    arpSounding.clear();
    fx.clear();
    fx.faultLatched = false;
    decimators[0].clearHistory();
    decimators[1].clearHistory();
    // -1 matches no factor, so the next voice render records its factor and clears the decimator
    // history again.
    lastFactor = -1;
    oscSmoothingReady = false;
    smoothingStarted = false;
}

void Engine::clearHeldSound() noexcept
{
    for (Voice& v : voices) {
        resetFilters(v);
        v.stealFade = 0.0f;
        v.lastOut[0] = v.lastOut[1] = 0.0f;
        v.heldOut[0] = v.heldOut[1] = 0.0f;
    }
    decimators[0].clearHistory();
    decimators[1].clearHistory();
    fx.clear();
}

std::size_t Engine::memoryBytes() const noexcept
{
    // Counts capacities, not sizes, so reserved but unused room is included.
    std::size_t bytes = sizeof(Engine) + voices.size() * sizeof(Voice);
    bytes += heldNotes.capacity() * sizeof(HeldNote) + arpSounding.capacity() * sizeof(int);
    bytes += fx.lineBytes();
    bytes += (mixLeft.capacity() + mixRight.capacity()) * sizeof(float);
    for (const Oversampler& d : decimators)
        bytes += d.intermediate.capacity() * sizeof(float);
    return bytes;
}

}  // namespace vantik
