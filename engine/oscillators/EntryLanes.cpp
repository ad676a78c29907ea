#include "engine/oscillators/EntryLanes.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/kernels/RenderGroups.h"
#include "engine/oscillators/PhaseLanes.h"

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

// With every phase in [0, 1) and every increment in [0, 1), a phase stays in [0, 1): the sum lies
// below 2, so the floor of one that reaches 1 is 1 and the subtraction is exact. The table
// position is then the plain product.
__m128d plainAdvance(__m128d p, __m128d increment)
{
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d next = _mm_add_pd(p, increment);
    return _mm_sub_pd(next, _mm_and_pd(_mm_cmpge_pd(next, one), one));
}

// Plain lanes that stay clear of the last table point for n samples: p + n x increment below it
// by a margin far above the rounding of n additions, so no phase reaches it or 1.
bool quietFor(int n, __m128d p01, __m128d p23, __m128d inc01, __m128d inc23)
{
    const __m128d span = _mm_set1_pd(static_cast<double>(n));
    const __m128d limit = _mm_set1_pd(static_cast<double>(kTableMask) / kRenderTableSize - 0x1p-20);
    const __m128d end01 = _mm_add_pd(p01, _mm_mul_pd(span, inc01));
    const __m128d end23 = _mm_add_pd(p23, _mm_mul_pd(span, inc23));
    return _mm_movemask_pd(_mm_and_pd(_mm_cmplt_pd(end01, limit), _mm_cmplt_pd(end23, limit))) == 3;
}

// frame[i] and frame[i + 1] in the low two floats, by one 64-bit load (i below the last point).
inline __attribute__((always_inline)) __m128 pairAt(const float* frame, unsigned i)
{
    double both;
    std::memcpy(&both, frame + i, sizeof both);
    return _mm_castpd_ps(_mm_set_sd(both));
}

struct LaneReads {
    __m128 here;  // frame[i] of each lane
    __m128 next;  // frame[(i + 1) & mask]
};

inline __attribute__((always_inline)) LaneReads readFrames(const float* const* frame, unsigned i0, unsigned i1,
                                                           unsigned i2, unsigned i3, bool anyLast)
{
    if (anyLast) {
        constexpr unsigned mask = kTableMask;
        return {_mm_setr_ps(frame[0][i0], frame[1][i1], frame[2][i2], frame[3][i3]),
                _mm_setr_ps(frame[0][(i0 + 1) & mask], frame[1][(i1 + 1) & mask], frame[2][(i2 + 1) & mask],
                            frame[3][(i3 + 1) & mask])};
    }
    const __m128 u01 = _mm_unpacklo_ps(pairAt(frame[0], i0), pairAt(frame[1], i1));  // x0 x1 y0 y1
    const __m128 u23 = _mm_unpacklo_ps(pairAt(frame[2], i2), pairAt(frame[3], i3));  // x2 x3 y2 y3
    return {_mm_movelh_ps(u01, u23), _mm_movehl_ps(u23, u01)};
}

// Everything one call keeps per lane, in registers across the sample loop.
struct LaneState {
    const float* frameA[kEntryLanes];
    const float* frameB[kEntryLanes];
    __m128 fade, fading, gl, gr, peakL, peakR;
    __m128d p01, p23, inc01, inc23;
    // While the pitch moves: the lanes' increments of sample s at [s * kEntryLanes], in place of
    // inc01 and inc23.
    const double* moving = nullptr;
};

enum class Fades { None, Some, All };  // which of the lanes in use crossfade

