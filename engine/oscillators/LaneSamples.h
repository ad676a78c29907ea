#pragma once

// Output of oscillators rendered side by side in the four lanes of a vector, one vector per
// sample: each lane's samples go to its own buffer.

#include <xmmintrin.h>

namespace vantik {

// Takes sample(k) for k = 0 .. count-1, in that order, and stores lane j of each into
// out[j][start + k] for the first `lanes` lanes: four samples at a time as one store per lane.
template <class SampleAt>
inline void storeLaneSamples(SampleAt sample, int count, float* const* out, int lanes, int start)
{
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        __m128 s0 = sample(k);
        __m128 s1 = sample(k + 1);
        __m128 s2 = sample(k + 2);
        __m128 s3 = sample(k + 3);
        _MM_TRANSPOSE4_PS(s0, s1, s2, s3);  // now one lane's four samples each
        _mm_storeu_ps(out[0] + start + k, s0);
        if (lanes > 1)
            _mm_storeu_ps(out[1] + start + k, s1);
        if (lanes > 2)
            _mm_storeu_ps(out[2] + start + k, s2);
        if (lanes > 3)
            _mm_storeu_ps(out[3] + start + k, s3);
    }
    for (; k < count; ++k) {
        alignas(16) float value[4];
        _mm_store_ps(value, sample(k));
        for (int j = 0; j < lanes; ++j)
            out[j][start + k] = value[j];
    }
}

}  // namespace vantik
