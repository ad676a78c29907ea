#pragma once

// One timed event of a host block, as the processor hands it to EngineHost::render.

#include <cstdint>

namespace vantik {

struct EventType {
    enum Value : std::int32_t {
        NoteOn = 1,  // velocity below 1 acts as NoteOff
        NoteOff = 2,
        PitchWheel = 3,  // value centred on 0, -8192..8191
        Controller = 4,  // controllers 1, 64, 120 and 123; others are ignored
        AllNotesOff = 5  // releases everything, as controllers 120 and 123 do
    };
};

// Six plain 32-bit integers; events of a block lie in time order. An event at or beyond the block's
// length is dropped together with every event after it; an earlier or negative position acts at once.
struct EngineEvent {
    std::int32_t samplePos = 0;   // sample index within the host block
    std::int32_t type = 0;        // an EventType; other values are ignored
    std::int32_t note = 0;        // MIDI note number
    std::int32_t velocity = 0;    // 0..127
    std::int32_t value = 0;       // pitch-wheel position or controller value
    std::int32_t controller = 0;  // controller number
};

static_assert(sizeof(EngineEvent) == 6 * 4);

}  // namespace vantik