// The lanes' contributions of n samples into outL[s] and outR[s]; the phases and peaks advance in
// st. Plain: every phase and increment in [0, 1). Quiet (with Plain): no lane reads the table's
// last point or wraps within the n samples. Moving: the increments of st.moving.
template <bool Plain, bool Quiet, Fades Fade, bool Moving = false>
__attribute__((always_inline)) inline void renderContributions(LaneState& st, int n, __m128* outL, __m128* outR)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128d size = _mm_set1_pd(static_cast<double>(kRenderTableSize));
    const __m128i mask = _mm_set1_epi32(kTableMask);
    __m128d p01 = st.p01;
    __m128d p23 = st.p23;
    __m128 peakL = st.peakL;
    __m128 peakR = st.peakR;
    for (int s = 0; s < n; ++s) {
        const __m128d t01 = Plain ? _mm_mul_pd(p01, size) : tablePosition(p01);
        const __m128d t23 = Plain ? _mm_mul_pd(p23, size) : tablePosition(p23);
        const __m128i w01 = _mm_cvttpd_epi32(t01);
        const __m128i w23 = _mm_cvttpd_epi32(t23);
        // f = t - int(t) in double, then rounded to float.
        const __m128 f = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(t01, _mm_cvtepi32_pd(w01))),
                                       _mm_cvtpd_ps(_mm_sub_pd(t23, _mm_cvtepi32_pd(w23))));
        // A plain t lies below the table size, so its whole part needs no mask.
        const __m128i whole = _mm_unpacklo_epi64(w01, w23);
        const __m128i index = Plain ? whole : _mm_and_si128(whole, mask);
        const bool anyLast = !Quiet && _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(index, mask))) != 0;
        const auto i01 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(index));
        const auto i23 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(index, index)));
        const auto i0 = static_cast<unsigned>(i01);
        const auto i1 = static_cast<unsigned>(i01 >> 32);
        const auto i2 = static_cast<unsigned>(i23);
        const auto i3 = static_cast<unsigned>(i23 >> 32);
        // readLinear: frame[i] x (1 - f) + frame[i + 1] x f.
        const __m128 rest = _mm_sub_ps(one, f);
        const LaneReads ra = readFrames(st.frameA, i0, i1, i2, i3, anyLast);
        const __m128 a = _mm_add_ps(_mm_mul_ps(ra.here, rest), _mm_mul_ps(ra.next, f));
        __m128 value = a;
        if constexpr (Fade != Fades::None) {
            const LaneReads rb = readFrames(st.frameB, i0, i1, i2, i3, anyLast);
            const __m128 b = _mm_add_ps(_mm_mul_ps(rb.here, rest), _mm_mul_ps(rb.next, f));
            const __m128 faded = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), st.fade));
            // A lane without crossfade keeps a as it is (a + 0 x fade would turn -0 into +0).
            value = Fade == Fades::All ? faded : _mm_or_ps(_mm_and_ps(st.fading, faded), _mm_andnot_ps(st.fading, a));
        }
        if constexpr (Moving) {
            const __m128d inc01 = _mm_load_pd(st.moving + s * kEntryLanes);
            const __m128d inc23 = _mm_load_pd(st.moving + s * kEntryLanes + 2);
            p01 = Plain ? plainAdvance(p01, inc01) : advancedPhases(p01, inc01);
            p23 = Plain ? plainAdvance(p23, inc23) : advancedPhases(p23, inc23);
        } else if constexpr (Quiet) {
            p01 = _mm_add_pd(p01, st.inc01);
            p23 = _mm_add_pd(p23, st.inc23);
        } else {
            p01 = Plain ? plainAdvance(p01, st.inc01) : advancedPhases(p01, st.inc01);
            p23 = Plain ? plainAdvance(p23, st.inc23) : advancedPhases(p23, st.inc23);
        }

        const __m128 l = _mm_mul_ps(st.gl, value);
        const __m128 r = _mm_mul_ps(st.gr, value);
        // The entry's run of its oscillator starts from 0 each sample; its peak is |0 + l|.
        peakL = _mm_max_ps(_mm_andnot_ps(signBit, _mm_add_ps(_mm_setzero_ps(), l)), peakL);
        peakR = _mm_max_ps(_mm_andnot_ps(signBit, _mm_add_ps(_mm_setzero_ps(), r)), peakR);
        outL[s] = l;
        outR[s] = r;
    }
    st.p01 = p01;
    st.p23 = p23;
    st.peakL = peakL;
    st.peakR = peakR;
}

// Adds the lanes' contributions (one vector per sample, lane j in element j) into their buffers,
// every sample's lanes in lane order. Four samples at a time are turned into one vector per lane.
void addContributions(const __m128* out, float* const* buffer, int count, int n)
{
    bool shared = true;
    for (int j = 1; j < count; ++j)
        shared = shared && buffer[j] == buffer[0];
    int s = 0;
    for (; s + 4 <= n; s += 4) {
        __m128 v0 = out[s], v1 = out[s + 1], v2 = out[s + 2], v3 = out[s + 3];
        _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
        const __m128 lane[kEntryLanes] = {v0, v1, v2, v3};
        if (shared) {
            __m128 sum = _mm_loadu_ps(buffer[0] + s);
            for (int j = 0; j < count; ++j)
                sum = _mm_add_ps(sum, lane[j]);
            _mm_storeu_ps(buffer[0] + s, sum);
        } else {
            for (int j = 0; j < count; ++j)
                _mm_storeu_ps(buffer[j] + s, _mm_add_ps(_mm_loadu_ps(buffer[j] + s), lane[j]));
        }
    }
    for (; s < n; ++s) {
        alignas(16) float lane[kEntryLanes];
        _mm_store_ps(lane, out[s]);
        for (int j = 0; j < count; ++j)
            buffer[j][s] += lane[j];
    }
}

