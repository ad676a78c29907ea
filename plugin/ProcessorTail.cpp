// The tail the host is told: how long the current patch can keep sounding after its last note.

#include "plugin/VantikAudioProcessor.h"

#include "engine/host/SoundTail.h"

#include <algorithm>

namespace {
// The patch's own extras play no part: the one thing of them the tail depends on, the effect-mix routes,
// comes from routedFxMixes, so a host may ask on any thread without touching the extras hand-over.
const vantik::PatchExtras kNoExtras{};
}  // namespace

double VantikAudioProcessor::getTailLengthSeconds() const
{
    vantik::Patch patch;
    snapshotInto(patch, kNoExtras);
    const double tail = vantik::soundTailSeconds(patch, getSampleRate(), routedFxMixes.load(std::memory_order_acquire));
    return std::max(kMinimumTailSeconds, tail);
}
