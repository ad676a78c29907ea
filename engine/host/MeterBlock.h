#pragma once

// The engine's meters for one host block: 53 values of 32 bits, written on the audio thread during
// EngineHost::render and read by the processor after the block.

#include <cstdint>

namespace vantik {

// Positions as plain ints, so that offsets such as MeterIndex::SourceValue + ModSource::Macro1
// are ordinary integer arithmetic.
struct MeterIndex {
    static constexpr int PeakL = 0;          // float: largest |left| output sample after the limiter
    static constexpr int PeakR = 1;          // float: the same for the right channel
    static constexpr int Clip = 2;           // int: 1 when an output sample exceeded full scale before the limiter
    static constexpr int OscPeak = 3;        // float, 3 + n: peak level of oscillator n over all voices
    static constexpr int SourceValue = 35;   // float, 35 + s: ModSource s of the loudest voice
    static constexpr int Cutoff = 51;        // float, Hz: filter-1 cutoff of the loudest voice, 1000 when none sounded
    static constexpr int ActiveVoices = 52;  // int: highest number of active voices seen in the block
    static constexpr int Count = 53;
};

union MeterValue {
    float f;
    std::int32_t i;
};

struct MeterBlock {
    static constexpr float kIdleCutoffHz = 1000.0f;

    MeterValue values[MeterIndex::Count] = {};

    MeterBlock() noexcept { clear(); }

    // The float positions (all but Clip and ActiveVoices).
    float& operator[](int position) noexcept { return values[position].f; }
    float operator[](int position) const noexcept { return values[position].f; }

    std::int32_t& clip() noexcept { return values[MeterIndex::Clip].i; }
    std::int32_t clip() const noexcept { return values[MeterIndex::Clip].i; }
    std::int32_t& activeVoices() noexcept { return values[MeterIndex::ActiveVoices].i; }
    std::int32_t activeVoices() const noexcept { return values[MeterIndex::ActiveVoices].i; }

    // The state at construction and at the start of every rendered block.
    void clear() noexcept
    {
        for (MeterValue& v : values)
            v.f = 0.0f;
        values[MeterIndex::Clip].i = 0;
        values[MeterIndex::Cutoff].f = kIdleCutoffHz;
        values[MeterIndex::ActiveVoices].i = 0;
    }
};

static_assert(sizeof(MeterBlock) == MeterIndex::Count * 4);

}  // namespace vantik
