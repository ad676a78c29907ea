#pragma once

// State of the output chain: three effect slots, the twelve-band graphic equaliser, the DC blocker
// and the smoothed effect mixes. Every slot owns its own chorus, delay and reverb state, so two slots
// of the same type never write into one line.
//
// A clear does not zero the lines (a 2 s delay line holds 1.5 MB at 192 kHz, too much to zero within one
// block): it marks them fresh and moves their write positions to 0. Until a fresh line's write position first
// wraps, every sample at or after it is one written before the clear and reads as zero, so the line sounds as
// if it had been zeroed.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "patch/Patch.h"

namespace vantik {

struct ChorusState {
    std::vector<float> line[2];  // dry input history, left and right
    int writePos = 0;            // shared by both lines
    bool fresh = false;          // both lines: samples from writePos on read as zero
    double phase[2] = {};        // the two LFOs, 0..1
};

struct DelayState {
    std::vector<float> line[2];
    int writePos = 0;       // shared by both lines
    bool fresh = false;     // both lines: samples from writePos on read as zero
    float damping[2] = {};  // low-pass of the feedback, left and right
};

struct ReverbState {
    static constexpr int kLines = 8;
    std::vector<float> line[kLines];
    int writePos[kLines] = {};
    bool fresh[kLines] = {};     // line k: samples from writePos[k] on read as zero
    float damping[kLines] = {};  // low-pass of each line's output
};

// One peaking section in transposed direct form II; coefficients normalised by a0.
struct EqSection {
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;
};

struct FxSlotState {
    ChorusState chorus;
    DelayState delay;
    ReverbState reverb;
};

struct FxState {
    static constexpr float kNoDesignGainDb = 999.0f;  // no coefficients computed yet
    static constexpr float kMixNotStarted = -1.0f;    // the smoothed mix jumps to its first target

    FxSlotState slot[kFxSlotCount];
    EqSection eqLeft[kGraphicEqBands];
    EqSection eqRight[kGraphicEqBands];
    float eqSmoothedDb[kGraphicEqBands] = {};
    float eqDesignDb[kGraphicEqBands] = {999.0f, 999.0f, 999.0f, 999.0f, 999.0f, 999.0f,
                                         999.0f, 999.0f, 999.0f, 999.0f, 999.0f, 999.0f};
    bool eqStarted = false;
    float dcLastIn[2] = {};
    float dcLastOut[2] = {};
    float mixSmoothed[kFxSlotCount] = {kMixNotStarted, kMixNotStarted, kMixNotStarted};
    // Set by the non-finite guard once it has cleared the chain; while set, further non-finite
    // input is muted instead of clearing the whole chain again on every sample.
    bool faultLatched = false;
    std::uint32_t faultClears = 0;  // how often the guard has cleared the chain

    // Sizes every line for the sample rate and fills it with zeros (message thread).
    void allocate(double sampleRate);
    // Returns the chain to silence; the chorus LFO phases are kept. Marks the lines fresh instead of zeroing
    // them, so it costs the same whatever their length.
    void clear() noexcept;
    // Clears only the small recursive states (equaliser, DC blocker, dampings).
    void clearRecursive() noexcept;
    // Bytes held by the lines.
    std::size_t lineBytes() const noexcept;
};

// Line lengths in samples for a rate; every conversion to an integer truncates toward zero.
int chorusLineLength(double sampleRate) noexcept;
int delayLineLength(double sampleRate) noexcept;
int reverbLineLength(int line, double sampleRate) noexcept;

}  // namespace vantik
