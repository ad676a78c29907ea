#pragma once

namespace vantik::wt {

class CycleTransform;

// Band-limits one cycle of kCycleSamples doubles into the kMipLevels levels of a
// frame (kFrameSamples floats at `frame`): level j keeps harmonics
// 1..min(1023, 1024 >> j) of the cycle and never its mean. All levels then share
// the gain that brings level 0's largest |sample| to kFramePeak; a silent cycle
// (peak below 1e-12) stays silent.
void buildMipLevels(const double* cycle, CycleTransform& transform, float* frame);

}  // namespace vantik::wt
