// Which voice plays a new note, and how a voice starts.

#include <algorithm>

#include "engine/common/Clamp.h"
#include "engine/host/Engine.h"
#include "engine/common/XorShift.h"
#include "engine/voices/VelocityCurve.h"

namespace vantik {

namespace {

constexpr double kNoQuietVoiceLevel = 1e9;
constexpr std::uint64_t kOscSeedBase = 0xDAA66D2C7DDF743Full;
constexpr std::uint64_t kOscSeedStep = 0x9E3779B97F4A7C15ull;  // the golden-ratio increment
constexpr float kMaxStartPhase = 0.999f;
constexpr double kFmStartPhaseRatio = 0.37;
constexpr double kUnisonPhaseSpread = 0.013;  // start-phase offset between unison copies, cycles

}  // namespace

int Engine::findVoice(int limit) const noexcept
{
    // Preference order: the first free voice while fewer than limit voices are active; else the
    // releasing voice with the lowest envelope 1 level; else the voice with the smallest
    // startStamp. Example: limit 4 with four voices active reuses one of them even when free
    // voices exist.
    int free = -1;
    int active = 0;
    int oldest = -1;
    int quietest = -1;
    double quietestLevel = kNoQuietVoiceLevel;
    for (int v = 0; v < kVoiceCount; ++v) {
        const Voice& voice = voices[v];
        if (!voice.active) {
            if (free < 0)
                free = v;
            continue;
        }
        ++active;
        // On equal stamps the lower index is kept.
        if (oldest < 0 || voice.startStamp < voices[oldest].startStamp)
            oldest = v;
        if (voice.env[0].stage == EnvStage::Release && voice.env[0].level < quietestLevel) {
            quietest = v;
            quietestLevel = voice.env[0].level;
        }
    }
    if (active < limit && free >= 0)
        return free;
    if (quietest >= 0)
        return quietest;
    if (oldest >= 0)
        return oldest;
    return 0;
}

void Engine::startVoice(int index, int note, int velocity, bool legato, const Patch& patch, bool steal) noexcept
{
    Voice& v = voices[static_cast<std::size_t>(index)];
    // This runs before the voice is marked active, so it sees whether the voice was sounding.
    takeOverOutput(v, steal, legato);
    note = std::clamp(note, 0, 127);

    // A legato start onto a sounding voice keeps its envelopes, modulation, phases, filters and
    // glided pitch; only the note and velocity change, so the pitch glides to the new note. A
    // legato start on an idle voice starts in full.
    if (!(legato && v.active)) {
        for (EnvState& env : v.env)
            env.stage = EnvStage::Attack;  // the attack rises from wherever the envelope stands
        for (int j = 0; j < kModSlotCount; ++j) {
            v.slotPhase[j] = 0.0;
            v.slotStep[j] = 0;
            v.slotStepValue[j] = patch.mod[j].step[0];
        }
        // Adding 1 keeps the multiplier nonzero on the first start; each start mixes a different
        // value into every oscillator's random state.
        const std::uint64_t startScale = static_cast<std::uint64_t>(voiceCounter) + 1;
        for (int k = 0; k < kOscCount; ++k) {
            OscState& osc = v.osc[k];
            const std::uint64_t seed = kOscSeedBase + static_cast<std::uint64_t>(k) * kOscSeedStep;
            osc.randomState ^= (seed * startScale) | 1u;
            const OscSettings& settings = patch.osc[k];
            double p;
            if (settings.randomPhase != 0)
                p = xorshiftUnit(osc.randomState);
            else
                p = clampSetting(settings.phase, 0.0f, kMaxStartPhase);
            osc.phase = p;
            osc.syncPhase = 0.0;
            osc.fmPhase = kFmStartPhaseRatio * p;
            osc.gritFeedback = 0.0f;
            for (int j = 0; j < kUnisonCopies; ++j)
                osc.unisonPhase[j] = p + kUnisonPhaseSpread * j;
        }
        resetFilters(v);
        v.pitch = note;
    }

    v.active = true;
    v.sustained = false;
    v.note = note;
    v.velocity = std::clamp(velocity, 0, 127);
    // The velocity gain is set at its target at once here, not smoothed toward it.
    v.velocityGain = velocityGain(v.velocity, patch.global.velSens);
    ++voiceCounter;
    v.startStamp = voiceCounter;
}

}  // namespace vantik
