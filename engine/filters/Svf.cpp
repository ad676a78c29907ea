#include "engine/filters/Svf.h"

#include <emmintrin.h>

#include <cmath>

#include "engine/common/Clamp.h"
#include "engine/filters/CoefficientUpdate.h"

namespace vantik {

namespace {

constexpr double kSvfBaseQ = 0.707;  // Q at resonance 0
constexpr double kSvfQRange = 30.0;  // Q grows by this factor up to resonance 1

}  // namespace

void Svf::updateChanged(double cutoff, double resonance, double sampleRate) noexcept
{
    if (cutoff != cutoff)
        cutoff = kMinPrewarpCutoffHz;
    if (resonance != resonance)
        resonance = 0.0;
    if (!coefficientsDue(lastCutoff, lastResonance, lastSampleRate, skipCount, cutoff, resonance, sampleRate))
        return;

    const double g = prewarpGain(cutoff, sampleRate);
    const double r = clampSetting(resonance, 0.0, 1.0);
    k = 1.0 / (kSvfBaseQ * std::pow(kSvfQRange, r));
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
    a1f = static_cast<float>(a1);
    a2f = static_cast<float>(a2);
    a3f = static_cast<float>(a3);
}

float Svf::process(float input, double cutoff, double resonance, double sampleRate, FilterResponse response) noexcept
{
    state1 = stored1;
    state2 = stored2;
    update(cutoff, resonance, sampleRate);

    const double v = input;
    const double d = v - state2;
    const double bp = a1 * state1 + a2 * d;
    const double lp = state2 + a2 * state1 + a3 * d;
    state1 = 2.0 * bp - state1;
    state2 = 2.0 * lp - state2;

    const double out = response == FilterResponse::LowPass    ? lp
                       : response == FilterResponse::BandPass ? bp
                                                              : v - k * bp - lp;
    if (!std::isfinite(out)) {
        reset();
        return 0.0f;
    }
    stored1 = static_cast<float>(state1);
    stored2 = static_cast<float>(state2);
    return static_cast<float>(out);
}

namespace {

// The end of process for one channel: its new states, and the reset if its output is not finite.
float finishChannel(Svf& svf, double state1, double state2, double out) noexcept
{
    svf.state1 = state1;
    svf.state2 = state2;
    if (!std::isfinite(out)) {
        svf.reset();
        return 0.0f;
    }
    svf.stored1 = static_cast<float>(state1);
    svf.stored2 = static_cast<float>(state2);
    return static_cast<float>(out);
}

}  // namespace

void processSvfPair(Svf& a, Svf& b, float inA, float inB, double cutoff, double resonance, double sampleRate,
                    FilterResponse response, float& outA, float& outB) noexcept
{
    a.update(cutoff, resonance, sampleRate);
    b.update(cutoff, resonance, sampleRate);
    const __m128d v = _mm_setr_pd(inA, inB);
    const __m128d s1 = _mm_setr_pd(a.stored1, b.stored1);
    const __m128d s2 = _mm_setr_pd(a.stored2, b.stored2);
    const __m128d a1 = _mm_setr_pd(a.a1, b.a1);
    const __m128d a2 = _mm_setr_pd(a.a2, b.a2);
    const __m128d a3 = _mm_setr_pd(a.a3, b.a3);
    const __m128d d = _mm_sub_pd(v, s2);
    const __m128d bp = _mm_add_pd(_mm_mul_pd(a1, s1), _mm_mul_pd(a2, d));
    const __m128d lp = _mm_add_pd(_mm_add_pd(s2, _mm_mul_pd(a2, s1)), _mm_mul_pd(a3, d));
    const __m128d two = _mm_set1_pd(2.0);
    const __m128d n1 = _mm_sub_pd(_mm_mul_pd(two, bp), s1);
    const __m128d n2 = _mm_sub_pd(_mm_mul_pd(two, lp), s2);
    __m128d out = lp;
    if (response == FilterResponse::BandPass)
        out = bp;
    else if (response != FilterResponse::LowPass)
        out = _mm_sub_pd(_mm_sub_pd(v, _mm_mul_pd(_mm_setr_pd(a.k, b.k), bp)), lp);
    alignas(16) double state1[2];
    alignas(16) double state2[2];
    alignas(16) double o[2];
    _mm_store_pd(state1, n1);
    _mm_store_pd(state2, n2);
    _mm_store_pd(o, out);
    outA = finishChannel(a, state1[0], state2[0], o[0]);
    outB = finishChannel(b, state1[1], state2[1], o[1]);
}

void Svf::reset() noexcept
{
    state1 = state2 = 0.0;
    stored1 = stored2 = 0.0f;
    lastCutoff = lastResonance = lastSampleRate = -1.0;
    skipCount = 0;
}

}  // namespace vantik
