/*
 * Sizes the per-slot chorus, delay and reverb lines for a sample rate, returns the output chain to
 * silence and reports how much line memory is held. allocate assigns zero-filled storage and so
 * allocates; clear only rewinds write positions and sets the fresh flags, then hands the filters'
 * small states to clearRecursive, so its cost does not grow with line length.
 */
#include "engine/output/FxState.h"

#include <algorithm>

namespace vantik {

namespace {

constexpr double kChorusLineSeconds = 0.05;
constexpr double kDelayLineSeconds = 2.0;
constexpr int kLineGuardSamples = 16;
constexpr int kReverbMinLineSamples = 80;
constexpr double kReverbReferenceRate = 48000.0;
constexpr int kReverbLineSamplesAt48k[ReverbState::kLines] = {1117, 1259, 1381, 1499, 1607, 1741, 1867, 1987};

}  // namespace

int chorusLineLength(double sampleRate) noexcept
{
    // Truncated, then padded by the guard samples; at 48 kHz this gives 2400 + 16 = 2416 samples.
    return static_cast<int>(kChorusLineSeconds * sampleRate) + kLineGuardSamples;
}

int delayLineLength(double sampleRate) noexcept
{
    // At 48 kHz: 96000 + 16 = 96016 samples per line.
    return static_cast<int>(kDelayLineSeconds * sampleRate) + kLineGuardSamples;
}

// The table is indexed without a check, so line must lie within 0 .. ReverbState::kLines - 1.
int reverbLineLength(int line, double sampleRate) noexcept
{
    const double scaled = kReverbLineSamplesAt48k[line] * sampleRate / kReverbReferenceRate;
    return std::max(kReverbMinLineSamples, static_cast<int>(scaled));
}

void FxState::allocate(double sampleRate)
{
    for (FxSlotState& s : slot) {
        for (std::vector<float>& line : s.chorus.line)
            line.assign(static_cast<std::size_t>(chorusLineLength(sampleRate)), 0.0f);
        for (std::vector<float>& line : s.delay.line)
            line.assign(static_cast<std::size_t>(delayLineLength(sampleRate)), 0.0f);
        for (int k = 0; k < ReverbState::kLines; ++k)
            s.reverb.line[k].assign(static_cast<std::size_t>(reverbLineLength(k, sampleRate)), 0.0f);
    }
}

void FxState::clearRecursive() noexcept
{
    for (FxSlotState& s : slot) {
        s.delay.damping[0] = s.delay.damping[1] = 0.0f;
        std::fill(std::begin(s.reverb.damping), std::end(s.reverb.damping), 0.0f);
    }
    for (int i = 0; i < kGraphicEqBands; ++i) {
        eqLeft[i].z1 = eqLeft[i].z2 = 0.0f;
        eqRight[i].z1 = eqRight[i].z2 = 0.0f;
    }
    dcLastIn[0] = dcLastIn[1] = 0.0f;
    dcLastOut[0] = dcLastOut[1] = 0.0f;
}

void FxState::clear() noexcept
{
    for (FxSlotState& s : slot) {
        s.chorus.writePos = 0;
        s.chorus.fresh = true;
        s.delay.writePos = 0;
        s.delay.fresh = true;
        for (int k = 0; k < ReverbState::kLines; ++k) {
            s.reverb.writePos[k] = 0;
            s.reverb.fresh[k] = true;
        }
    }
    // The chorus phases are not touched here, so the LFOs run on across a clear.
    clearRecursive();
    std::fill(std::begin(eqSmoothedDb), std::end(eqSmoothedDb), 0.0f);
    // The sentinel lies far beyond any clamped gain, so the next update redesigns every band that
    // is not flat.
    std::fill(std::begin(eqDesignDb), std::end(eqDesignDb), kNoDesignGainDb);
    // With eqStarted false, the next update jumps each band straight to its target instead of
    // gliding from 0 dB.
    eqStarted = false;
    std::fill(std::begin(mixSmoothed), std::end(mixSmoothed), kMixNotStarted);
}

std::size_t FxState::lineBytes() const noexcept
{
    std::size_t samples = 0;
    for (const FxSlotState& s : slot) {
        // Capacity, not size, so the count is the storage actually reserved.
        samples += s.chorus.line[0].capacity() + s.chorus.line[1].capacity();
        samples += s.delay.line[0].capacity() + s.delay.line[1].capacity();
        for (const std::vector<float>& line : s.reverb.line)
            samples += line.capacity();
    }
    return samples * sizeof(float);
}

}  // namespace vantik
