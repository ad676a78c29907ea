#pragma once

// The 16 modulation sources of a voice in one sample, indexed by ModSource: the four envelope
// levels (clamped to 0..1.2), the four slot outputs (0 for a slot that no cell names, which is
// then not advanced) and the eight macros (clamped to 0..1; the smoothed modulation wheel adds
// to macro 1).

#include <cstdint>

#include "engine/common/Clamp.h"
#include "engine/modulation/Envelope.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/modulation/ModSlot.h"
#include "patch/Patch.h"

namespace vantik {

inline constexpr float kEnvSourceMax = 1.2f;

// What the sources need of the patch for one render call, worked out before its first sample.
struct ModSetup {
    EnvCoefficients env[kEnvCount];
    ModSlotParams slot[kModSlotCount];
    bool slotUsed[kModSlotCount] = {};
};
ModSetup makeModSetup(const Patch& patch, double oversampledRate) noexcept;

// Slot k counts as used when any cell of the patch has source Slot1 + k.
void modSlotsUsed(const Patch& patch, bool (&used)[kModSlotCount]) noexcept;

// Macro m (0..7) as a source value; modWheel is the engine's smoothed modulation wheel.
inline float macroSourceValue(const Patch& patch, int macro, float modWheel) noexcept
{
    const float m = clampSetting(patch.macro[macro], 0.0f, 1.0f);
    return macro == 0 ? clampSetting(m + modWheel, 0.0f, 1.0f) : m;
}

// All eight macro source values; they are the same for every voice of one sample. Inline: the voice
// render asks for them every sample.
inline void macroSourceValues(const Patch& patch, float modWheel, float (&macros)[kMacroCount]) noexcept
{
    for (int m = 0; m < kMacroCount; ++m)
        macros[m] = macroSourceValue(patch, m, modWheel);
}

// Advances one voice's envelopes (1 to 4), then its used slots (1 to 4), and writes its 16
// source values. random is the voice's first oscillator's xorshift state (the sample-and-hold).
void modSourcesTick(const ModSetup& setup, const Patch& patch, EnvState (&env)[kEnvCount],
                    double (&slotPhase)[kModSlotCount], float (&slotHeld)[kModSlotCount],
                    float (&slotStepValue)[kModSlotCount], int (&slotStep)[kModSlotCount], std::uint64_t& random,
                    float modWheel, float (&sources)[kModSourceCount]) noexcept;

// The same with the macros worked out beforehand by macroSourceValues (the voice render does
// that once per sample rather than once per voice), and optionally a sine memo that the voices of
// one sample share. Inline: it runs for every voice and sample.
inline void modSourcesTick(const ModSetup& setup, const Patch& patch, EnvState (&env)[kEnvCount],
                           double (&slotPhase)[kModSlotCount], float (&slotHeld)[kModSlotCount],
                           float (&slotStepValue)[kModSlotCount], int (&slotStep)[kModSlotCount], std::uint64_t& random,
                           const float (&macros)[kMacroCount], float (&sources)[kModSourceCount],
                           SlotSineMemo* sines = nullptr) noexcept
{
    for (int e = 0; e < kEnvCount; ++e) {
        envStep(env[e], setup.env[e], patch.env[e].s);
        sources[ModSource::Env1 + e] =
            static_cast<float>(clampSetting(env[e].level, 0.0, static_cast<double>(kEnvSourceMax)));
    }
    for (int k = 0; k < kModSlotCount; ++k) {
        float value = 0.0f;
        if (setup.slotUsed[k] && sines != nullptr)
            value = modSlotTick(patch.mod[k], setup.slot[k], slotPhase[k], slotHeld[k], slotStepValue[k], slotStep[k],
                                random, *sines, k);
        else if (setup.slotUsed[k])
            value = modSlotTick(patch.mod[k], setup.slot[k], slotPhase[k], slotHeld[k], slotStepValue[k], slotStep[k],
                                random);
        sources[ModSource::Slot1 + k] = value;
    }
    for (int m = 0; m < kMacroCount; ++m)
        sources[ModSource::Macro1 + m] = macros[m];
}

}  // namespace vantik
