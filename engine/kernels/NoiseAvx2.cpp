// The noise lanes eight to a register: the arithmetic of the four-lane form (Noise.cpp) lane for
// lane, with the xorshift steps in vector lanes too, so every lane gets the bits of its own run.

#include <immintrin.h>

#include "engine/common/XorShift.h"
#include "engine/kernels/Avx2Target.h"
#include "engine/oscillators/NoiseLanes.h"
#include "patch/Patch.h"

namespace vantik {

namespace {

// Samples per pass: the white buffer and the sink hold this many, so a render of n samples runs in
// chunks of up to 32.
constexpr int kStretch = 32;

// Four random states, one 64-bit lane each: xorshiftNext24 of every lane. The product's low 64
// bits from 32-bit halves, as the scalar multiply wraps them.
VANTIK_AVX2_INLINE __m256i next24(__m256i& state)
{
    __m256i x = state;
    x = _mm256_xor_si256(x, _mm256_srli_epi64(x, 12));
    x = _mm256_xor_si256(x, _mm256_slli_epi64(x, 25));
    x = _mm256_xor_si256(x, _mm256_srli_epi64(x, 27));
    state = x;
    // AVX2 multiplies only 32-bit halves, so the 64-bit product is low×low plus the two cross
    // terms shifted up 32; high×high lies wholly above bit 63 and is dropped, as the wrap drops
    // it.
    const __m256i low = _mm256_set1_epi64x(static_cast<long long>(kXorshiftMultiplier & 0xffffffffu));
    const __m256i high = _mm256_set1_epi64x(static_cast<long long>(kXorshiftMultiplier >> 32));
    const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 32), low), _mm256_mul_epu32(x, high));
    const __m256i product = _mm256_add_epi64(_mm256_mul_epu32(x, low), _mm256_slli_epi64(cross, 32));
    // The top 24 bits of the wrapped product, so each lane's result lies in [0, 2^24).
    return _mm256_srli_epi64(product, 40);
}

// The eight lanes' random states, brown integrators and pink poles, held in registers for a whole
// render; noiseLanesAvx2 loads them from NoiseLaneStart and stores them back afterwards.
struct WideNoise {
    // Lanes 0, 2, 4, 6 in even, 1, 3, 5, 7 in odd: the two registers' 24-bit values interleave
    // into lane order with one shift.
    __m256i even, odd;
    __m256 brown;
    __m256 pinkPole[kPinkPoles];

