#pragma once

// One unison copy's table reads over a general-road run, laid out sample by sample: each sample's
// frames, phase and mip level, with a whole group of eight idle lanes past the run's last sample
// that read silence. Shared by the four-lane reads in GeneralRun.cpp and their eight-lane AVX2 form;
// every lane takes readChosenLevels' operations in its order, so both give its bits.

#include "engine/oscillators/OscState.h"
#include "engine/oscillators/RenderList.h"
#include "engine/wavetables/Bank.h"

namespace vantik {

inline constexpr int kCopyRunSamples = kRenderMaxSpan;
inline constexpr int kCopyRunPad = 8;  // idle lanes past the last sample
inline constexpr int kCopyRunRow = kCopyRunSamples + kCopyRunPad;

// Each sounding sample's two frames, their first samples at level 0, and its crossfade.
struct RunFrames {
    static constexpr float kSilentLevel[wt::kCycleSamples] = {};
    const float* first[kCopyRunSamples + kCopyRunPad];
    const float* second[kCopyRunSamples + kCopyRunPad];
    alignas(32) float crossfade[kCopyRunSamples + kCopyRunPad];
    bool fades[(kCopyRunSamples + kCopyRunPad) / 4];  // some sample of the group of four has a crossfade
    bool uniform = false;  // every group of eight that the reads take reads sample 0's frames
};

// A run's copies as their phase chains see them: row q holds the copies' frequencies at sounding
// sample q (0 past the copies), only row 0 when every sample keeps them.
struct CopyChainRun {
    const double (*frequency)[kUnisonCopies];
    int count;
    int copies;
    bool steady;
    double sampleRate;
    double bandLimit;
};

// Each copy's phase at each read into at[j] and its mip level into mip[j], advanced as the
// sample-by-sample road advances them, four copies to a register; phase[j] goes from the copy's
// phase before the run to the one past its last read. The rows get a group of idle lanes past the
// run. True when every phase read lies in [0, 1). AVX2: call only when wideKernelsEnabled().
bool planCopyReadsWide(const CopyChainRun& run, double* phase, double (*at)[kCopyRunRow],
                       int (*mip)[kCopyRunRow]) noexcept;

// phase[0..count) bent by phase distortion pd as distortedPhase bends each, the sines one by one
// and the rest four at a time; true when every bent phase lies in [0, 1). AVX2: call only when
// wideKernelsEnabled().
bool distortPhasesWide(double* phase, int count, float pd) noexcept;

// The reads of samples 0..count-1 eight at a time, every phase at[q] in [0, 1) read at mip level
// mip[q]; at, mip and y reach a group of eight past count. AVX2: call only when wideKernelsEnabled().
void readCopyRunWide(const RunFrames& frames, int count, const double* at, const int* mip, bool cubic,
                     float* y) noexcept;

}  // namespace vantik
