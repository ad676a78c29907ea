/*
 * Builds every bank table in one pass. buildAll runs under the guard from ensureBuilt and walks
 * kBuildPlan. Each table is first sized to its frames and zeroed. Each frame then becomes one
 * cycle of kCycleSamples doubles: a spectral generator fills harmonic amplitudes that sumHarmonics
 * turns into a cycle, while a time-domain generator writes the cycle itself. buildMipLevels then
 * writes that frame's levels into the table. One Workspace's buffers and transform are reused for
 * every frame of every table.
 */
#include "engine/wavetables/Bank.h"

#include "engine/wavetables/CycleTransform.h"
#include "engine/wavetables/Generators.h"
#include "engine/wavetables/HarmonicSum.h"
#include "engine/wavetables/MipLevels.h"

#include <algorithm>
#include <cmath>

namespace vantik::wt {

namespace {

enum class Kind { spectral, timeDomain };

struct SlotPlan {
    int slot;
    int frames;
    Kind kind;
};

// Build order. The tables are independent, so the order does not change them.
constexpr SlotPlan kBuildPlan[] = {
    {0, 16, Kind::spectral},  {1, 16, Kind::spectral},  {2, 16, Kind::spectral},   {26, 2, Kind::spectral},
    {27, 16, Kind::spectral}, {28, 2, Kind::spectral},  {29, 2, Kind::spectral},   {3, 16, Kind::spectral},
    {4, 16, Kind::spectral},  {5, 16, Kind::spectral},  {6, 16, Kind::spectral},   {7, 16, Kind::spectral},
    {8, 16, Kind::spectral},  {9, 16, Kind::spectral},  {10, 16, Kind::spectral},  {11, 16, Kind::spectral},
    {12, 16, Kind::spectral}, {13, 16, Kind::spectral}, {14, 16, Kind::spectral},  {15, 16, Kind::spectral},
    {16, 16, Kind::spectral}, {17, 16, Kind::spectral}, {18, 16, Kind::spectral},  {19, 16, Kind::spectral},
    {20, 16, Kind::spectral}, {21, 16, Kind::spectral}, {22, 16, Kind::spectral},  {23, 16, Kind::spectral},
    {24, 16, Kind::spectral}, {25, 16, Kind::spectral}, {30, 8, Kind::timeDomain}, {31, 2, Kind::timeDomain},
    {32, 16, Kind::spectral},
};
// Checks only that the plan has as many entries as there are tables, not that each slot appears
// once.
static_assert(std::size(kBuildPlan) == kNumTables);

Generator generatorOf(int slot) noexcept
{
    // Slots 26..32 map to analog shapes 0..6. For example, slot 30 becomes shape 4 (supersaw),
    // which the plan builds in the time domain with 8 frames.
    return slot < kFirstAnalogSlot ? wavetableGenerator(slot) : analogGenerator(slot - kFirstAnalogSlot);
}

void resetTable(BankTable& table, int frames)
{
    table.frames = frames;
    // Sizes and zeroes in one step. For example, 16 frames take 16 × 11 × 2048 = 360448 floats.
    table.data.assign(std::size_t(frames) * kFrameSamples, 0.0f);
}

}  // namespace

// Scratch space of one build, allocated once per build rather than per frame.
struct Bank::Workspace {
    std::vector<double> amplitudes = std::vector<double>(kHarmonicSlots);
    std::vector<double> cycle = std::vector<double>(kCycleSamples);
    CycleTransform transform;
};

Bank& Bank::instance()
{
    static Bank bank;  // constant-initialised; the first call registers its destruction
    return bank;
}

void Bank::ensureBuilt()
{
    guard_.run([this] { buildAll(); });
}

void Bank::buildAll()
{
    // Counted before any table is touched, so a build that throws still counts as started.
    buildCount_.fetch_add(1, std::memory_order_relaxed);
    Workspace work;
    for (const SlotPlan& plan : kBuildPlan) {
        BankTable& table = tables_[std::size_t(plan.slot)];
        if (plan.kind == Kind::spectral)
            buildSpectral(table, plan.frames, generatorOf(plan.slot), work);
        else
            buildTimeDomain(table, plan.frames, generatorOf(plan.slot), work);
    }
}

void Bank::buildSpectral(BankTable& table, int frames, Generator generator, Workspace& work)
{
    resetTable(table, frames);
    for (int f = 0; f < frames; ++f) {
        // Generators write only some entries (triangle only odd harmonics, sine at most three), so
        // the previous frame's values must be cleared first.
        std::fill(work.amplitudes.begin(), work.amplitudes.end(), 0.0);
        generator(f, work.amplitudes.data(), kHarmonicSlots);
        sumHarmonics(work.amplitudes.data(), kHarmonicSlots, work.cycle.data(), kCycleSamples);
        buildMips(work.cycle.data(), table, f, work);
    }
}

void Bank::buildTimeDomain(BankTable& table, int frames, Generator generator, Workspace& work)
{
    resetTable(table, frames);
    for (int f = 0; f < frames; ++f) {
        std::fill(work.cycle.begin(), work.cycle.end(), 0.0);
        generator(f, work.cycle.data(), kCycleSamples);
        buildMips(work.cycle.data(), table, f, work);
    }
}

void Bank::buildMips(const double* cycle, BankTable& table, int frame, Workspace& work)
{
    // Frame f's levels start f × kFrameSamples floats into the table's data.
    buildMipLevels(cycle, work.transform, table.data.data() + std::size_t(frame) * kFrameSamples);
}

}  // namespace vantik::wt