// The lanes of st over n samples at their entries' own increments.
void renderFixedContributions(LaneState& st, int count, int n, int fadingLanes, __m128* outL, __m128* outR)
{
    const bool plain = allInUnit(st.p01, st.p23) && allInUnit(st.inc01, st.inc23);
    const bool quiet = plain && quietFor(n, st.p01, st.p23, st.inc01, st.inc23);
    if (fadingLanes == 0xf) {
        if (quiet)
            renderContributions<true, true, Fades::All>(st, n, outL, outR);
        else if (plain)
            renderContributions<true, false, Fades::All>(st, n, outL, outR);
        else
            renderContributions<false, false, Fades::All>(st, n, outL, outR);
    } else if (fadingLanes == (0xf << count & 0xf)) {
        if (quiet)
            renderContributions<true, true, Fades::None>(st, n, outL, outR);
        else if (plain)
            renderContributions<true, false, Fades::None>(st, n, outL, outR);
        else
            renderContributions<false, false, Fades::None>(st, n, outL, outR);
    } else if (plain) {
        renderContributions<true, false, Fades::Some>(st, n, outL, outR);
    } else {
        renderContributions<false, false, Fades::Some>(st, n, outL, outR);
    }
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
    return !(wide && anyWideRenderStep(entries, count, false));
}

void renderEntryContributions(const EntryLane* lanes, int count, int n, __m128* outL, __m128* outR,
                              const double* increments) noexcept
{
    // Lanes beyond count read a silent frame at phase 0 and write nowhere.
    static constexpr float kSilentFrame[kRenderTableSize] = {};
    LaneState st;
    alignas(16) float crossfade[kEntryLanes] = {};
    alignas(16) float gainL[kEntryLanes] = {};
    alignas(16) float gainR[kEntryLanes] = {};
    alignas(16) double phase[kEntryLanes] = {};
    alignas(16) double increment[kEntryLanes] = {};
    alignas(16) float highL[kEntryLanes] = {};
    alignas(16) float highR[kEntryLanes] = {};
    for (int j = 0; j < kEntryLanes; ++j) {
        const RenderEntry* e = j < count ? lanes[j].entry : nullptr;
        st.frameA[j] = e != nullptr ? e->frameA : kSilentFrame;
        // A lane without crossfade reads frame A twice and keeps its first value.
        st.frameB[j] = e != nullptr && e->crossfade > 0.0f ? e->frameB : st.frameA[j];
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
    st.fade = _mm_load_ps(crossfade);
    st.fading = _mm_cmpgt_ps(st.fade, _mm_setzero_ps());
    st.gl = _mm_load_ps(gainL);
    st.gr = _mm_load_ps(gainR);
    st.inc01 = _mm_load_pd(&increment[0]);
    st.inc23 = _mm_load_pd(&increment[2]);
    st.p01 = _mm_load_pd(&phase[0]);
    st.p23 = _mm_load_pd(&phase[2]);
    st.peakL = _mm_load_ps(highL);
    st.peakR = _mm_load_ps(highR);

    // Lanes beyond count count as fading: their values go nowhere.
    const int fadingLanes = _mm_movemask_ps(st.fading) | (0xf << count & 0xf);
    if (increments != nullptr) {
        st.moving = increments;
        bool plain = allInUnit(st.p01, st.p23);
        for (int k = 0; k < n && plain; ++k)
            plain = allInUnit(_mm_load_pd(increments + k * kEntryLanes), _mm_load_pd(increments + k * kEntryLanes + 2));
        if (plain && fadingLanes == (0xf << count & 0xf))
            renderContributions<true, false, Fades::None, true>(st, n, outL, outR);
        else if (plain)
            renderContributions<true, false, Fades::Some, true>(st, n, outL, outR);
        else
            renderContributions<false, false, Fades::Some, true>(st, n, outL, outR);
    } else {
        renderFixedContributions(st, count, n, fadingLanes, outL, outR);
    }

    _mm_store_pd(&phase[0], st.p01);
    _mm_store_pd(&phase[2], st.p23);
    _mm_store_ps(highL, st.peakL);
    _mm_store_ps(highR, st.peakR);
    for (int j = 0; j < count; ++j) {
        *lanes[j].entry->phase = phase[j];
        *lanes[j].peakL = highL[j];
        *lanes[j].peakR = highR[j];
    }
}

void renderEntryLanes(const EntryLane* lanes, int count, int n) noexcept
{
    __m128 outL[kRenderMaxSpan];
    __m128 outR[kRenderMaxSpan];
    renderEntryContributions(lanes, count, n, outL, outR);
    float* left[kEntryLanes] = {};
    float* right[kEntryLanes] = {};
    for (int j = 0; j < count; ++j) {
        left[j] = lanes[j].left;
        right[j] = lanes[j].right;
    }
    addContributions(outL, left, count, n);
    addContributions(outR, right, count, n);
}

}  // namespace vantik
