#pragma once

// Switches and counters of the voice render. The switches turn its shortcuts off (chunked
// oscillator rendering and the single-precision low-pass inside chunks), so the shortcuts can be
// checked against the plain sample-by-sample render, and its vector lanes (voices side by side in
// fast chunks, table reads side by side in chunks), which must give the bits of the render without
// them; the counters show how often render lists are built and chunks rendered, cheaply enough to
// keep always.

#include <cstdint>

namespace vantik {

struct VoiceRenderOptions {
    bool chunks = true;
    bool fastLowPass = true;
    bool voiceLanes = true;
    bool entryLanes = true;
};

struct VoiceRenderStats {
    std::uint64_t listBuilds = 0;
    std::uint64_t chunks = 0;
};

}  // namespace vantik
