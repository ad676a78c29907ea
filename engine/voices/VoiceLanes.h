#pragma once

// The fast chunk: a chunk on the fast path rendered four voices at a time in the lanes of a vector.

#include "engine/voices/VoiceChunk.h"
#include "engine/voices/VoiceSampleContext.h"

namespace vantik {

bool renderFastChunk(SampleContext& ctx, const VoiceChunk (&chunk)[kVoiceCount], const float (&velGain)[kVoiceCount],
                     float* mixL, float* mixR, int n);

}  // namespace vantik
