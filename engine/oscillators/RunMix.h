#pragma once

// The mix of an oscillator's run of contributions into a voice's chunk: each sample's left and right
// contribution added to the buffers, and the oscillator's peak raised to the larger magnitude of the
// two, four samples at a time where it can. Every lane keeps a running peak with the scalar
// comparison's operand order (a NaN never wins); the lanes' peaks are joined in order before the
// samples that are left over.

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace vantik {

class RunMix {
public:
    RunMix(float* left, float* right, float peak) : left_(left), right_(right), high_(peak), lanes_(_mm_set1_ps(peak))
    {}

    // Samples k .. k+3, before any single sample.
    void four(int k, __m128 l, __m128 r) noexcept
    {
        _mm_storeu_ps(left_ + k, _mm_add_ps(_mm_loadu_ps(left_ + k), l));
        _mm_storeu_ps(right_ + k, _mm_add_ps(_mm_loadu_ps(right_ + k), r));
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 louder = _mm_max_ps(_mm_and_ps(r, magnitude), _mm_and_ps(l, magnitude));
        lanes_ = _mm_max_ps(louder, lanes_);
    }

    // The peaks of the four-sample steps, once, before the single samples.
    void joinLanes() noexcept
    {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, lanes_);
        for (const float lane : lanes)
            high_ = std::max(high_, lane);
    }

    void one(int k, float l, float r) noexcept
    {
        left_[k] += l;
        right_[k] += r;
        high_ = std::max(high_, std::max(std::fabs(l), std::fabs(r)));
    }

    float peak() const noexcept { return high_; }

private:
    float* left_;
    float* right_;
    float high_;
    __m128 lanes_;
};

}  // namespace vantik
