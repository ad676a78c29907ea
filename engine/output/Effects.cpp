#include "engine/output/Effects.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/common/Clamp.h"

namespace vantik {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// A setting that is not a finite number reads as 0, so no delay time or LFO step can turn
// into a line index that is not a number.
float finiteOrZero(float x) noexcept { return std::isfinite(x) ? x : 0.0f; }

constexpr double kChorusRateBaseHz = 0.12;
constexpr double kChorusRatePerUnitHz = 1.5;
constexpr double kChorusRightRateRatio = 1.27;
constexpr double kChorusBaseMs = 7.0;
constexpr double kChorusBasePerUnitMs = 8.0;
constexpr double kChorusSweepMs = 3.0;
constexpr double kChorusSweepPerUnitMs = 16.0;

constexpr double kDelayBaseMs = 30.0;
constexpr double kDelayPerUnitMs = 900.0;
constexpr float kDelayRightRatio = 1.17f;
constexpr float kDelayMaxFeedback = 0.82f;
constexpr float kDelayMinDamp = 0.05f;
constexpr float kDelayMaxDamp = 0.95f;

constexpr float kReverbFeedbackBase = 0.32f;
constexpr float kReverbFeedbackPerUnit = 0.58f;
constexpr int kReverbReadAhead = 3;  // lines are read 3 samples after the write position
constexpr float kReverbInputGain = 0.22f;
constexpr float kReverbOutputGain = 0.28f;
constexpr float kHadamardScale = 0.35355339f;  // 1 / sqrt(8): keeps the mixing matrix orthonormal
constexpr float kDenormalFloor = 1e-20f;

constexpr double kNoReturnDb = std::numeric_limits<double>::infinity();

double lossDb(float feedback) noexcept { return feedback > 0.0f ? -20.0 * std::log10(feedback) : kNoReturnDb; }

// Samples by which a one-pole low-pass y += (x - y) * weight in a feedback path delays it at DC, where it
// passes everything.
double onePoleDelaySamples(float weight) noexcept { return (1.0 - weight) / weight; }

// Where a line's unwritten samples begin: the first one not yet written since a clear, or the line's end.
int unwrittenStart(bool fresh, int firstUnwritten, const std::vector<float>& line) noexcept
{
    return fresh ? firstUnwritten : static_cast<int>(line.size());
}

// Moves a write position on; the first wrap after a clear leaves the line written all through.
void advance(int& writePos, bool& fresh, const std::vector<float>& line) noexcept
{
    if (++writePos >= static_cast<int>(line.size())) {
        writePos = 0;
        fresh = false;
    }
}

}  // namespace

float readFractional(const std::vector<float>& line, int writePos, float delaySamples, int unwrittenFrom) noexcept
{
    const int length = static_cast<int>(line.size());
    const float len = static_cast<float>(length);
    float p = static_cast<float>(writePos) - delaySamples;
    p = p - std::floor(p / len) * len;
    if (p < 0.0f)
        p += len;
    if (!(p >= 0.0f && p < len))  // rounding at the top of the range, or a non-finite delay
        p = 0.0f;
    int i = static_cast<int>(p);
    if (i >= length)
        i = 0;
    int j = i + 1;
    if (j >= length)
        j = 0;
    const float frac = p - std::floor(p);
    const float a = i < unwrittenFrom ? line[static_cast<std::size_t>(i)] : 0.0f;
    const float b = j < unwrittenFrom ? line[static_cast<std::size_t>(j)] : 0.0f;
    return (1.0f - frac) * a + frac * b;
}

ChorusSettings chorusSettings(const FxSlot& slot, double sampleRate) noexcept
{
    const double a = finiteOrZero(slot.a), b = finiteOrZero(slot.b), c = finiteOrZero(slot.c);
    ChorusSettings s;
    s.phaseStep = (kChorusRatePerUnitHz * a + kChorusRateBaseHz) / sampleRate;
    s.baseDelay = (kChorusBasePerUnitMs * c + kChorusBaseMs) * sampleRate / 1000.0;
    s.sweepDelay = (kChorusSweepPerUnitMs * b + kChorusSweepMs) * sampleRate / 1000.0;
    return s;
}

void chorusSample(ChorusState& state, const ChorusSettings& s, float inL, float inR, float& wetL, float& wetR) noexcept
{
    const double steps[2] = {s.phaseStep, s.phaseStep * kChorusRightRateRatio};
    const float in[2] = {inL, inR};
    float wet[2];
    for (int side = 0; side < 2; ++side) {
        double& phase = state.phase[side];
        phase += steps[side];
        if (phase >= 1.0)
            phase -= 1.0;
        std::vector<float>& line = state.line[side];
        line[static_cast<std::size_t>(state.writePos)] = in[side];
        const double d = s.baseDelay + s.sweepDelay * (0.5 + 0.5 * std::sin(kTwoPi * phase));
        wet[side] = readFractional(line, state.writePos, static_cast<float>(d),
                                   unwrittenStart(state.fresh, state.writePos + 1, line));
    }
    wetL = wet[0];
    wetR = wet[1];
    advance(state.writePos, state.fresh, state.line[0]);
}

