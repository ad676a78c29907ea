#pragma once

// The oscillator levels and pans, the macros and each voice's velocity gain, smoothed sample by
// sample like the master gain, so that a move sounds the same whatever the block size. Each
// smoother lands exactly on its target once it is close, and while none of them moves the voice
// render takes the settings as they are, with every shortcut it has.

#include "patch/Patch.h"

namespace vantik {

struct Engine;
struct VoiceRenderSetup;

// Within this distance of its target a smoothed setting takes the target itself.
constexpr float kSettledDistance = 1e-6f;

// One one-pole step toward target that lands on the target once within kSettledDistance. A
// target that is not finite is not followed; a value that is not finite takes the target.
// Returns whether the value changed.
bool settleToward(float& value, float target, float coeff) noexcept;

// Whether some smoothed setting differs from its (finite) target: the active voices' velocity
// gains included.
bool settingsMoving(const Engine& e, const Patch& patch) noexcept;

// The patch the voice render hears while settings move: pans and macros at their smoothed
// values. The levels reach the render through Engine::oscLevelSmoothed, the velocity gains
// through the voices.
void takeSmoothedSettings(const Engine& e, Patch& heard) noexcept;

// One sample on for every smoothed setting: levels, pans and macros toward `target`, written
// into `heard`, the setup's pan gains and the voices' lists, and every active voice's velocity
// gain into velGain (one per voice).
void followSettings(Engine& e, const Patch& target, Patch& heard, VoiceRenderSetup& setup, float coeff,
                    float* velGain) noexcept;

// The smoothed levels, pans and macros jump to the patch's values.
void snapSettings(Engine& e, const Patch& patch) noexcept;

}  // namespace vantik
