#pragma once

#include <vector>

// The bypass of the instrument: a line that passes the input delayed by the reported latency, so the host's
// latency compensation stays aligned, and a crossfade between the instrument and that line, so that neither
// engaging nor releasing the bypass steps the output.
//
// Engaging fades the instrument out over the fade on top of the delayed input, which the line passes from its
// first sample on (each bypass starts with an empty line, so its first `latency` samples are zeros). Releasing
// fades the delayed input out; the instrument comes back at once if the bypass had silenced it (it then starts
// from rest), or rises from the gain it had reached if the bypass was shorter than the fade.
// Nothing here allocates after prepare.
class BypassCrossfade {
public:
    // The longest fade in samples (5 ms at the highest rate the engine takes); longer ones are cut to this.
    static constexpr int kMaxFadeSamples = 4096;
    static constexpr int kChannels = 2;

    // Sizes the line for the latency, empty, with the instrument playing. Message thread.
    void prepare(int latency);
    // Frees the line: bypass then passes silence. Message thread.
    void release();
    // Empties the line and ends a crossfade at the side it was heading for.
    void reset() noexcept;

    // Audio thread, at the start of a bypassed block: returns how many of its first samples still carry the
    // instrument, which the caller renders into instrumentScratch () for mixBypassedBlock. An instrument at rest
    // (nothing sounding) when the bypass engages has nothing to fade out and is silenced at once.
    int enterBypassedBlock(int numSamples, int fadeSamples, bool instrumentAtRest) noexcept;
    // Audio thread, at the start of a played block: true when the bypass had silenced the instrument, which must
    // then be brought to rest before it plays again.
    bool enterPlayedBlock(int fadeSamples) noexcept;

    // Bypassed block: each of the first `ch` channels comes out `latency` samples late through the line; channels
    // from `inputChannels` on have no input behind them and pass silence, as does every channel without a line.
    void delay(float* const* channels, int ch, int count, int inputChannels) noexcept;
    // Bypassed block, after delay: out := instrument × g + out × h over the block, with the instrument's gain g
    // falling over its first `instrumentSamples` samples; the delayed input's gain h is 1 unless a release had
    // begun to fade it out, and then rises again.
    void mixBypassedBlock(float* const* out, int ch, int count, int instrumentSamples) noexcept;
    float* const* instrumentScratch() noexcept { return scratchPointers; }

    // Played block: how many of its first samples still carry the delayed input. captureDelayedInput takes them
    // from the host's input before the buffer is cleared for the instrument.
    int inputStillHeard(int numSamples) const noexcept;
    void captureDelayedInput(const float* const* channels, int ch, int count, int inputChannels) noexcept;
    // Played block, after the render: out := out × g + delayed input × h, the instrument's gain g rising where the
    // bypass had not silenced it, the input's h falling over its first `inputSamples` samples.
    void mixPlayedBlock(float* const* out, int ch, int count, int inputSamples) noexcept;

    // The line, interleaved by frame (left then right), and the frame written next.
    std::vector<float> line;
    int write = 0;

private:
    bool heardInput() const noexcept { return inputLevel > 0; }
    float gainOf(int level) const noexcept { return (float) level / (float) fadeLength; }
    void crossfade(float* const* out, int ch, int count, int scratchSamples, int& rising, int& falling) noexcept;

    int latency = 0;
    bool bypassed = false;
    int fadeLength = 1;
    // The two gains as counts of fadeLength: the instrument's is fadeLength while playing and falls to 0 in
    // bypass; the delayed input's is fadeLength in bypass and falls to 0 once released.
    int instrumentLevel = 1;
    int inputLevel = 0;
    std::vector<float> scratch[kChannels];
    float* scratchPointers[kChannels] = {};
};
