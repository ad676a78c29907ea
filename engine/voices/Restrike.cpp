// A key struck again while its voice still sounds.

#include <algorithm>

#include "engine/host/Engine.h"

namespace vantik {

// The note starts again in the voice that plays it, continuously: the envelopes attack again from the levels they
// stand at, while the oscillators, filters and modulation slots run on. Resetting their phases and states under a
// sounding note would put a step into the waveform; releasing the key and pressing it again starts a quiet voice
// instead, so there a reset is heard as the note's onset.
void Engine::restrikeVoice(int index, int velocity) noexcept
{
    Voice& v = voices[static_cast<std::size_t>(index)];
    for (EnvState& env : v.env)
        env.stage = EnvStage::Attack;
    v.sustained = false;
    v.velocity = std::clamp(velocity, 0, 127);
    ++voiceCounter;
    v.startStamp = voiceCounter;
}

}  // namespace vantik
