/*
 * Renders the unison copies of one FM oscillator, each with its own carrier phase and step, whose
 * modulators each sample start from copy 0's freshly advanced modulator phase. fmUnisonRunEach is
 * the sample-by-sample road through fmTick. fmUnisonRun, fmUnisonRunVoices and fmMovingRun first
 * check that phases, steps and index lie in the FM lanes' ranges, and otherwise fall back to it.
 * In range, copies go two to a register through FmUnisonPairs or the AVX2 forms, and the final
 * phases are written back into OscState.
 */
#include "engine/oscillators/FmUnison.h"

#include <emmintrin.h>

#include <cmath>

#include "engine/common/Clamp.h"
#include "engine/common/TableIndex.h"
#include "engine/oscillators/FmLaneMath.h"
#include "engine/kernels/WideKernels.h"
#include "engine/oscillators/FmOscillator.h"
#include "engine/oscillators/FmUnisonLanes.h"
#include "engine/oscillators/LaneSamples.h"

namespace vantik {

using namespace fmlanes;

// Copy 0 ticks first; its new phase, modulator phase and feedback are saved. Each later copy ticks
// with its own carrier phase swapped in, then the saved values are restored, so only copy 0 moves
// the shared modulator. Copy j's modulator therefore lands at copy 0's new phase plus ratio x
// f[j].
void fmUnisonRunEach(const OscSettings& settings, OscState& state, const double* f, int copies, int n,
                     float* const* out) noexcept
{
    for (int k = 0; k < n; ++k) {
        out[0][k] = fmTick(settings, state, f[0]);
        const double phase = state.phase;
        const double fmPhase = state.fmPhase;
        const float feedback = state.gritFeedback;
        for (int j = 1; j < copies; ++j) {
            state.phase = state.unisonPhase[j];
            out[j][k] = fmTick(settings, state, f[j]);
            state.unisonPhase[j] = state.phase;
            state.phase = phase;
            state.fmPhase = fmPhase;
            state.gritFeedback = feedback;
        }
    }
}

namespace {

constexpr int kMaxPairs = kUnisonCopies / 2;

// Up to eight copies in four register pairs. Every copy's modulator starts each sample from copy
// 0's new modulator phase (`lead`, in both halves of a register), so copy 0 itself takes a step of
// +0 from it; steps and phases are in the ranges of the FM lanes (FmOscillator.cpp).
struct FmUnisonPairs {
    static constexpr int kStretch = 32;

    __m128d phase[kMaxPairs], inc[kMaxPairs], modInc[kMaxPairs];
    __m128d lead, leadInc;
    __m128d depth;
    const double* table;  // fmSineSteps
    int pairs;

    template <bool wideModulator>
    static __m128d wrap(__m128d x, __m128d one) noexcept
    {
        // Without wideModulator, a phase in [0, 1] plus a step of at most 0.5 stays below 1.5, so
        // one subtraction suffices. A modulator step of up to 16 (ratio 32 x 0.5) needs the
        // general floor.
        return wideModulator ? fracBelow2p31(x, one) : wrapBelowTwo(x, one);
    }

    template <bool wideModulator>
    void modulatorPass(int count, __m128d (*m)[kMaxPairs]) noexcept
    {
        const __m128d one = _mm_set1_pd(1.0);
        for (int k = 0; k < count; ++k) {
            // One lead advance per sample, before the copies read it, in fmTick's order.
            lead = wrap<wideModulator>(_mm_add_pd(lead, leadInc), one);
            for (int h = 0; h < pairs; ++h)
                m[k][h] = sineReadUnitPair(table, wrap<wideModulator>(_mm_add_pd(lead, modInc[h]), one));
        }
    }

    void bendPass(int count, __m128d (*m)[kMaxPairs]) noexcept
    {
        const __m128d one = _mm_set1_pd(1.0);
        for (int k = 0; k < count; ++k)
            for (int h = 0; h < pairs; ++h) {
                // A depth of at most 2^20 keeps depth x m / 2 pi plus the phase far below 2^31, as
                // fracBelow2p31 needs. The carrier phase advances after its own bend, as in
                // fmTick.
                const __m128d bent = _mm_add_pd(_mm_div_pd(_mm_mul_pd(depth, m[k][h]), _mm_set1_pd(kTwoPi)), phase[h]);
                m[k][h] = fracBelow2p31(bent, one);
                phase[h] = wrapBelowTwo(_mm_add_pd(phase[h], inc[h]), one);
            }
    }