    VANTIK_AVX2_INLINE void whitePass(int count, __m256* white) noexcept
    {
        const __m256 scale = _mm256_set1_ps(1.0f / 8388608.0f);
        for (int k = 0; k < count; ++k) {
            const __m256i a = next24(even);
            const __m256i b = next24(odd);
            // Each 64-bit lane gets even's value in its low half and odd's in its high half, so
            // read as eight 32-bit integers the order is lane 0, 1, 2, ... 7.
            const __m256i bits = _mm256_or_si256(a, _mm256_slli_epi64(b, 32));
            // A 24-bit value converts to float exactly; times 2^-23 it lies in [0, 2), less 1 in
            // [-1, 1). For example, 0 gives -1 and 2^23 gives 0.
            white[k] = _mm256_sub_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(bits), scale), _mm256_set1_ps(1.0f));
        }
    }

    template <int colour>
    VANTIK_AVX2_INLINE __m256 tick(__m256 w, __m256 a, __m256 b, __m256 c) noexcept
    {
        // The brown and pink filters advance on every sample whatever the colour, so their state
        // moves the same way for each colour.
        brown = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(kBrownLeak), brown),
                              _mm256_mul_ps(_mm256_set1_ps(kBrownInput), w));
        __m256 sum = _mm256_setzero_ps();
        for (int i = 0; i < kPinkPoles; ++i) {
            pinkPole[i] = _mm256_add_ps(
                pinkPole[i], _mm256_mul_ps(_mm256_set1_ps(kPinkCoefficients[i]), _mm256_sub_ps(w, pinkPole[i])));
            sum = _mm256_add_ps(sum, pinkPole[i]);
        }
        const __m256 pink = _mm256_mul_ps(_mm256_set1_ps(kPinkGain), sum);
        __m256 y;
        // colour is a template argument, so only one of these mixes is compiled into each run; a,
        // b and c weight the mix.
        if (colour == NoiseColour::Pink)
            y = _mm256_add_ps(_mm256_mul_ps(pink, a), _mm256_mul_ps(b, w));
        else if (colour == NoiseColour::Brown)
            y = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(kBrownGain), brown), a),
                              _mm256_mul_ps(pink, b));
        else
            y = _mm256_add_ps(_mm256_mul_ps(w, a), _mm256_mul_ps(_mm256_mul_ps(b, pink), c));
        // The limit as limitNoise: the operand order keeps a NaN as it is.
        return _mm256_max_ps(_mm256_set1_ps(-kNoiseOutputLimit), _mm256_min_ps(_mm256_set1_ps(kNoiseOutputLimit), y));
    }

    template <int colour>
    VANTIK_AVX2_INLINE void run(int used, int n, float* const* out, __m256 a, __m256 b, __m256 c) noexcept
    {
        __m256 white[kStretch];
        alignas(16) float sink[kStretch];  // what the unused lanes leave
        for (int start = 0; start < n; start += kStretch) {
            const int count = n - start < kStretch ? n - start : kStretch;
            float* to[kNoiseWideLanes];
            for (int j = 0; j < kNoiseWideLanes; ++j)
                to[j] = j < used ? out[j] + start : sink;
            // The whole chunk's white values are drawn before any tick, so each lane's random
            // stream advances count steps per chunk.
            whitePass(count, white);
            int k = 0;
            // Four samples at a time: each 128-bit half of the four results is transposed, so
            // lanes 0 to 3 and then lanes 4 to 7 each get four consecutive samples in one
            // unaligned store.
            for (; k + 4 <= count; k += 4) {
                __m256 s[4];
                for (int i = 0; i < 4; ++i)
                    s[i] = tick<colour>(white[k + i], a, b, c);
                for (int half = 0; half < 2; ++half) {
                    __m128 s0 = half == 0 ? _mm256_castps256_ps128(s[0]) : _mm256_extractf128_ps(s[0], 1);
                    __m128 s1 = half == 0 ? _mm256_castps256_ps128(s[1]) : _mm256_extractf128_ps(s[1], 1);
                    __m128 s2 = half == 0 ? _mm256_castps256_ps128(s[2]) : _mm256_extractf128_ps(s[2], 1);
                    __m128 s3 = half == 0 ? _mm256_castps256_ps128(s[3]) : _mm256_extractf128_ps(s[3], 1);
                    _MM_TRANSPOSE4_PS(s0, s1, s2, s3);  // now one lane's four samples each
                    float* const* lane = to + 4 * half;
                    _mm_storeu_ps(lane[0] + k, s0);
                    _mm_storeu_ps(lane[1] + k, s1);
                    _mm_storeu_ps(lane[2] + k, s2);
                    _mm_storeu_ps(lane[3] + k, s3);
                }
            }
            // The last one to three samples of a chunk go out lane by lane.
            for (; k < count; ++k) {
                alignas(32) float value[kNoiseWideLanes];
                _mm256_store_ps(value, tick<colour>(white[k], a, b, c));
                for (int j = 0; j < kNoiseWideLanes; ++j)
                    to[j][k] = value[j];
            }
        }
    }
};

}  // namespace

VANTIK_AVX2 void noiseLanesAvx2(NoiseLaneStart& lanes, int used, int n, float* const* out) noexcept
{
    WideNoise v;
    const auto& r = lanes.random;
    // Lanes 0, 2, 4 and 6 go to even and 1, 3, 5 and 7 to odd, matching whitePass's interleave.
    v.even = _mm256_setr_epi64x(static_cast<long long>(r[0]), static_cast<long long>(r[2]),
                                static_cast<long long>(r[4]), static_cast<long long>(r[6]));
    v.odd = _mm256_setr_epi64x(static_cast<long long>(r[1]), static_cast<long long>(r[3]), static_cast<long long>(r[5]),
                               static_cast<long long>(r[7]));
    v.brown = _mm256_load_ps(lanes.brown);
    for (int i = 0; i < kPinkPoles; ++i)
        v.pinkPole[i] = _mm256_load_ps(lanes.pink[i]);
    const __m256 a = _mm256_set1_ps(lanes.a);
    const __m256 b = _mm256_set1_ps(lanes.b);
    const __m256 c = _mm256_set1_ps(lanes.c);
    // Any colour other than Pink or Brown renders as White.
    if (lanes.colour == NoiseColour::Pink)
        v.run<NoiseColour::Pink>(used, n, out, a, b, c);
    else if (lanes.colour == NoiseColour::Brown)
        v.run<NoiseColour::Brown>(used, n, out, a, b, c);
    else
        v.run<NoiseColour::White>(used, n, out, a, b, c);

    // The states are written back so that the next call continues each lane's random run and
    // filters where this one stopped.
    alignas(32) std::uint64_t even[4], odd[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(even), v.even);
    _mm256_store_si256(reinterpret_cast<__m256i*>(odd), v.odd);
    for (int j = 0; j < 4; ++j) {
        lanes.random[2 * j] = even[j];
        lanes.random[2 * j + 1] = odd[j];
    }
    _mm256_store_ps(lanes.brown, v.brown);
    for (int i = 0; i < kPinkPoles; ++i)
        _mm256_store_ps(lanes.pink[i], v.pinkPole[i]);
}

}  // namespace vantik
