#pragma once

// How long a patch can keep sounding after its last note is let go: what a host is told as the
// instrument's tail. Plain arithmetic on the patch, cheap enough for any thread to ask.

#include "patch/Patch.h"

namespace vantik {

// The level the tail runs down to: below it the output counts as silent.
inline constexpr double kTailSilenceDb = -120.0;

// The effect slots, bit s for slot s, whose mix routes name a source: such a slot may run although its own mix
// is off.
unsigned fxSlotsWithMixRoutes(const ModRoute (&route)[ModDest::Count][kRoutesPerDest]) noexcept;

// Seconds from the release of the last key (with the sustain pedal up) until the output of `patch` at the host
// rate `sampleRate` (taken as the engine takes it) stays below kTailSilenceDb: the arpeggiator's last open gate, the amplifier envelope's release
// down to where a voice ends, the rings of the effect slots that may run (`routedFxSlots` as above), the
// equaliser and the output stage. An upper bound, not a measurement; infinity when a setting leaves no finite
// bound.
double soundTailSeconds(const Patch& patch, double sampleRate, unsigned routedFxSlots) noexcept;

// The same with the routes of the patch itself.
double soundTailSeconds(const Patch& patch, double sampleRate) noexcept;

}  // namespace vantik