    template <bool wideModulator>
    void run(int copies, int n, float* const* out) noexcept
    {
        __m128d m[kStretch][kMaxPairs];
        for (int start = 0; start < n; start += kStretch) {
            const int count = n - start < kStretch ? n - start : kStretch;
            modulatorPass<wideModulator>(count, m);
            bendPass(count, m);
            // Four copies per output group: pairs h and h + 1. With 1 or 5 copies the missing
            // pair's lanes are zero, and lanes limits what storeLaneSamples writes.
            for (int first = 0; first < copies; first += 4) {
                const int h = first / 2;
                const int lanes = copies - first < 4 ? copies - first : 4;
                storeLaneSamples(
                    [&](int k) {
                        const __m128 low = _mm_cvtpd_ps(sineReadUnitPair(table, m[k][h]));
                        const __m128 high =
                            h + 1 < pairs ? _mm_cvtpd_ps(sineReadUnitPair(table, m[k][h + 1])) : _mm_setzero_ps();
                        return _mm_movelh_ps(low, high);
                    },
                    count, out + first, lanes, start);
            }
        }
    }
};

}  // namespace

void fmUnisonLanesSse2(FmUnisonStart& lanes, int n, float* const* out) noexcept
{
    FmUnisonPairs v;
    // Copies round up to whole pairs: with 3 copies, pairs is 2 and lane 3 runs the padding
    // startLanes sets (phase 0.5, no steps).
    v.pairs = (lanes.copies + 1) / 2;
    for (int h = 0; h < v.pairs; ++h) {
        v.phase[h] = _mm_load_pd(&lanes.carrier[2 * h]);
        v.inc[h] = _mm_load_pd(&lanes.step[2 * h]);
        v.modInc[h] = _mm_load_pd(&lanes.modulatorStep[2 * h]);
    }
    v.lead = _mm_set1_pd(lanes.lead);
    v.leadInc = _mm_set1_pd(lanes.leadStep);
    v.depth = _mm_set1_pd(lanes.depth);
    v.table = fmSineSteps();
    if (lanes.wideModulator)
        v.run<true>(lanes.copies, n, out);
    else
        v.run<false>(lanes.copies, n, out);
    for (int h = 0; h < v.pairs; ++h)
        _mm_store_pd(&lanes.carrier[2 * h], v.phase[h]);
    // Both halves of lead hold the same value.
    lanes.lead = _mm_cvtsd_f64(v.lead);
}

namespace {

// The lanes' start for the settings and state; false when they are out of the lanes' ranges (grit,
// not a number, out of range or a huge index), which go copy by copy.
bool startLanes(const OscSettings& settings, const OscState& state, const double* f, int copies, FmUnisonStart& lanes)
{
    const double ratio = fmRatio(settings);
    lanes.copies = copies;
    lanes.depth = atLeast(settings.index, 0.0f);
    lanes.lead = state.fmPhase;
    lanes.leadStep = ratio * f[0];
    // A NaN fails every comparison here and so sends the run copy by copy.
    bool inRange = settings.grit == 0 && copies >= 1 && copies <= kUnisonCopies && lanes.depth <= 1048576.0
                   && lanes.lead >= 0.0 && lanes.lead <= 1.0;
    // Covers the lead's own step, ratio x f[0], which the loop leaves out because copy 0's
    // modulatorStep is 0.
    lanes.wideModulator = lanes.leadStep > 0.5;
    for (int j = 0; j < kUnisonCopies; ++j) {
        const bool used = j < copies;
        lanes.carrier[j] = !used ? 0.5 : (j == 0 ? state.phase : state.unisonPhase[j]);
        lanes.step[j] = used ? f[j] : 0.0;
        // Copy 0's modulator is the lead itself, hence step 0. Unused copies get phase 0.5 and no
        // steps, so they stay in range.
        lanes.modulatorStep[j] = used && j > 0 ? ratio * f[j] : 0.0;
        // A negative step or -0 has the sign bit.
        inRange = inRange && lanes.carrier[j] >= 0.0 && lanes.carrier[j] <= 1.0 && !std::signbit(lanes.step[j])
                  && lanes.step[j] <= 0.5;
        lanes.wideModulator = lanes.wideModulator || lanes.modulatorStep[j] > 0.5;
    }
    return inRange;
}

// Only phases go back; grit feedback is untouched because the lanes run only when grit is 0.
void finishLanes(const FmUnisonStart& lanes, OscState& state)
{
    state.phase = lanes.carrier[0];
    for (int j = 1; j < lanes.copies; ++j)
        state.unisonPhase[j] = lanes.carrier[j];
    state.fmPhase = lanes.lead;
}

}  // namespace

void fmUnisonRun(const OscSettings& settings, OscState& state, const double* f, int copies, int n,
                 float* const* out) noexcept
{
    FmUnisonStart lanes;
    if (!startLanes(settings, state, f, copies, lanes)) {
        fmUnisonRunEach(settings, state, f, copies, n, out);
        return;
    }
    // Up to two copies fill one pair; the four-lane form would carry idle lanes at its own cost.
    if (copies > 2 && wideKernelsEnabled())
        fmUnisonLanesAvx2(lanes, n, out);
    else
        fmUnisonLanesSse2(lanes, n, out);
    finishLanes(lanes, state);
}

void fmUnisonRunVoices(const OscSettings& settings, OscState* const* states, const double* const* f,
                       float* const* const* out, int voices, int copies, int n) noexcept
{
    FmUnisonStart lanes[kFmUnisonVoices];
    FmUnisonStart* runs[kFmUnisonVoices];
    bool fits[kFmUnisonVoices] = {};
    // Only with at most two copies and wide kernels on are voices paired. Otherwise fits stays all
    // false and every voice goes through fmUnisonRun.
    const bool pairs = copies <= 2 && wideKernelsEnabled();
    for (int v = 0; v < voices && pairs; ++v) {
        fits[v] = startLanes(settings, *states[v], f[v], copies, lanes[v]);
        runs[v] = &lanes[v];
    }
    // Checks every voice before rendering any, so on false no state has changed and the caller can
    // run those voices one by one. All voices must share the first one's wideModulator.
    const auto together = [&](int from, int count) {
        for (int v = from; v < from + count; ++v)
            if (!fits[v] || lanes[v].wideModulator != lanes[from].wideModulator)
                return false;
        fmUnisonLanePairsAvx2(runs + from, count, n, out + from);
        for (int v = from; v < from + count; ++v)
            finishLanes(lanes[v], *states[v]);
        return true;
    };
    // Tries all kFmUnisonVoices voices in one call first, then two voices at a time; a leftover
    // odd voice goes alone.
    if (voices == kFmUnisonVoices && together(0, kFmUnisonVoices))
        return;
    int v = 0;
    for (; v + 1 < voices; v += 2)
        if (!together(v, 2)) {
            fmUnisonRun(settings, *states[v], f[v], copies, n, out[v]);
            fmUnisonRun(settings, *states[v + 1], f[v + 1], copies, n, out[v + 1]);
        }
    if (v < voices)
        fmUnisonRun(settings, *states[v], f[v], copies, n, out[v]);
}

namespace {

// Each point needs only the precomputed chains: copy j's modulator at that sample's lead plus its
// own step, a bend by that sample's depth, then the carrier read. Four samples go out per store.
template <bool wideModulator>
void movingPoints(const FmMovingPoints& p, float (*y)[kFmMovingSamples]) noexcept
{
    const double* table = fmSineSteps();
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d twoPi = _mm_set1_pd(kTwoPi);
    for (int j = 0; j < p.copies; ++j)
        for (int q = 0; q < p.count; q += 4) {
            __m128d carrier[2];
            for (int h = 0; h < 2; ++h) {
                const int at = q + 2 * h;
                const __m128d lead = _mm_load_pd(p.lead + at);
                // Copy 0's modulator is the lead itself, already in [0, 1).
                const __m128d cycles = j == 0 ? lead
                                              : FmUnisonPairs::wrap<wideModulator>(
                                                  _mm_add_pd(lead, _mm_load_pd(p.modulatorStep[j] + at)), one);
                const __m128d m = sineReadUnitPair(table, cycles);
                const __m128d bent = _mm_add_pd(_mm_div_pd(_mm_mul_pd(_mm_load_pd(p.depth + at), m), twoPi),
                                                _mm_load_pd(p.carrier[j] + at));
                carrier[h] = sineReadUnitPair(table, fracBelow2p31(bent, one));
            }
            // Samples from count up to p.count are written too, from the padding points.
            _mm_store_ps(y[j] + q, _mm_movelh_ps(_mm_cvtpd_ps(carrier[0]), _mm_cvtpd_ps(carrier[1])));
        }
}

// fmMovingRun one sample at a time through the copy-by-copy tick.
void fmMovingRunEach(const OscSettings& settings, OscState& state, const FmMovingRun& run,
                     float (*y)[kFmMovingSamples]) noexcept
{
    // A copy of the settings carries each sample's index, one sample per fmUnisonRunEach call, so
    // the index can move from sample to sample.
    OscSettings s = settings;
    for (int q = 0; q < run.count; ++q) {
        s.index = run.index[q];
        double f[kUnisonCopies];
        float* out[kUnisonCopies];
        for (int j = 0; j < run.copies; ++j) {
            f[j] = run.step[j][q];
            out[j] = y[j] + q;
        }
        fmUnisonRunEach(s, state, f, run.copies, 1, out);
    }
}

bool unitPhase(double x) noexcept { return x >= 0.0 && x <= 1.0; }

}  // namespace

void fmMovingPointsSse2(const FmMovingPoints& points, float (*y)[kFmMovingSamples]) noexcept
{
    if (points.wideModulator)
        movingPoints<true>(points, y);
    else
        movingPoints<false>(points, y);
}

void fmMovingRun(const OscSettings& settings, OscState& state, const FmMovingRun& run,
                 float (*y)[kFmMovingSamples]) noexcept
{
    const int copies = run.copies;
    const int count = run.count;
    // Per sample and per copy, the same ranges that startLanes checks, with the count within
    // kFmMovingSamples.
    bool inRange = settings.grit == 0 && copies >= 1 && copies <= kUnisonCopies && count >= 0
                   && count <= kFmMovingSamples && unitPhase(state.fmPhase);
    for (int j = 0; j < copies && inRange; ++j) {
        inRange = unitPhase(j == 0 ? state.phase : state.unisonPhase[j]);
        for (int q = 0; q < count; ++q)  // a negative step or -0 has the sign bit
            inRange = inRange && !std::signbit(run.step[j][q]) && run.step[j][q] <= 0.5;
    }
    for (int q = 0; q < count && inRange; ++q)
        inRange = atLeast(run.index[q], 0.0f) <= 1048576.0f;
    if (!inRange) {
        fmMovingRunEach(settings, state, run, y);
        return;
    }

    // The chains go first, step by step as fmTick takes them; what is left of each read depends
    // on its own sample and copy alone.
    FmMovingPoints p;
    p.copies = copies;
    // Rounds up to whole groups of four: count 10 gives 12, and samples 10 and 11 are padded
    // below.
    p.count = (count + 3) / 4 * 4;
    p.wideModulator = false;
    const double ratio = fmRatio(settings);
    double lead = state.fmPhase;
    // Advancing before storing matches fmTick, which moves the modulator before reading it. The
    // state takes the final lead before any point is rendered.
    for (int q = 0; q < count; ++q) {
        lead = runningPhase(lead + ratio * run.step[0][q]);
        p.lead[q] = lead;
        p.depth[q] = atLeast(run.index[q], 0.0f);
    }
    state.fmPhase = lead;
    for (int j = 0; j < copies; ++j) {
        double& phase = j == 0 ? state.phase : state.unisonPhase[j];
        double ph = phase;
        // Stored before the advance, as fmTick reads state.phase and then advances it. Only copies
        // after 0 feed wideModulator, since copy 0 reads the lead directly.
        for (int q = 0; q < count; ++q) {
            p.carrier[j][q] = ph;
            p.modulatorStep[j][q] = ratio * run.step[j][q];
            p.wideModulator = p.wideModulator || (j > 0 && p.modulatorStep[j][q] > 0.5);
            ph = runningPhase(ph + run.step[j][q]);
        }
        phase = ph;
        for (int q = count; q < p.count; ++q) {
            p.carrier[j][q] = 0.5;
            p.modulatorStep[j][q] = 0.0;
        }
    }
    for (int q = count; q < p.count; ++q) {
        p.lead[q] = 0.5;
        p.depth[q] = 0.0;
    }
    if (wideKernelsEnabled())
        fmMovingPointsAvx2(p, y);
    else
        fmMovingPointsSse2(p, y);
}

}  // namespace vantik
