/*
 * Builds a voice's per-call modulation setup and advances its sources each sample. makeModSetup
 * precomputes envelope and slot coefficients and marks which slots any cell names, so ticking can
 * skip the rest. This modSourcesTick computes the macros, then hands off to the inline overload.
 */
#include "engine/modulation/ModSources.h"

#include "engine/common/Clamp.h"

namespace vantik {

void modSlotsUsed(const Patch& patch, bool (&used)[kModSlotCount]) noexcept
{
    // Cleared first, so a slot that no cell names stays false.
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

void modSourcesTick(const ModSetup& setup, const Patch& patch, EnvState (&env)[kEnvCount],
                    double (&slotPhase)[kModSlotCount], float (&slotHeld)[kModSlotCount],
                    float (&slotStepValue)[kModSlotCount], int (&slotStep)[kModSlotCount], std::uint64_t& random,
                    float modWheel, float (&sources)[kModSourceCount]) noexcept
{
    float macros[kMacroCount];
    macroSourceValues(patch, modWheel, macros);
    modSourcesTick(setup, patch, env, slotPhase, slotHeld, slotStepValue, slotStep, random, macros, sources);
}

}  // namespace vantik
