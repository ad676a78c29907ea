/*
 * Works out, once per render call, everything a voice needs before its first sample.
 * makeVoiceRenderSetup fills rates, unison counts, smoothing, glide and fade coefficients, the
 * bend target, the modulation setup and the filter choices. It then calls classifyOscillators to
 * pick each oscillator's road, builds index lists and pitch ratios from those roads, and finally
 * sets pan gains. setOscPanGains needs copies and fixedPan already set, because it fills copy
 * gains only for fixedPan oscillators.
 */
#include "engine/oscillators/VoiceRenderSetup.h"

#include <algorithm>
#include <cmath>

#include "engine/common/Clamp.h"
#include "engine/oscillators/RenderList.h"
#include "engine/oscillators/UnisonSpread.h"

namespace vantik {

namespace {

constexpr int kMaxBendSemitones = 24;
constexpr float kPitchWheelCentre = 8192.0f;

// A cell counts as set when its source index is 0 or more.
bool cellSet(const ModRoute& cell) { return cell.src >= 0; }

bool rowSet(const Patch& patch, int row)
{
    for (const ModRoute& cell : patch.route[row])
        if (cellSet(cell))
            return true;
    return false;
}

bool readsTable(int type) { return type != OscType::Noise && type != OscType::Fm; }

// Per-sample one-pole coefficient for a time constant: 0.004 s at 48000 Hz gives 1 - exp(-1/192),
// about 0.0052.
double onePole(double seconds, double rate) { return 1.0 - std::exp(-1.0 / (seconds * rate)); }

}  // namespace

int unisonVoiceSetting(const Patch& patch)
{
    // std::round takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3; the result can be
    // below 1.
    return static_cast<int>(std::round(clampSetting(patch.unison.voices, -64.0f, 64.0f)));
}

void classifyOscillators(const Patch& patch, OscRoad (&road)[kOscCount], bool (&routed)[kOscCount])
{
    // A solo only counts on an enabled, unmuted oscillator, so a muted solo silences nobody.
    bool anySolo = false;
    for (const OscSettings& osc : patch.osc)
        anySolo = anySolo || (osc.enabled != 0 && osc.solo != 0 && osc.mute == 0);

    const bool stacked = unisonVoiceSetting(patch) >= 2;
    const bool detuneRouted = rowSet(patch, ModDest::UnisonDetune);
    // The first oscillator's random state also feeds the slots' sample-and-hold: rendered ahead, a
    // noise oscillator 0 would take its values in another order than sample by sample.
    bool slotUsed[kModSlotCount];
    modSlotsUsed(patch, slotUsed);
    bool anySlotUsed = false;
    for (const bool used : slotUsed)
        anySlotUsed = anySlotUsed || used;
    // The checks below run in order and the first match wins.
    for (int n = 0; n < kOscCount; ++n) {
        const OscSettings& osc = patch.osc[n];
        routed[n] = rowSet(patch, ModDest::OscPitch + n) || rowSet(patch, ModDest::OscPosition + n)
                    || rowSet(patch, ModDest::OscLevel + n) || rowSet(patch, ModDest::OscPan + n)
                    || rowSet(patch, ModDest::OscFmIndex + n);
        const bool audible = osc.enabled != 0 && osc.mute == 0 && (!anySolo || osc.solo != 0);
        // Plain means sync and phase distortion at or below kOffThreshold and none of the
        // oscillator's own rows set.
        const bool plain = osc.sync <= kOffThreshold && osc.pd <= kOffThreshold && !routed[n];
        // Example: an unrouted wavetable oscillator with 4 unison voices is List, but General once
        // the detune row has a cell. A noise oscillator with 1 voice is Simple, and with 3 voices
        // it is Stacked, unless it is oscillator 0 and any mod slot is used.
        if (!audible)
            road[n] = OscRoad::Off;
        else if (readsTable(osc.type) && plain && !(stacked && detuneRouted))
            road[n] = OscRoad::List;
        else if (!readsTable(osc.type) && plain && !stacked)
            road[n] = OscRoad::Simple;
        else if (!readsTable(osc.type) && plain && !detuneRouted
                 && !(n == 0 && osc.type == OscType::Noise && anySlotUsed))
            road[n] = OscRoad::Stacked;
        else
            road[n] = OscRoad::General;
    }
}

float stealFadeFactor(double sampleRate)
{
    // Example: at 48000 Hz this is exp(-1/57.6), about 0.983 per sample.
    return static_cast<float>(std::exp(-1.0 / (kStealFadeSeconds * sampleRate)));
}

void setOscPanGains(VoiceRenderSetup& s, const Patch& patch)
{
    for (int n = 0; n < kOscCount; ++n) {
        const PanGains pan = panGains(patch.osc[n].pan);
        s.panL[n] = static_cast<float>(pan.left);
        s.panR[n] = static_cast<float>(pan.right);
    }
    // Copy gains are filled only for more than one copy, and only for fixedPan oscillators.
    if (s.copies > 1)
        for (int n = 0; n < kOscCount; ++n) {
            if (!s.fixedPan[n])
                continue;
            const float pan = clampSetting(patch.osc[n].pan, -1.0f, 1.0f);
            for (int j = 0; j < s.copies; ++j) {
                const PanGains g = unisonCopyPan(j, s.copies, pan, patch.unison);
                s.copyGainL[n][j] = g.left;
                s.copyGainR[n][j] = g.right;
            }
        }
}

VoiceRenderSetup makeVoiceRenderSetup(const Patch& patch, const float (&oscPitchSmoothed)[kOscCount], int pitchWheel,
                                      double sampleRate, double baseRate)
{
    VoiceRenderSetup s;
    s.sampleRate = sampleRate;
    s.bandLimit = kBandLimitRatio * baseRate;
    s.hires = patch.global.hires != 0;
    s.tuneCents = std::isfinite(patch.global.tune) ? patch.global.tune : 0.0f;

    s.unisonVoices = unisonVoiceSetting(patch);
    s.unisonCount = std::clamp(s.unisonVoices, 1, kUnisonCopies);
    s.copies = renderListCopies(s.unisonCount, patch.unison.blend);

    s.bendCoeff = static_cast<float>(onePole(kBendSmoothingSeconds, sampleRate));
    s.controlCoeff = static_cast<float>(onePole(kControlSmoothingSeconds, sampleRate));
    const float glide = patch.global.glide;
    // A glide at or below kGlideOffSeconds gives coefficient 1 (instant); a longer one is held to
    // at least kMinGlideSeconds.
    s.glideCoeff = glide > kGlideOffSeconds ? onePole(std::max<double>(glide, kMinGlideSeconds), sampleRate) : 1.0;
    s.fadeMul = stealFadeFactor(sampleRate);
    const int bendRange = std::clamp(patch.global.bend, 0, kMaxBendSemitones);
    // A wheel of 0 gives no bend, and 8192 gives the full range: a wheel of 4096 with a range of 2
    // gives 1 semitone.
    s.bendTarget = static_cast<float>(pitchWheel) / kPitchWheelCentre * static_cast<float>(bendRange);

    s.mod = makeModSetup(patch, sampleRate);
    s.cutoffCells = ActiveCells(patch.route[ModDest::FilterCutoff], 2);
    s.resCells = ActiveCells(patch.route[ModDest::FilterRes], 2);
    s.detuneCells = ActiveCells(patch.route[ModDest::UnisonDetune], 3);
    s.filter1 = filterChoice(patch.filter.type);
    s.filter2 = filterChoice(patch.filter.filter2Type);

    classifyOscillators(patch, s.road, s.routed);
    bool anyAudible = false;
    bool anyGeneral = false;
    for (int n = 0; n < kOscCount; ++n) {
        const OscSettings& osc = patch.osc[n];
        s.listFlags[n] = s.road[n] == OscRoad::List;
        s.anyList = s.anyList || s.listFlags[n];
        // These lists grow from counts of 0 in a fresh setup, in index order.
        if (s.road[n] != OscRoad::Off)
            s.audibleOsc[s.audibleCount++] = n;
        if (s.road[n] == OscRoad::List)
            s.listOsc[s.listCount++] = n;
        else if (s.road[n] != OscRoad::Off)
            s.tickedOsc[s.tickedCount++] = n;
        anyAudible = anyAudible || s.road[n] != OscRoad::Off;
        anyGeneral = anyGeneral || s.road[n] == OscRoad::General;

        // Example: octave 1, smoothed pitch 0 and fine 50 give 12.5 semitones, a ratio of
        // 2^(12.5/12), about 2.059.
        const double semitones =
            12.0 * osc.octave + static_cast<double>(oscPitchSmoothed[n]) + static_cast<double>(osc.fine) / 100.0;
        const double ratio = std::exp2(semitones / 12.0);
        // A non-finite ratio falls back to 1, so the oscillator plays at the base frequency.
        s.pitchRatio[n] = std::isfinite(ratio) ? ratio : 1.0;
    }
    // Chunks need something audible and nothing on the general road; list chunks need both a list
    // and a general oscillator.
    s.chunksPossible = anyAudible && !anyGeneral;
    s.listChunksPossible = s.anyList && anyGeneral;

    // A pan row without cells adds exactly 0 to the pan, and a zero's sign cannot change a gain.
    for (int n = 0; n < kOscCount; ++n)
        s.fixedPan[n] = s.road[n] != OscRoad::Off && s.road[n] != OscRoad::List && !rowSet(patch, ModDest::OscPan + n);
    setOscPanGains(s, patch);

    const bool cutoffRouted = rowSet(patch, ModDest::FilterCutoff);
    const bool resRouted = rowSet(patch, ModDest::FilterRes);
    // The fast path needs no modulated cutoff or resonance, no second filter, drive or envelope
    // amount, and a non-ladder low-pass first filter.
    s.fastPossible = !cutoffRouted && !resRouted && patch.filter.filter2On == 0 && patch.filter.drive <= kOffThreshold
                     && std::fabs(patch.filter.env) <= kOffThreshold && !s.filter1.ladder
                     && s.filter1.response == FilterResponse::LowPass;
    return s;
}

}  // namespace vantik
