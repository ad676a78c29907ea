#pragma once

// Switches and counters of the voice render. The switches turn its shortcuts off (chunked
// oscillator rendering and the single-precision low-pass inside chunks), so the shortcuts can be
// checked against the plain sample-by-sample render, and its vector lanes (voices side by side in
// fast chunks, table reads and oscillator runs of several voices side by side in chunks), which
// must give the bits of the render without them; the counters show how often render lists are
// built and chunks rendered, cheaply enough to keep always. generalAhead runs each voice's
// modulation sources ahead over a chunk (with chunks on), and with oscillators on the general road
// its oscillators too; the filters then run voice by voice over the chunk.

#include <cstdint>

namespace vantik {

struct VoiceRenderOptions {
    bool chunks = true;
    bool fastLowPass = true;
    bool voiceLanes = true;
    bool entryLanes = true;
    bool generalAhead = true;
    // Chunks run ahead also while the pitch (bend, detune, glide) or the mod wheel moves.
    bool movingAhead = true;
};

struct VoiceRenderStats {
    std::uint64_t listBuilds = 0;
    std::uint64_t chunks = 0;
    std::uint64_t aheadChunks = 0;  // chunks whose voices were run ahead
};

}  // namespace vantik
