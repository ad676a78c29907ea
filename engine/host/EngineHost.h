#pragma once

// The processor's handle on the synthesiser: owns one Engine and the MeterBlock the engine fills
// during every render.

#include <memory>

#include "engine/host/EngineEvent.h"
#include "engine/host/MeterBlock.h"

namespace vantik {

struct Engine;
struct Patch;

struct EngineHost {
    std::unique_ptr<Engine> engine;  // on the heap; one per processor
    MeterBlock meters;               // cleared at construction and before every rendered block

    // Allocates the engine and makes sure the process-wide wavetable bank is built. Message thread.
    EngineHost();
    ~EngineHost();
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    // Sizes the engine for a rate (48000 when 1000 Hz or less) and a maximum block (clamped to
    // 16..8192). Message thread, processing stopped.
    void prepare(double sampleRate, int maxBlock);
    // Takes a rate above 1000 Hz without reallocating anything. Audio thread, between blocks.
    void setSampleRate(double sampleRate) noexcept;
    // Returns the engine to rest, as it is after a prepare, keeping every size. Allocates nothing: called when
    // the host stops processing, and on the audio thread between blocks when the bypass has silenced the sound.
    void reset() noexcept;
    // Renders silence until the next prepare; memory stays allocated. Message thread.
    void release() noexcept;
    // Decimator latency in host samples for the patch's "quality" (0, 46 or 69). Message thread.
    int latencyFor(const Patch& patch) const;
    // The same latency read from the process-wide cache only (0 while not measured). Audio thread.
    int measuredLatencyFor(const Patch& patch) const noexcept;
    // Every smoothed control takes the patch's value at once, as when the patch starts from silence: for a
    // whole new patch that fades in, so nothing of the previous one glides on under the fade. Audio thread.
    void snapControls(const Patch& patch) noexcept;
    // Clears everything that still holds the sound rendered so far: the voices' filter states, the fade-outs of
    // stolen voices, the decimators, the effect lines, the equaliser and the DC blocker. The voices, their notes,
    // envelopes and oscillators, the smoothed controls and the arpeggiator go on as they are, so held notes sound
    // on from silence. Audio thread, between renders: allocates nothing and takes no lock; the effect lines are
    // marked fresh rather than zeroed (FxState.h), so it costs the same at every rate and line length.
    void clearHeldSound() noexcept;
    // Renders one host block of count samples into left and right, applying the block's events
    // (in time order) sample-accurately. Audio thread; allocates nothing.
    void render(float* left, float* right, int count, const Patch& patch, const EngineEvent* events,
                int eventCount) noexcept;
};

}  // namespace vantik
