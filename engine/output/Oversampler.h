#pragma once

#include <vector>

namespace vantik {

// One half-band decimator: a 185-tap linear-phase low-pass that keeps every
// second output, halving the sample rate. Designed once (message thread),
// then fed on the audio thread without allocating.
struct HalfBandStage {
    static constexpr int kTaps = 185;
    static constexpr int kCentre = (kTaps - 1) / 2;  // 92: the group delay in input samples
    static constexpr double kKaiserBeta = 12.0;      // the beta every stage in this system uses

    float taps[kTaps] = {};         // h[0..184], symmetric: h[k] == h[184 - k]
    float history[2 * kTaps] = {};  // ring of the last 185 inputs stored twice, so
                                    // history[writePos .. writePos + 184] is contiguous, oldest first
    int writePos = 0;               // next write slot, which is also the oldest sample
    int phase = 1;                  // decimation phase; 1 after design and after a clear
    bool designed = false;

    // Computes the Kaiser-windowed half-band kernel (unity gain at 0 Hz) and clears the history.
    void design(double beta);

    // Zeroes the history and write position and sets the phase to 1; the taps stay.
    void clearHistory() noexcept;

    // Feeds `inputCount` samples; every second one (the 1st, 3rd, ... after a clear) yields
    // one output. Returns the number of outputs written to `out` (input count / 2, give or
    // take one depending on the phase carried over from the previous call).
    int process(const float* in, int inputCount, float* out) noexcept;

    // process's plain form: one input at a time, every tap multiplied.
    int processEach(const float* in, int inputCount, float* out) noexcept;

private:
    static constexpr int kSpan = 256;  // inputs per pass of processSpan

    // True when every even offset from the centre but the centre itself has a zero tap, as the
    // design gives.
    bool hasHalfBandZeros() const noexcept;

    // Up to kSpan inputs; with finite inputs (in the span and the history) the same outputs and
    // state as processEach, from the centre and odd taps only.
    int processSpan(const float* in, int inputCount, float* out) noexcept;
};

// Brings one channel rendered at 1, 2 or 4 times the host rate back to the host rate.
struct Oversampler {
    HalfBandStage stageA;             // oversampled rate -> half of it
    HalfBandStage stageB;             // second halving, factor 4 only
    std::vector<float> intermediate;  // stageA's output at twice the host rate (factor 4);
                                      // the engine sizes it to 4 x maximum block + 32 samples

    // Reads factor x count source samples and writes count host-rate samples.
    // Factor 1 or less copies; 2 runs stageA; any other factor runs stageA then stageB
    // and so reads 4 x count samples (the engine only asks for 1, 2 and 4).
    // Stages keep their state between calls, so consecutive spans form one stream.
    void decimate(const float* source, int count, int factor, float* destination) noexcept;

    // Clears both stages' histories; the taps stay designed.
    void clearHistory() noexcept;
};

// Decimator delay in host-rate samples for an oversampling factor (0, 46, 69 for 1, 2, 4;
// 0 for any other factor). Measured on first use per factor and kept for the process.
// Message thread; the first processor's constructor asks for 1, 2 and 4 before audio runs.
int oversamplingLatency(int factor);

// The cached entry for a factor: -1 while not yet measured or when the factor has no entry.
int cachedOversamplingLatency(int factor) noexcept;

// Measures the delay of a factor afresh, bypassing the cache.
int measureOversamplingLatency(int factor);

}  // namespace vantik
