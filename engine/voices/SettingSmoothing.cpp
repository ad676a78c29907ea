/*
 * Moves the smoothed oscillator levels, pans, macros and voice velocity gains toward the patch one
 * sample at a time and keeps what is built from them in step. settingsMoving tells whether any of
 * them still has somewhere to go; while one does, followSettings takes one settleToward step each,
 * writes pans and macros into the heard patch, recomputes pan gains when a pan moved, and regains
 * or invalidates render lists built in the current call. takeSmoothedSettings copies the current
 * values into heard without stepping, and snapSettings jumps pans and macros straight to the
 * patch.
 */
#include "engine/voices/SettingSmoothing.h"

#include <cmath>

#include "engine/host/Engine.h"
#include "engine/oscillators/RenderList.h"
#include "engine/voices/VelocityCurve.h"
#include "engine/oscillators/VoiceRenderSetup.h"

namespace vantik {

namespace {

// A non-finite target never counts as a difference, matching settleToward, which does not follow
// it.
bool differs(float value, float target) { return std::isfinite(target) && value != target; }

// An oscillator crossing this level changes which entries a render list holds, not only their
// gains.
bool audibleInList(float level) { return level >= kListSilentLevel; }

float voiceGainTarget(const Voice& v, const Patch& patch) { return velocityGain(v.velocity, patch.global.velSens); }

}  // namespace

bool settleToward(float& value, float target, float coeff) noexcept
{
    if (value == target || !std::isfinite(target))
        return false;
    if (!std::isfinite(value)) {
        value = target;
        return true;
    }
    // Example: value 0, target 1, coeff 0.1 gives 0.1. When a step no longer changes the float, or
    // lands within kSettledDistance, the value takes the target exactly, so the exact comparisons
    // in settingsMoving can end.
    const float next = value + (target - value) * coeff;
    value = next == value || std::fabs(target - next) <= kSettledDistance ? target : next;
    return true;
}

bool settingsMoving(const Engine& e, const Patch& patch) noexcept
{
    for (int n = 0; n < kOscCount; ++n)
        if (differs(e.oscLevelSmoothed[n], patch.osc[n].level) || differs(e.oscPanSmoothed[n], patch.osc[n].pan))
            return true;
    for (int m = 0; m < kMacroCount; ++m)
        if (differs(e.macroSmoothed[m], patch.macro[m]))
            return true;
    for (const Voice& v : e.voices)
        if (v.active && v.velocityGain != voiceGainTarget(v, patch))
            return true;
    return false;
}

void takeSmoothedSettings(const Engine& e, Patch& heard) noexcept
{
    for (int n = 0; n < kOscCount; ++n)
        heard.osc[n].pan = e.oscPanSmoothed[n];
    for (int m = 0; m < kMacroCount; ++m)
        heard.macro[m] = e.macroSmoothed[m];
}

void followSettings(Engine& e, const Patch& target, Patch& heard, VoiceRenderSetup& setup, float coeff,
                    float* velGain) noexcept
{
    bool pansMoved = false;
    bool listGainsMoved = false;
    bool listEntriesChange = false;
    for (int n = 0; n < kOscCount; ++n) {
        float& level = e.oscLevelSmoothed[n];
        // Audibility is read before the step so that a crossing of the silent level in this sample
        // is seen.
        const bool wasAudible = audibleInList(level);
        const bool levelMoved = settleToward(level, target.osc[n].level, coeff);
        const bool panMoved = settleToward(e.oscPanSmoothed[n], target.osc[n].pan, coeff);
        heard.osc[n].pan = e.oscPanSmoothed[n];
        pansMoved = pansMoved || panMoved;
        // Only oscillators rendered through lists can move or change list entries.
        if (setup.listFlags[n]) {
            listGainsMoved = listGainsMoved || levelMoved || panMoved;
            listEntriesChange = listEntriesChange || wasAudible != audibleInList(level);
        }
    }
    for (int m = 0; m < kMacroCount; ++m) {
        settleToward(e.macroSmoothed[m], target.macro[m], coeff);
        heard.macro[m] = e.macroSmoothed[m];
    }
    // Pan gains are recomputed only in samples where some pan actually moved.
    if (pansMoved)
        setOscPanGains(setup, heard);

    for (int vi = 0; vi < kVoiceCount; ++vi) {
        Voice& v = e.voices[static_cast<std::size_t>(vi)];
        if (!v.active)
            continue;
        settleToward(v.velocityGain, voiceGainTarget(v, target), coeff);
        // Only active voices' slots in velGain are written.
        velGain[vi] = v.velocityGain;
        // A list built in this call takes the new gains; one that gains or loses an oscillator is
        // built again when the voice next renders it.
        if (e.renderListKey[vi].counter != e.renderCounter)
            continue;
        if (listEntriesChange)
            e.renderListKey[vi].counter = 0;
        else if (listGainsMoved)
            regainRenderList(e.renderLists[vi], e.renderListCount[vi], heard, e.oscLevelSmoothed, setup.unisonCount);
    }
}

void snapSettings(Engine& e, const Patch& patch) noexcept
{
    // Levels are not snapped here; a non-finite pan or macro becomes 0.
    for (int n = 0; n < kOscCount; ++n)
        e.oscPanSmoothed[n] = std::isfinite(patch.osc[n].pan) ? patch.osc[n].pan : 0.0f;
    for (int m = 0; m < kMacroCount; ++m)
        e.macroSmoothed[m] = std::isfinite(patch.macro[m]) ? patch.macro[m] : 0.0f;
}

}  // namespace vantik
