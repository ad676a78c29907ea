#include "engine/oscillators/EntryLanes.h"

#include <emmintrin.h>

#include <cmath>

#include "engine/kernels/RenderGroups.h"

namespace vantik {

namespace {

using renderEntryRead::kTableMask;

// The phase read of entryValue for two lanes: the wrap into [0, 1), then the table position t.
// Stored phases lie in [0, 1) already; a lane outside takes the scalar floor.
__m128d tablePosition(__m128d p)
{
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d inside = _mm_and_pd(_mm_cmpge_pd(p, zero), _mm_cmplt_pd(p, one));
    __m128d wrapped = p;
    if (_mm_movemask_pd(inside) != 3) {
        alignas(16) double lane[2];
        _mm_store_pd(lane, p);
        for (double& x : lane)
            x = x >= 0.0 && x < 1.0 ? x : x - std::floor(x);
        wrapped = _mm_load_pd(lane);
    }
    // wrapped >= 0 ? wrapped x size : 0, so a NaN reads sample 0.
    const __m128d scaled = _mm_mul_pd(wrapped, _mm_set1_pd(static_cast<double>(kRenderTableSize)));
    return _mm_and_pd(_mm_cmpge_pd(wrapped, zero), scaled);
}

// advancedPhase for two lanes: a lane that reaches 1 takes the scalar floor.
__m128d advance(__m128d p, __m128d increment)
{
    const __m128d next = _mm_add_pd(p, increment);
    if (_mm_movemask_pd(_mm_cmpge_pd(next, _mm_set1_pd(1.0))) == 0)
        return next;
    alignas(16) double lane[2];
    _mm_store_pd(lane, next);
    for (double& x : lane)
        if (x >= 1.0)
            x -= std::floor(x);
    return _mm_load_pd(lane);
}

}  // namespace

bool listFitsEntryLanes(const RenderEntry* entries, int count, bool hires, bool wide) noexcept
{
    if (hires || count < 1)
        return false;
    std::uint32_t seen = 0;
    for (int k = 0; k < count; ++k) {
        const int o = entries[k].oscillator;
        if (o < 0 || o >= kRenderOscillators || (seen & (1u << o)) != 0)
            return false;
        seen |= 1u << o;
    }
    if (wide)
        for (int i = 0; i < count;) {
            const RenderStep step = nextRenderStep(entries, i, count, false);
            if (step.kind != RenderStepKind::OneAtATime)
                return false;
            i += step.entries;
        }
    return true;
}

void renderEntryLanes(const EntryLane* lanes, int count, int n) noexcept
{
    // Lanes beyond count read a silent frame at phase 0 and write nowhere.
    static constexpr float kSilentFrame[kRenderTableSize] = {};
    const float* frameA[kEntryLanes];
    const float* frameB[kEntryLanes];
    alignas(16) float crossfade[kEntryLanes] = {};
    alignas(16) float gainL[kEntryLanes] = {};
    alignas(16) float gainR[kEntryLanes] = {};
    alignas(16) double phase[kEntryLanes] = {};
    alignas(16) double increment[kEntryLanes] = {};
    alignas(16) float highL[kEntryLanes] = {};
    alignas(16) float highR[kEntryLanes] = {};
    for (int j = 0; j < kEntryLanes; ++j) {
        const RenderEntry* e = j < count ? lanes[j].entry : nullptr;
        frameA[j] = e != nullptr ? e->frameA : kSilentFrame;
        // A lane without crossfade reads frame A twice and keeps its first value.
        frameB[j] = e != nullptr && e->crossfade > 0.0f ? e->frameB : frameA[j];
        if (e != nullptr) {
            crossfade[j] = e->crossfade;
            gainL[j] = e->gainL;
            gainR[j] = e->gainR;
            phase[j] = *e->phase;
            increment[j] = e->increment;
            highL[j] = *lanes[j].peakL;
            highR[j] = *lanes[j].peakR;
        }
    }
    bool shared = true;
    for (int j = 1; j < count; ++j)
        shared = shared && lanes[j].left == lanes[0].left && lanes[j].right == lanes[0].right;
    const __m128 fade = _mm_load_ps(crossfade);
    const __m128 fading = _mm_cmpgt_ps(fade, _mm_setzero_ps());
    const __m128 gl = _mm_load_ps(gainL);
    const __m128 gr = _mm_load_ps(gainR);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128d inc01 = _mm_load_pd(&increment[0]);
    const __m128d inc23 = _mm_load_pd(&increment[2]);
    __m128d p01 = _mm_load_pd(&phase[0]);
    __m128d p23 = _mm_load_pd(&phase[2]);
    __m128 peakL = _mm_load_ps(highL);
    __m128 peakR = _mm_load_ps(highR);

    for (int s = 0; s < n; ++s) {
        const __m128d t01 = tablePosition(p01);
        const __m128d t23 = tablePosition(p23);
        const __m128i whole = _mm_unpacklo_epi64(_mm_cvttpd_epi32(t01), _mm_cvttpd_epi32(t23));
        // f = t - int(t) in double, then rounded to float.
        const __m128 f = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(t01, _mm_cvtepi32_pd(_mm_cvttpd_epi32(t01)))),
                                       _mm_cvtpd_ps(_mm_sub_pd(t23, _mm_cvtepi32_pd(_mm_cvttpd_epi32(t23)))));
        alignas(16) int index[kEntryLanes];
        _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_and_si128(whole, _mm_set1_epi32(kTableMask)));
        alignas(16) float a0[kEntryLanes], a1[kEntryLanes], b0[kEntryLanes], b1[kEntryLanes];
        for (int j = 0; j < kEntryLanes; ++j) {
            const int i = index[j];
            const int next = (i + 1) & kTableMask;
            a0[j] = frameA[j][i];
            a1[j] = frameA[j][next];
            b0[j] = frameB[j][i];
            b1[j] = frameB[j][next];
        }
        // readLinear: frame[i] x (1 - f) + frame[i + 1] x f.
        const __m128 rest = _mm_sub_ps(one, f);
        const __m128 a = _mm_add_ps(_mm_mul_ps(_mm_load_ps(a0), rest), _mm_mul_ps(_mm_load_ps(a1), f));
        const __m128 b = _mm_add_ps(_mm_mul_ps(_mm_load_ps(b0), rest), _mm_mul_ps(_mm_load_ps(b1), f));
        const __m128 faded = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), fade));
        const __m128 value = _mm_or_ps(_mm_and_ps(fading, faded), _mm_andnot_ps(fading, a));
        p01 = advance(p01, inc01);
        p23 = advance(p23, inc23);

        const __m128 l = _mm_mul_ps(gl, value);
        const __m128 r = _mm_mul_ps(gr, value);
        // The entry's run of its oscillator starts from 0 each sample; its peak is |0 + l|.
        peakL = _mm_max_ps(_mm_andnot_ps(signBit, _mm_add_ps(_mm_setzero_ps(), l)), peakL);
        peakR = _mm_max_ps(_mm_andnot_ps(signBit, _mm_add_ps(_mm_setzero_ps(), r)), peakR);
        alignas(16) float outL[kEntryLanes], outR[kEntryLanes];
        _mm_store_ps(outL, l);
        _mm_store_ps(outR, r);
        if (shared) {
            // One voice's buffers: the same additions in lane order, kept in a register between them.
            float sumL = lanes[0].left[s];
            float sumR = lanes[0].right[s];
            for (int j = 0; j < count; ++j) {
                sumL += outL[j];
                sumR += outR[j];
            }
            lanes[0].left[s] = sumL;
            lanes[0].right[s] = sumR;
        } else {
            for (int j = 0; j < count; ++j) {
                lanes[j].left[s] += outL[j];
                lanes[j].right[s] += outR[j];
            }
        }
    }

    _mm_store_pd(&phase[0], p01);
    _mm_store_pd(&phase[2], p23);
    _mm_store_ps(highL, peakL);
    _mm_store_ps(highR, peakR);
    for (int j = 0; j < count; ++j) {
        *lanes[j].entry->phase = phase[j];
        *lanes[j].peakL = highL[j];
        *lanes[j].peakR = highR[j];
    }
}

}  // namespace vantik
