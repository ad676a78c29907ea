#pragma once

// The events that arrive while a whole-patch change fades the old patch out (or keeps the output silent until the
// change is complete), held back so that they reach the engine where the new patch takes over, in their order:
// a note played then starts on the new patch instead of sounding the old one under the fade-out.

#include "engine/host/EngineEvent.h"

#include <algorithm>
#include <vector>

class HeldBackEvents {
public:
    static constexpr int kCapacity = 4096;  // events held at most

    // Message thread, processing stopped.
    void allocate()
    {
        held.reserve((size_t) kCapacity);
        merged.reserve((size_t) kCapacity * 2);
        clear();
    }
    void release()
    {
        std::vector<vantik::EngineEvent>().swap(held);
        std::vector<vantik::EngineEvent>().swap(merged);
    }

    static bool startsNote(const vantik::EngineEvent& e) noexcept
    {
        return e.type == vantik::EventType::NoteOn && e.velocity > 0;
    }

    // The rest is for the audio thread; nothing allocates.
    void clear() noexcept { held.clear(); }
    // Forgets the held events that would start a note; note-offs, the pedal and controllers stay, in order.
    void dropNoteStarts() noexcept { held.erase(std::remove_if(held.begin(), held.end(), startsNote), held.end()); }
    bool empty() const noexcept { return held.empty(); }

    // Holds the events of a part rendered on the old patch; false, holding none of them, when they would not fit.
    bool hold(const vantik::EngineEvent* first, int count) noexcept
    {
        if ((int) held.size() + count > std::min(kCapacity, (int) held.capacity()))
            return false;
        held.insert(held.end(), first, first + count);
        return true;
    }

    struct Events {
        const vantik::EngineEvent* first;
        int count;
    };

    // The events to render a part with: every held event at the part's first sample, then the part's own. Hands
    // the held events over; the result stays valid until the next call.
    Events releaseBefore(const vantik::EngineEvent* first, int count) noexcept
    {
        if (held.empty() || (int) merged.capacity() < (int) held.size() + count)
            return {first, count};
        merged.assign(held.begin(), held.end());
        for (auto& e : merged)
            e.samplePos = 0;
        merged.insert(merged.end(), first, first + count);
        held.clear();
        return {merged.data(), (int) merged.size()};
    }

private:
    std::vector<vantik::EngineEvent> held;
    std::vector<vantik::EngineEvent> merged;
};
