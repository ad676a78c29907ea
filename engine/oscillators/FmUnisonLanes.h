#pragma once

// What the two forms of the unison FM lanes (two copies to a register, and four under AVX2) start
// from and leave: settings and states checked by fmUnisonRun, in the ranges of the FM lanes.

#include "engine/oscillators/FmUnison.h"
#include "engine/oscillators/OscState.h"

namespace vantik {

struct FmUnisonStart {
    // Copy j's carrier phase, carrier step and modulator step; copy 0 takes a modulator step of +0
    // from the lead. Copies beyond the count run at phase 0.5 with no step and are never read back.
    alignas(32) double carrier[kUnisonCopies];
    alignas(32) double step[kUnisonCopies];
    alignas(32) double modulatorStep[kUnisonCopies];
    double lead;      // copy 0's modulator phase, which every copy's modulator starts each sample from
    double leadStep;  // copy 0's modulator step
    double depth;     // the FM index
    int copies;
    bool wideModulator;  // some modulator step is above half a cycle
};

// n samples of the lanes into out[j][0, n) for j < copies; the carrier phases and the lead are
// left in `lanes`. The AVX2 form only where hasAvx2() holds.
void fmUnisonLanesSse2(FmUnisonStart& lanes, int n, float* const* out) noexcept;
void fmUnisonLanesAvx2(FmUnisonStart& lanes, int n, float* const* out) noexcept;

// count (2 or 4) oscillators' lanes of at most two copies each, with the same wideModulator, two
// to an AVX2 register: each copy the bits fmUnisonLanesAvx2 gives it. Run r's copies go to out[r].
void fmUnisonLanePairsAvx2(FmUnisonStart* const* runs, int count, int n, float* const* const* out) noexcept;

// A moving run with its phase chains already advanced (fmMovingRun): every copy's read at every
// sample stands on its own. Entries from count up to the next multiple of four are padding, at
// phase 0.5 with no step or depth.
struct FmMovingPoints {
    alignas(32) double lead[kFmMovingSamples];                    // copy 0's modulator phase after each sample's step
    alignas(32) double carrier[kUnisonCopies][kFmMovingSamples];  // before each sample's step
    alignas(32) double modulatorStep[kUnisonCopies][kFmMovingSamples];  // from the lead; unused for copy 0
    alignas(32) double depth[kFmMovingSamples];
    int copies;
    int count;
    bool wideModulator;  // some modulator step is above half a cycle
};

// The points' samples into y[j][0, count) (y 16-byte aligned); the AVX2 form only where hasAvx2() holds.
void fmMovingPointsSse2(const FmMovingPoints& points, float (*y)[kFmMovingSamples]) noexcept;
void fmMovingPointsAvx2(const FmMovingPoints& points, float (*y)[kFmMovingSamples]) noexcept;

}  // namespace vantik
