#pragma once

#include "engine/common/OnceGuard.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vantik::wt {

inline constexpr int kNumTables = 33;       // bank slots 0..32
inline constexpr int kNumWavetables = 26;   // slots 0..25, one per wavetable shape
inline constexpr int kNumAnalogShapes = 7;  // slots 26..32, one per analog shape
inline constexpr int kFirstAnalogSlot = 26;
inline constexpr int kCycleSamples = 2048;  // samples in one stored cycle
inline constexpr int kCycleMask = kCycleSamples - 1;
inline constexpr int kMipLevels = 11;        // level j keeps min(1023, 1024 >> j) harmonics
inline constexpr int kHarmonicSlots = 1024;  // amplitude entries handed to a spectral generator
inline constexpr std::size_t kFrameSamples = std::size_t(kMipLevels) * kCycleSamples;
inline constexpr double kFramePeak = 0.9;  // largest |sample| of level 0 of every frame

// Fills one frame: a spectral generator writes harmonic amplitudes into
// buffer[1..length-1] (length = kHarmonicSlots), a time-domain generator writes
// one cycle of length = kCycleSamples samples. The buffer arrives zeroed.
using Generator = void (*)(int frame, double* buffer, int length);

// One slot of the bank: `frames` frames, each kMipLevels levels of kCycleSamples
// floats, frame after frame. Before the build: 1 frame and no samples.
struct BankTable {
    std::int32_t frames = 1;
    std::vector<float> data;

    // First sample of mip level `level` of frame `frame`; both must be in range.
    const float* level(int frame, int level) const noexcept
    {
        return data.data() + (std::size_t(frame) * kMipLevels + std::size_t(level)) * kCycleSamples;
    }
};

// One row of the wavetable name table, indexed by wavetable shape (= slot).
struct WavetableInfo {
    const char* name;
    const char* category;
    const char* iconKey;
};

// The process-wide store of band-limited single-cycle waveforms. Built once,
// read-only afterwards and read by every thread without locks.
class Bank {
public:
    // The one bank of the process. Needs no construction work; safe from any thread.
    static Bank& instance();

    // Builds the bank unless it is built; returns when it is complete. Concurrent
    // callers wait for the one build. If the build throws, the exception reaches
    // the caller and the next call builds again from scratch.
    void ensureBuilt();

    // True once every table is complete (acquire: the tables may then be read).
    bool built() const noexcept { return guard_.done(); }

    const BankTable& table(int slot) const noexcept { return tables_[std::size_t(slot)]; }

    // How many times a build has started on this bank (a seam for tests).
    int buildCount() const noexcept { return buildCount_.load(std::memory_order_relaxed); }

    // The mip level whose harmonics all stay below bandLimit at frequency freq
    // (both in Hz); always 0..10. A fundamental above the limit still gets level 10.
    static int mipLevel(double freq, double bandLimit) noexcept
    {
        if (!(freq > 1.0))
            return 0;
        const double limit = bandLimit > 1.0 ? bandLimit : 1.0;  // NaN counts as 1
        return mipLevelOfRatio(limit / freq);
    }

    // mipLevel of a frequency above 1 Hz from r, the band limit (at least 1) over the frequency.
    static int mipLevelOfRatio(double r) noexcept
    {
        // r >= 2^k exactly when r's binary exponent is at least k, so the level is 10 less that
        // exponent, at least 0. Below 2 (NaN too) it is 10.
        if (!(r >= 2.0))
            return 10;
        std::uint64_t bits;
        std::memcpy(&bits, &r, sizeof r);
        const int exponent = static_cast<int>(bits >> 52) - 1023;  // r is positive: no sign bit
        return exponent >= 10 ? 0 : 10 - exponent;
    }

    // Reads one level (kCycleSamples floats) at a phase in cycles, Catmull-Rom
    // when cubic, else linear. Never reads outside the level; a non-finite phase
    // reads sample 0.
    static float readLevel(const float* level, double phase, bool cubic) noexcept
    {
        const double wrapped = phase - std::floor(phase);                 // 0..1, 1.0 for tiny negatives
        const double x = wrapped >= 0.0 ? wrapped * kCycleSamples : 0.0;  // NaN -> 0
        const int i = static_cast<int>(x);
        const float t = static_cast<float>(x - i);
        if (cubic) {
            const float y0 = level[(i - 1) & kCycleMask];
            const float y1 = level[i & kCycleMask];
            const float y2 = level[(i + 1) & kCycleMask];
            const float y3 = level[(i + 2) & kCycleMask];
            const float t2 = t * t;
            const float t3 = t2 * t;
            const float a3 = (-3.0f * y2 + (3.0f * y1 - y0)) + y3;
            const float a2 = (4.0f * y2 + (2.0f * y0 - 5.0f * y1)) - y3;
            return 0.5f * (a3 * t3 + (a2 * t2 + (2.0f * y1 + (y2 - y0) * t)));
        }
        const float a = level[i & kCycleMask];
        const float b = level[(i + 1) & kCycleMask];
        return (1.0f - t) * a + t * b;
    }

    // Name tables; they never touch the bank's tables, so they work before the build.
    static const WavetableInfo& wavetableInfo(int i) noexcept;  // row 0 when out of range
    static const char* wavetableName(int i) noexcept;           // "Dune" when out of range
    static const char* analogShapeName(int i) noexcept;         // "Saw" when out of range

    // Fresh banks are for tests and benchmarks; the engine uses instance().
    constexpr Bank() noexcept = default;
    Bank(const Bank&) = delete;
    Bank& operator=(const Bank&) = delete;

private:
    struct Workspace;

    void buildAll();
    static void buildSpectral(BankTable& table, int frames, Generator generator, Workspace& work);
    static void buildTimeDomain(BankTable& table, int frames, Generator generator, Workspace& work);
    static void buildMips(const double* cycle, BankTable& table, int frame, Workspace& work);

    std::array<BankTable, kNumTables> tables_{};
    OnceGuard guard_;
    std::atomic<int> buildCount_{0};
};

}  // namespace vantik::wt
