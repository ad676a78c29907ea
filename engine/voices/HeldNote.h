#pragma once

// One key the arpeggiator holds, in the order the keys were first pressed.

#include <cstdint>

namespace vantik {

struct HeldNote {
    std::int32_t note = 0;      // MIDI note number as received
    std::int32_t velocity = 0;  // 1..127, the latest note-on velocity for this note
    bool held = false;          // key still down; false while only the sustain pedal keeps the entry
};

}  // namespace vantik
