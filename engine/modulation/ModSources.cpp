#include "engine/modulation/ModSources.h"

#include "engine/common/Clamp.h"

namespace vantik {

void modSlotsUsed(const Patch& patch, bool (&used)[kModSlotCount]) noexcept
{
    for (bool& u : used)
        u = false;
    for (const ModRow& cells : patch.route)
        for (const ModRoute& cell : cells) {
            // Compared before subtracting: a stored source can be any int, even one that would overflow.
            if (cell.src >= ModSource::Slot1 && cell.src < ModSource::Slot1 + kModSlotCount)
                used[cell.src - ModSource::Slot1] = true;
        }
}

ModSetup makeModSetup(const Patch& patch, double oversampledRate) noexcept
{
    ModSetup setup;
    for (int e = 0; e < kEnvCount; ++e)
        setup.env[e] = envCoefficients(patch.env[e], oversampledRate);
    for (int k = 0; k < kModSlotCount; ++k)
        setup.slot[k] = modSlotParams(patch.mod[k], oversampledRate);
    modSlotsUsed(patch, setup.slotUsed);
    return setup;
}

float macroSourceValue(const Patch& patch, int macro, float modWheel) noexcept
{
    const float m = clampSetting(patch.macro[macro], 0.0f, 1.0f);
    return macro == 0 ? clampSetting(m + modWheel, 0.0f, 1.0f) : m;
}

void macroSourceValues(const Patch& patch, float modWheel, float (&macros)[kMacroCount]) noexcept
{
    for (int m = 0; m < kMacroCount; ++m)
        macros[m] = macroSourceValue(patch, m, modWheel);
}

void modSourcesTick(const ModSetup& setup, const Patch& patch, EnvState (&env)[kEnvCount],
                    double (&slotPhase)[kModSlotCount], float (&slotHeld)[kModSlotCount],
                    float (&slotStepValue)[kModSlotCount], int (&slotStep)[kModSlotCount],
                    std::uint64_t& random, const float (&macros)[kMacroCount],
                    float (&sources)[kModSourceCount]) noexcept
{
    for (int e = 0; e < kEnvCount; ++e) {
        envStep(env[e], setup.env[e], patch.env[e].s);
        sources[ModSource::Env1 + e] = static_cast<float>(clampSetting(env[e].level, 0.0, static_cast<double>(kEnvSourceMax)));
    }
    for (int k = 0; k < kModSlotCount; ++k)
        sources[ModSource::Slot1 + k] = setup.slotUsed[k]
            ? modSlotTick(patch.mod[k], setup.slot[k], slotPhase[k], slotHeld[k], slotStepValue[k],
                          slotStep[k], random)
            : 0.0f;
    for (int m = 0; m < kMacroCount; ++m)
        sources[ModSource::Macro1 + m] = macros[m];
}

void modSourcesTick(const ModSetup& setup, const Patch& patch, EnvState (&env)[kEnvCount],
                    double (&slotPhase)[kModSlotCount], float (&slotHeld)[kModSlotCount],
                    float (&slotStepValue)[kModSlotCount], int (&slotStep)[kModSlotCount],
                    std::uint64_t& random, float modWheel,
                    float (&sources)[kModSourceCount]) noexcept
{
    float macros[kMacroCount];
    macroSourceValues(patch, modWheel, macros);
    modSourcesTick(setup, patch, env, slotPhase, slotHeld, slotStepValue, slotStep, random, macros, sources);
}

} // namespace vantik
