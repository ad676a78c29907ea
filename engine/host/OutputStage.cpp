// One span of a host block: the voices at the oversampling factor, decimated to the host rate,
// then the output chain at the host rate.

#include <algorithm>
#include <cmath>

#include "engine/common/Clamp.h"
#include "engine/output/Effects.h"
#include "engine/host/Engine.h"
#include "engine/output/GraphicEqualiser.h"
#include "engine/output/SoftLimiter.h"
#include "engine/voices/SettingSmoothing.h"

namespace vantik {

namespace {

// The mix smoothing step is 1 - exp(-1 / (0.004 * rate)): about 0.0052 per sample at 48 kHz.
constexpr double kFxMixSmoothingSeconds = 0.004;
// Route cells 0 and 1 each add source * depth * 0.5 to the slot's mix.
constexpr float kFxMixAddPerUnit = 0.5f;
// Upper bound of cell 2's multiplier, 1 + source * depth, which is clamped to 0..1.6.
constexpr float kFxMixMaxMultiplier = 1.6f;
constexpr float kMasterOffDb = -80.0f;  // at or below: the target gain is exactly 0
// The gain step is 1 - exp(-1 / (0.012 * rate)): about 0.0017 per sample at 48 kHz.
constexpr double kMasterSmoothingSeconds = 0.012;
constexpr double kMaxBendSemitones = 24.0;
constexpr double kPitchWheelRange = 8192.0;
// The DC blocker's pole is 0.9955 at 48 kHz (a corner near 34 Hz); it is scaled with the rate so
// the corner stays at the same frequency at every rate.
constexpr double kDcBlockerPoleAt48k = 0.9955;
// At 96 kHz the pole becomes 0.9955^0.5, about 0.99775.
constexpr double kDcBlockerReferenceRate = 48000.0;

bool finite(float x) noexcept { return std::isfinite(x); }

float masterTarget(float masterDb) noexcept
{
    if (!(masterDb > kMasterOffDb))  // -80 dB and below, and a value that is not a number
        return 0.0f;
    // -6 dB gives about 0.501; a level so high the power overflows to infinity gives 0 below.
    const float gain = std::pow(10.0f, masterDb / 20.0f);
    return std::isfinite(gain) ? gain : 0.0f;
}

bool anySlotOn(const Patch& patch) noexcept
{
    for (const FxSlot& slot : patch.fx)
        if (slot.type != FxType::Off && slot.mix > kFxMixOff)
            return true;
    return false;
}

bool anyBandOn(const Patch& patch) noexcept
{
    for (float g : patch.eq.g)
        if (std::fabs(g) > kEqFlatDb)
            return true;
    return false;
}

// The slot's mix with its modulation routes, read from the loudest voice's published sources.
float fxMixTarget(const Patch& patch, int slot, const MeterBlock& meters) noexcept
{
    // The slot's three route cells sit at its own mix destination, counted from Fx1Mix. Example:
    // mix 0.5, cell 0 at source 0.8 and depth 0.5 adds 0.2; cell 2 at source 1 and depth -0.5
    // multiplies by 0.5, giving 0.35.
    const ModRoute* cells = patch.route[ModDest::Fx1Mix + slot];
    // A cell whose source is negative or out of range contributes nothing.
    auto valid = [](const ModRoute& c) { return c.src >= 0 && c.src < ModSource::Count; };
    // Sources come from this block's meters, which start every block at 0.
    auto source = [&](const ModRoute& c) { return meters[MeterIndex::SourceValue + c.src]; };
    float add = 0.0f;
    for (int k = 0; k < 2; ++k)
        if (valid(cells[k]))
            add += source(cells[k]) * cells[k].depth * kFxMixAddPerUnit;
    float mult = 1.0f;
    if (valid(cells[2]))
        mult = clampSetting(1.0f + source(cells[2]) * cells[2].depth, 0.0f, kFxMixMaxMultiplier);
    return clampSetting((patch.fx[slot].mix + add) * mult, 0.0f, 1.0f);
}

}  // namespace

// Sets smoothingStarted, so renderSegment snaps again only while no voice is active.
void Engine::snapSmoothedControls(const Patch& patch) noexcept
{
    cutoffSmoothed = patch.filter.cutoff;
    resonanceSmoothed = patch.filter.res;
    driveSmoothed = patch.filter.drive;
    cutoff2Smoothed = patch.filter.filter2Cutoff;
    resonance2Smoothed = patch.filter.filter2Res;
    detuneSmoothed = patch.unison.detune;
    for (int n = 0; n < kOscCount; ++n) {
        oscLevelSmoothed[n] = patch.osc[n].level;
        oscPitchSmoothed[n] = patch.osc[n].pitch;
    }
    oscSmoothingReady = true;
    snapSettings(*this, patch);
    const double bend = clampSetting(static_cast<double>(patch.global.bend), 0.0, kMaxBendSemitones);
    // Example: pitchWheel 4096 with a bend range of 2 gives 4096 / 8192 * 2 = 1 semitone.
    bendSmoothed = static_cast<float>(pitchWheel / kPitchWheelRange * bend);
    masterGainSmoothed = masterTarget(patch.global.master);
    smoothingStarted = true;
}

void Engine::renderSegment(const Patch& patch, float* left, float* right, int n, MeterBlock& meters) noexcept
{
    bool anyActive = false;
    for (const Voice& v : voices)
        anyActive = anyActive || v.active;

    // Snapping while idle keeps every control at its target, so nothing glides in when a note
    // starts from silence.
    if (!anyActive || !smoothingStarted)
        snapSmoothedControls(patch);

    if (!anyActive) {
        std::fill_n(left, n, 0.0f);
        std::fill_n(right, n, 0.0f);
        // With no voice active the chain still runs when an effect slot or equaliser band is on,
        // so their tails ring out; otherwise the zeros are returned as they are.
        if (!anySlotOn(patch) && !anyBandOn(patch))
            return;
    } else {
        const int factor = oversamplingFactor(patch.global.quality);
        // A change of quality clears both decimators before their first render at the new factor.
        if (factor != lastFactor) {
            decimators[0].clearHistory();
            decimators[1].clearHistory();
            lastFactor = factor;
        }
        // n * factor is at most 4 * maxBlock, within the scratch size prepare gave mixLeft and
        // mixRight.
        renderVoices(patch, mixLeft.data(), mixRight.data(), n * factor, sampleRate * factor, sampleRate, meters);
        decimators[0].decimate(mixLeft.data(), n, factor, left);
        decimators[1].decimate(mixRight.data(), n, factor, right);
    }
    runOutputChain(patch, left, right, n, meters);
}

void Engine::runOutputChain(const Patch& patch, float* left, float* right, int n, MeterBlock& meters) noexcept
{
    const double rate = sampleRate;

    // Once per segment: effect mixes, effect settings, equaliser, DC blocker and master gain.
    float mixTarget[kFxSlotCount];
    ChorusSettings chorus[kFxSlotCount];
    DelaySettings delay[kFxSlotCount];
    ReverbSettings reverb[kFxSlotCount];
    for (int s = 0; s < kFxSlotCount; ++s) {
        mixTarget[s] = fxMixTarget(patch, s, meters);
        chorus[s] = chorusSettings(patch.fx[s], rate);
        delay[s] = delaySettings(patch.fx[s], rate);
        reverb[s] = reverbSettings(patch.fx[s]);
    }
    const float mixStep = static_cast<float>(1.0 - std::exp(-1.0 / (kFxMixSmoothingSeconds * rate)));

    int bands[kGraphicEqBands];
    // bands receives the equaliser sections to run and bandCount how many; only those run per
    // sample.
    const int bandCount = updateGraphicEq(fx, patch, n, rate, bands);

    const float dcPole = static_cast<float>(std::pow(kDcBlockerPoleAt48k, kDcBlockerReferenceRate / rate));

    const float gainTarget = masterTarget(patch.global.master);
    const float gainStep = static_cast<float>(1.0 - std::exp(-1.0 / (kMasterSmoothingSeconds * rate)));
    // A non-finite gain restarts at the target instead of spreading into every sample.
    if (!finite(masterGainSmoothed))
        masterGainSmoothed = gainTarget;

    for (int i = 0; i < n; ++i) {
        float L = left[i], R = right[i];
        const bool inputBad = !finite(L) || !finite(R);
        if (inputBad && fx.faultLatched)
            L = R = 0.0f;  // the chain was cleared when this fault began; keep it clean

        // Effect slots in series.
        for (int s = 0; s < kFxSlotCount; ++s) {
            float& m = fx.mixSmoothed[s];
            // A negative smoothed mix jumps straight to its target; otherwise it moves mixStep of
            // the way, still advancing while the slot is skipped.
            m = m < 0.0f ? mixTarget[s] : m + (mixTarget[s] - m) * mixStep;
            const int type = patch.fx[s].type;
            if (type == FxType::Off || m <= kFxMixOff)
                continue;
            float wetL, wetR;
            FxSlotState& state = fx.slot[s];
            // Any type other than Off, Chorus and Delay runs the reverb.
            if (type == FxType::Chorus)
                chorusSample(state.chorus, chorus[s], L, R, wetL, wetR);
            else if (type == FxType::Delay)
                delaySample(state.delay, delay[s], L, R, wetL, wetR);
            else
                reverbSample(state.reverb, reverb[s], L, R, wetL, wetR);
            L = (1.0f - m) * L + m * wetL;
            R = (1.0f - m) * R + m * wetR;
        }

        for (int b = 0; b < bandCount; ++b) {
            L = eqSectionSample(fx.eqLeft[bands[b]], L);
            R = eqSectionSample(fx.eqRight[bands[b]], R);
        }

        // DC blocker y = x - x[n-1] + pole * y[n-1], one state pair per channel.
        const float dcL = L - fx.dcLastIn[0] + dcPole * fx.dcLastOut[0];
        const float dcR = R - fx.dcLastIn[1] + dcPole * fx.dcLastOut[1];
        fx.dcLastIn[0] = L;
        fx.dcLastIn[1] = R;
        fx.dcLastOut[0] = dcL;
        fx.dcLastOut[1] = dcR;

        float& g = masterGainSmoothed;
        g = g + (gainTarget - g) * gainStep;
        L = dcL * g;
        R = dcR * g;

        // A non-finite sample empties the chain once; while the fault lasts its input is muted
        // instead of clearing every line again on every sample.
        if (!finite(L) || !finite(R)) {
            // The chain is cleared when the fault is new, or when the input was finite so the
            // chain itself produced it; a fault already latched on bad input is only muted. The
            // latch drops on the first sample whose input and output are both finite.
            if (!fx.faultLatched || !inputBad) {
                fx.clear();
                ++fx.faultClears;
            }
            fx.faultLatched = true;
            L = R = 0.0f;
        } else if (!inputBad) {
            fx.faultLatched = false;
        }

        // Clip is judged after the master gain and before the limiter, the peaks after it.
        if (std::fabs(L) > 1.0f || std::fabs(R) > 1.0f)
            meters.clip() = 1;
        L = softLimit(L);
        R = softLimit(R);
        meters[MeterIndex::PeakL] = std::max(meters[MeterIndex::PeakL], std::fabs(L));
        meters[MeterIndex::PeakR] = std::max(meters[MeterIndex::PeakR], std::fabs(R));
        left[i] = L;
        right[i] = R;
    }
}

}  // namespace vantik
