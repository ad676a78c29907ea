/*
 * Produces one oscillator's samples for a voice in two ways. renderGeneralOscillator gives a
 * single stereo sample with optional modulation of level, position, FM index, pan and pitch, and
 * with unison copies. Table-reading copies without phase distortion go side by side through
 * readTableCopies; other copies are read or ticked one at a time, and the copies are summed with
 * pan gains, then scaled by level over the root of the copy count. tickPlainOscillator runs an
 * unmodulated oscillator ahead in spans of up to 32 samples, and mixPlainRun adds each span into
 * the outputs with fixed pan gains while tracking the peak. plainOscSettings gives both paths the
 * same clamped position and FM index.
 */
#include "engine/oscillators/VoiceOscillators.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "engine/common/Clamp.h"
#include "engine/oscillators/FmOscillator.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/oscillators/Noise.h"
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/RunMix.h"
#include "engine/oscillators/TableCopies.h"
#include "engine/oscillators/UnisonSpread.h"

namespace vantik {

namespace {

constexpr int kPlainRunSamples = 32;  // samples a plain oscillator is run ahead at a time

bool readsTable(const OscSettings& osc)
{
    // An oscillator reads its table only when it is neither noise nor FM and its sync is at or
    // below kOffThreshold.
    return osc.type != OscType::Noise && osc.type != OscType::Fm && osc.sync <= kOffThreshold;
}

void advancePhase(double& phase, double increment)
{
    // Only a phase at or above 1 is wrapped: 0.95 + 0.1 gives 1.05, which becomes 0.05.
    phase += increment;
    if (phase >= 1.0)
        phase -= std::floor(phase);
}

// One copy's sample, read from the table or ticked.
float tickCopy(const OscSettings& s, OscState& state, double& phase, double frequency, const VoiceRenderSetup& setup)
{
    // A table read leaves the phase to this function, whereas oscTick advances the state itself.
    if (readsTable(s)) {
        const float y = readTable(s, phase, frequency, setup.bandLimit, setup.hires);
        advancePhase(phase, frequency / setup.sampleRate);
        return y;
    }
    float y = 0.0f;
    oscTick(s, state, frequency, setup.sampleRate, setup.bandLimit, setup.hires, y);
    return y;
}

// tickCopy of a table-reading copy, from the table chosen once for the sample's copies.
float readCopy(const TableChoice& choice, const OscSettings& s, double& phase, double frequency,
               const VoiceRenderSetup& setup)
{
    // This is the same as tickCopy's table branch, but it reuses the choice made once for all of
    // the sample's copies.
    const float y = readChosenTable(choice, s, phase, frequency, setup.bandLimit, setup.hires);
    advancePhase(phase, frequency / setup.sampleRate);
    return y;
}

}  // namespace

// Only position, clamped to [0, 1], and index, clamped to [0, kMaxModulatedFmIndex], change; every
// other field is copied as it is.
OscSettings plainOscSettings(const OscSettings& osc)
{
    OscSettings s = osc;
    s.position = clampSetting(osc.position, 0.0f, 1.0f);
    s.index = clampSetting(osc.index, 0.0f, kMaxModulatedFmIndex);
    return s;
}

bool renderGeneralOscillator(const Patch& patch, int osc, OscState& state, float levelSmoothed, const float* sources,
                             const VoiceRenderSetup& setup, double base, float detune, float& l, float& r,
                             CopyReadMemo* memo)
{
    const bool routed = setup.routed[osc];
    const float level =
        routed ? oscLevelModulated(patch, osc, levelSmoothed, sources) : clampSetting(levelSmoothed, 0.0f, 1.0f);
    // A NaN level also fails this test, and on a false return l and r are left untouched.
    if (!(level >= kOscSilentLevel))
        return false;

    OscSettings s = plainOscSettings(patch.osc[osc]);
    double frequency = base;
    float pan = clampSetting(patch.osc[osc].pan, -1.0f, 1.0f);
    if (routed) {
        s.position = oscPositionModulated(patch, osc, sources);
        if (s.type == OscType::Fm)
            s.index = oscFmIndexModulated(patch, osc, sources);
        if (!setup.fixedPan[osc])
            pan = oscPanModulated(patch, osc, sources);
        // Without pitch modulation the factor is exp2(0), 1: the frequency stays base.
        const float pitchMod = oscPitchMod(patch, osc, sources);
        // pitchMod is in semitones, so 12 doubles the frequency and -12 halves it.
        if (pitchMod != 0.0f)
            frequency = base * std::exp2(static_cast<double>(pitchMod) / 12.0);
    }

    const int copies = setup.copies;
    // A single copy has no detune; its gains come from the setup unless the pan is modulated.
    if (copies == 1) {
        float gainL = setup.panL[osc];
        float gainR = setup.panR[osc];
        if (!setup.fixedPan[osc]) {
            const PanGains g = panGains(pan);
            gainL = static_cast<float>(g.left);
            gainR = static_cast<float>(g.right);
        }
        const float y = tickCopy(s, state, state.phase, frequency, setup);
        // The order level * (gain * y) matches mixPlainRun's per-sample product.
        l = level * (gainL * y);
        r = level * (gainR * y);
        return true;
    }

    const bool noise = s.type == OscType::Noise;
    const bool table = readsTable(s);
    // The table is chosen once here and shared by every copy of the sample.
    const TableChoice choice = table ? chooseTable(s) : TableChoice{};
    float sumL = 0.0f;
    float sumR = 0.0f;
    float y0 = 0.0f;
    // after0 records the state as the first copy left it, so that later copies can restore it.
    OscState after0;
    VoiceRenderSetup::CopyRatios& ratios = setup.copyRatios;
    // The setup's ratios are recomputed only when detune differs from the cached value. A NaN
    // detune never compares equal, so it recomputes every time.
    if (!(ratios.detune == detune)) {
        for (int j = 0; j < copies; ++j)
            ratios.ratio[j] = unisonCopyRatio(j, copies, detune, patch.unison);
        ratios.detune = detune;
    }
    float y[kUnisonCopies];
    // Phase distortion above its threshold rules out the lane reads, and those copies take the
    // per-copy loop below.
    if (table && !(s.pd > kPdThreshold)) {  // the copies' table reads side by side
        double* copyPhase[kUnisonCopies];
        // Copy 0 owns state.phase, and copy j owns state.unisonPhase[j].
        for (int j = 0; j < copies; ++j)
            copyPhase[j] = j == 0 ? &state.phase : &state.unisonPhase[j];
        readTableCopies(choice, frequency, ratios.ratio, copyPhase, copies, setup.bandLimit, setup.sampleRate,
                        setup.hires, y, memo);
    } else {
        double copyFrequency[kUnisonCopies];
        for (int j = 0; j < copies; ++j)
            copyFrequency[j] = frequency * ratios.ratio[j];  // unisonCopyFrequency
        for (int j = 0; j < copies; ++j) {
            if (table) {
                y[j] = readCopy(choice, s, j == 0 ? state.phase : state.unisonPhase[j], copyFrequency[j], setup);
            } else if (j == 0) {
                // The first copy ticks normally, and its result and resulting state are kept for
                // the copies that follow.
                y[j] = y0 = tickCopy(s, state, state.phase, copyFrequency[j], setup);
                after0 = state;
            } else if (noise) {
                // Unison noise copies alternate the first copy's sample and its negation.
                y[j] = (j % 2 == 0) ? y0 : -y0;
            } else {
                // The copy ticks the oscillator's state from its own phase; everything else the
                // tick moves returns to where the first copy left it.
                state.phase = state.unisonPhase[j];
                // The copy ticks from its own phase, its new phase is saved, and then phase,
                // syncPhase, fmPhase and gritFeedback are put back to after0.
                oscTick(s, state, copyFrequency[j], setup.sampleRate, setup.bandLimit, setup.hires, y[j]);
                state.unisonPhase[j] = state.phase;
                state.phase = after0.phase;
                state.syncPhase = after0.syncPhase;
                state.fmPhase = after0.fmPhase;
                state.gritFeedback = after0.gritFeedback;
            }
        }
    }
    for (int j = 0; j < copies; ++j) {
        // An unmodulated pan is the same for the whole call: its copies' gains come from the setup.
        double gainL, gainR;
        // A fixed pan takes the setup's per-copy gains; a modulated pan recomputes them from this
        // call's pan.
        if (setup.fixedPan[osc]) {
            gainL = setup.copyGainL[osc][j];
            gainR = setup.copyGainR[osc][j];
        } else {
            const PanGains g = unisonCopyPan(j, copies, pan, patch.unison);
            gainL = g.left;
            gainR = g.right;
        }
        sumL += static_cast<float>(gainL) * y[j];
        sumR += static_cast<float>(gainR) * y[j];
    }
    // With 4 copies each at gain 1 and sample y, the sum is 4y and the output is level * 4y / 2,
    // which is 2 * level * y.
    const float norm = std::sqrt(static_cast<float>(copies));
    l = level * sumL / norm;
    r = level * sumR / norm;
    return true;
}

void tickPlainOscillator(const OscSettings& osc, OscState& state, float levelSmoothed, float panL, float panR,
                         double base, const VoiceRenderSetup& setup, int n, float* left, float* right, float& peak)
{
    // A NaN level also returns here. This path applies no lower clamp, and mixPlainRun caps the
    // level only at 1.
    if (!(levelSmoothed >= kOscSilentLevel))
        return;
    const OscSettings s = plainOscSettings(osc);
    // The increment is the same for every sample of the run, so the oscillator is run ahead span
    // by span; any other type ticks sample by sample.
    const double f = phaseIncrement(base, setup.sampleRate);
    float y[kPlainRunSamples];
    // Spans are at most 32 samples, so n = 70 runs as 32, 32 and 6.
    for (int start = 0; start < n; start += kPlainRunSamples) {
        const int span = std::min(kPlainRunSamples, n - start);
        if (s.type == OscType::Fm)
            fmTickRun(s, state, f, span, y);
        else if (s.type == OscType::Noise)
            noiseTickRun(state, s.shape, s.position, span, y);
        else
            for (int k = 0; k < span; ++k)
                oscTick(s, state, base, setup.sampleRate, setup.bandLimit, setup.hires, y[k]);
        // The outputs are offset by start, while peak carries over from one span to the next.
        mixPlainRun(levelSmoothed, panL, panR, y, span, left + start, right + start, peak);
    }
}

void mixPlainRun(float levelSmoothed, float panL, float panR, const float* y, int n, float* left, float* right,
                 float& peak)
{
    // The level is capped at 1 but has no lower clamp here.
    const float level = std::min(levelSmoothed, 1.0f);
    RunMix mix(left, right, peak);  // peak is read first: it could alias the outputs
    const __m128 levelv = _mm_set1_ps(level);
    const __m128 gainL = _mm_set1_ps(panL);
    const __m128 gainR = _mm_set1_ps(panR);
    int k = 0;
    // Four samples are mixed at a time with the same level * (gain * x) order as the scalar tail,
    // which handles the remaining n % 4 samples.
    for (; k + 4 <= n; k += 4) {
        const __m128 x = _mm_loadu_ps(y + k);
        mix.four(k, _mm_mul_ps(levelv, _mm_mul_ps(gainL, x)), _mm_mul_ps(levelv, _mm_mul_ps(gainR, x)));
    }
    mix.joinLanes();
    for (; k < n; ++k)
        mix.one(k, level * (panL * y[k]), level * (panR * y[k]));
    peak = mix.peak();
}

}  // namespace vantik