DelaySettings delaySettings(const FxSlot& slot, double sampleRate) noexcept
{
    DelaySettings s;
    const double left = (kDelayPerUnitMs * finiteOrZero(slot.a) + kDelayBaseMs) * sampleRate / 1000.0;
    s.delayL = static_cast<float>(left);
    s.delayR = kDelayRightRatio * s.delayL;
    s.feedback = clampSetting(slot.b, 0.0f, kDelayMaxFeedback);
    s.damp = clampSetting(slot.c, kDelayMinDamp, kDelayMaxDamp);
    return s;
}

void delaySample(DelayState& state, const DelaySettings& s, float inL, float inR, float& wetL, float& wetR) noexcept
{
    const int unwritten = unwrittenStart(state.fresh, state.writePos, state.line[0]);
    const float tapL = readFractional(state.line[0], state.writePos, s.delayL, unwritten);
    const float tapR = readFractional(state.line[1], state.writePos, s.delayR, unwritten);
    state.damping[0] += (tapL - state.damping[0]) * (1.0f - s.damp);
    state.damping[1] += (tapR - state.damping[1]) * (1.0f - s.damp);
    const std::size_t w = static_cast<std::size_t>(state.writePos);
    state.line[0][w] = inL + s.feedback * state.damping[0];
    state.line[1][w] = inR + s.feedback * state.damping[1];
    advance(state.writePos, state.fresh, state.line[0]);
    wetL = tapL;
    wetR = tapR;
}

ReverbSettings reverbSettings(const FxSlot& slot) noexcept
{
    const float a = clampSetting(slot.a, 0.0f, 1.0f);
    const float b = clampSetting(slot.b, 0.0f, 1.0f);
    ReverbSettings s;
    s.feedback = kReverbFeedbackPerUnit * a + kReverbFeedbackBase;
    s.damp = 1.0f - 0.55f * (0.7f * b + 0.2f);
    return s;
}

void reverbSample(ReverbState& state, const ReverbSettings& s, float inL, float inR, float& wetL, float& wetR) noexcept
{
    constexpr int kLines = ReverbState::kLines;
    float y[kLines];
    for (int k = 0; k < kLines; ++k) {
        const std::vector<float>& line = state.line[k];
        const int length = static_cast<int>(line.size());
        const int read = (state.writePos[k] + kReverbReadAhead) % length;
        const float x = read < unwrittenStart(state.fresh[k], state.writePos[k], line)
                            ? line[static_cast<std::size_t>(read)]
                            : 0.0f;
        state.damping[k] += (x - state.damping[k]) * s.damp;
        y[k] = state.damping[k];
    }
    // 8-point Walsh-Hadamard transform in natural order: y_j = sum_k (-1)^popcount(j & k) d_k.
    for (int half = 1; half < kLines; half *= 2)
        for (int base = 0; base < kLines; base += 2 * half)
            for (int i = base; i < base + half; ++i) {
                const float u = y[i], v = y[i + half];
                y[i] = u + v;
                y[i + half] = u - v;
            }
    const float input = kReverbInputGain * (inL + inR) / 2.0f;
    for (int k = 0; k < kLines; ++k) {
        y[k] *= kHadamardScale;
        float v = y[k] * s.feedback + input;
        if (std::fabs(v) < kDenormalFloor)
            v = 0.0f;
        std::vector<float>& line = state.line[k];
        line[static_cast<std::size_t>(state.writePos[k])] = v;
        advance(state.writePos[k], state.fresh[k], line);
    }
    wetL = kReverbOutputGain * (y[0] + y[2] + y[4] + y[6]);
    wetR = kReverbOutputGain * (y[1] + y[3] + y[5] + y[7]);
}

FxRingBound chorusRingBound(const ChorusSettings& s) noexcept
{
    return {1.0, kNoReturnDb, s.baseDelay + s.sweepDelay + 2.0};
}

FxRingBound delayRingBound(const DelaySettings& s, double sampleRate) noexcept
{
    // A delay beyond the line wraps round it, so no pass takes longer than the line.
    const double longest =
        std::min(static_cast<double>(std::max(s.delayL, s.delayR)), static_cast<double>(delayLineLength(sampleRate)));
    // Each line holds its input plus at most the feedback times its own level: 1 / (1 - feedback) of the input.
    return {1.0 / (1.0 - s.feedback), lossDb(s.feedback), longest + 1.0 + onePoleDelaySamples(1.0f - s.damp)};
}

FxRingBound reverbRingBound(const ReverbSettings& s, double sampleRate) noexcept
{
    constexpr double kLines = ReverbState::kLines;
    int longest = 0;
    for (int k = 0; k < ReverbState::kLines; ++k)
        longest = std::max(longest, reverbLineLength(k, sampleRate));
    // The mixing matrix is orthonormal and the dampings pass DC whole, so the eight lines together hold at most
    // sqrt(8) x the input gain / (1 - feedback) of the input, every pass through them loses at least the
    // feedback, and a wet channel sums four of them: at most 2 x its gain x the lines' whole level.
    const double lines = kReverbInputGain * std::sqrt(kLines) / (1.0 - s.feedback);
    const double wet = 2.0 * kReverbOutputGain * lines;
    return {wet, lossDb(s.feedback), longest + 1.0 + onePoleDelaySamples(s.damp)};
}

}  // namespace vantik
