#include "engine/oscillators/FmOscillator.h"

#include <cmath>

#include "engine/common/Clamp.h"
#include "engine/oscillators/FmSineTable.h"
#include "engine/common/TableIndex.h"

namespace vantik {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kGritSinePoints = 256;
constexpr double kGritFeedback = 0.18;   // modulator self-feedback, in cycles per unit

// The coarse grit sine at point i (any i >= 0), computed rather than stored.
double gritSine(int i) noexcept
{
    return std::sin(kTwoPi * static_cast<double>(i % kGritSinePoints) / kGritSinePoints);
}

double gritRead(double cycles) noexcept
{
    const TablePosition p = tablePosition(kGritSinePoints * cycles, kGritSinePoints);
    return (1.0 - p.fraction) * gritSine(p.index) + p.fraction * gritSine(p.index + 1);
}

double sineRead(const float* table, double cycles) noexcept
{
    const TablePosition p = tablePosition(kFmSineTableSize * cycles, kFmSineTableSize - 1);
    const double t0 = table[p.index];
    const double t1 = table[p.index + 1];
    return t0 + (t1 - t0) * p.fraction;
}

// fracPhase for a running phase: inside (0, 1) the floor is 0 and x - 0 is x, so the common case
// skips the floor (0 itself and -0 take the full road, which turns -0 into +0).
inline double runningPhase(double x) noexcept
{
    return x > 0.0 && x < 1.0 ? x : fracPhase(x);
}

} // namespace

float fmTick(const OscSettings& settings, OscState& state, double f) noexcept
{
    const double ratio = settings.ratio > kFmMaxRatio ? kFmMaxRatio : atLeast(settings.ratio, kFmMinRatio);
    const double index = atLeast(settings.index, 0.0f);   // radians of phase deviation

    state.fmPhase = runningPhase(state.fmPhase + ratio * f);

    double out;
    if (settings.grit != 0) {
        const double m = gritRead(fracPhase(state.fmPhase + kGritFeedback * state.gritFeedback));
        state.gritFeedback = static_cast<float>(m);
        out = gritRead(fracPhase(index * m / kTwoPi + state.phase));
    } else {
        const float* table = fmSineTable();
        const double m = sineRead(table, runningPhase(state.fmPhase));
        out = sineRead(table, fracPhase(index * m / kTwoPi + state.phase));
    }
    state.phase = runningPhase(state.phase + f);
    return static_cast<float>(out);
}

void fmTickRun(const OscSettings& settings, OscState& state, double f, int n, float* out) noexcept
{
    const double ratio = settings.ratio > kFmMaxRatio ? kFmMaxRatio : atLeast(settings.ratio, kFmMinRatio);
    const double index = atLeast(settings.index, 0.0f);
    const double modulatorStep = ratio * f;
    double phase = state.phase;
    double fmPhase = state.fmPhase;

    if (settings.grit != 0) {
        float feedback = state.gritFeedback;
        for (int k = 0; k < n; ++k) {
            fmPhase = runningPhase(fmPhase + modulatorStep);
            const double m = gritRead(fracPhase(fmPhase + kGritFeedback * feedback));
            feedback = static_cast<float>(m);
            out[k] = static_cast<float>(gritRead(fracPhase(index * m / kTwoPi + phase)));
            phase = runningPhase(phase + f);
        }
        state.gritFeedback = feedback;
    } else {
        const float* table = fmSineTable();
        for (int k = 0; k < n; ++k) {
            fmPhase = runningPhase(fmPhase + modulatorStep);
            const double m = sineRead(table, runningPhase(fmPhase));
            out[k] = static_cast<float>(sineRead(table, fracPhase(index * m / kTwoPi + phase)));
            phase = runningPhase(phase + f);
        }
    }
    state.phase = phase;
    state.fmPhase = fmPhase;
}

} // namespace vantik
