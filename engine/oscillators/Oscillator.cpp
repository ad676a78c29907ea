/*
 * Implements the oscillator's per-sample road: phase increments from frequencies, the bank slot
 * and frames for a setting, and the table read. A table read applies optional phase distortion,
 * then crossfades two frames at one mip level. oscTick hands the FM and noise types to their own
 * ticks; otherwise it applies hard sync, reads the table at the current phase and then advances
 * that phase. The read is split into chooseTable, readChosenTable and readChosenLevels, so a
 * caller can choose the table once and reuse it.
 */
#include "engine/oscillators/Oscillator.h"

#include <emmintrin.h>

#include <cmath>

#include "engine/common/Clamp.h"
#include "engine/oscillators/FmOscillator.h"
#include "engine/oscillators/Noise.h"
#include "engine/common/TableIndex.h"
#include "engine/wavetables/Bank.h"

namespace vantik {

namespace {

constexpr float kSyncThreshold = 0.001f;   // sync at or below this does nothing
// syncSpeed maps sync s to 7 s + 1; for example, sync 0.5 runs the master at 4.5 times the
// increment.
constexpr double kSyncMaxSpeedup = 7.0;    // master runs 1 .. 8 times faster
// Shapes 1..6 map to slots kFirstAnalogSlot + 1 .. + 6.
constexpr int kAnalogShapesBeyondSaw = 6;  // analog shapes 1..6 have their own slot

}  // namespace

double phaseIncrement(double frequency, double sampleRate) noexcept
{
    const double f = frequency / sampleRate;
    // !(f > 0) catches negative, zero and NaN together. For example, 1000 Hz at 48000 Hz gives
    // about 0.0208, while 30000 Hz gives 0.625, which is capped to 0.47.
    if (!(f > 0.0))
        return 0.0;
    return f < kMaxPhaseIncrement ? f : kMaxPhaseIncrement;
}

void phaseIncrements(const double* frequency, double sampleRate, int n, double* out) noexcept
{
    const __m128d rate = _mm_set1_pd(sampleRate);
    const __m128d most = _mm_set1_pd(kMaxPhaseIncrement);
    int k = 0;
    for (; k + 2 <= n; k += 2) {
        // The minimum takes its second operand unless the first is less, as the comparison does;
        // NaN and increments not above 0 give +0.
        const __m128d f = _mm_div_pd(_mm_loadu_pd(frequency + k), rate);
        // The compare mask is all zero bits for NaN or f <= 0, so those lanes store +0, as
        // phaseIncrement returns.
        _mm_storeu_pd(out + k, _mm_and_pd(_mm_cmpgt_pd(f, _mm_setzero_pd()), _mm_min_pd(f, most)));
    }
    // An odd last element goes through the scalar form.
    for (; k < n; ++k)
        out[k] = phaseIncrement(frequency[k], sampleRate);
}

double syncSpeed(float sync) noexcept { return kSyncMaxSpeedup * sync + 1.0; }

int oscTableSlot(int type, int shape) noexcept
{
    if (type == OscType::Wavetable)
        return shape < 0 ? 0 : (shape < wt::kNumWavetables ? shape : wt::kNumWavetables - 1);
    if (shape >= 1 && shape <= kAnalogShapesBeyondSaw)
        return wt::kFirstAnalogSlot + shape;
    // Shape 0, negative shapes and shapes above 6 all read the saw slot.
    return wt::kFirstAnalogSlot;
}

TableChoice chooseTable(const OscSettings& settings) noexcept
{
    const wt::BankTable& table = wt::Bank::instance().table(oscTableSlot(settings.type, settings.shape));
    return {&table, chooseFrames(table.frames, settings.position)};
}

float readTable(const OscSettings& settings, double phase, double frequency, double bandLimit, bool cubic) noexcept
{
    return readChosenTable(chooseTable(settings), settings, phase, frequency, bandLimit, cubic);
}

float readChosenTable(const TableChoice& choice, const OscSettings& settings, double phase, double frequency,
                      double bandLimit, bool cubic) noexcept
{
    // pd at or below the threshold reads the undistorted phase.
    if (settings.pd > kPdThreshold)
        phase = distortedPhase(phase, settings.pd);
    return readChosenLevels(choice, phase, frequency, bandLimit, cubic);
}

float readChosenLevels(const TableChoice& choice, double phase, double frequency, double bandLimit, bool cubic) noexcept
{
    // mipLevel answers 0..10 for every input, NaN included.
    const int level = wt::Bank::mipLevel(frequency > 1.0 ? frequency : 1.0, bandLimit);
    const wt::BankTable& table = *choice.table;
    const FrameChoice& frames = choice.frames;

    const float a = wt::Bank::readLevel(table.level(frames.frame0, level), phase, cubic);
    // A crossfade of 0 (one-frame tables, or position at the last frame) skips the second read.
    if (frames.crossfade == 0.0f)
        return a;
    const float b = wt::Bank::readLevel(table.level(frames.frame1, level), phase, cubic);
    // Linear blend: a = 0.2, b = 0.6 and crossfade 0.25 give 0.3.
    return a + (b - a) * frames.crossfade;
}

void oscTick(const OscSettings& settings, OscState& state, double frequency, double sampleRate, double bandLimit,
             bool cubic, float& out) noexcept
{
    // Computed before the type dispatch, so the FM tick also receives the capped increment.
    const double f = phaseIncrement(frequency, sampleRate);

    if (settings.type == OscType::Fm) {
        out = fmTick(settings, state, f);
        return;
    }
    if (settings.type == OscType::Noise) {
        out = noiseTick(state, settings.shape, settings.position);
        return;
    }

    if (settings.sync > kSyncThreshold) {
        state.syncPhase += syncSpeed(settings.sync) * f;
        // Written as !(x < 1) so a NaN master phase also wraps and resets the phase.
        if (!(state.syncPhase < 1.0)) {
            state.syncPhase = wrapPhase(state.syncPhase);
            state.phase = 0.0;
        }
    }
    // The read comes before the advance, so the sample right after a sync reset reads phase 0.
    out = readTable(settings, state.phase, frequency, bandLimit, cubic);
    state.phase = wrapPhase(state.phase + f);
}

}  // namespace vantik
