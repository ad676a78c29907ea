#include "engine/wavetables/CycleTransform.h"

#include "engine/wavetables/GeneratorMath.h"
#include "engine/wavetables/WideDoubles.h"

#include <cmath>

namespace vantik::wt {
namespace {

constexpr int kN = CycleTransform::kSize;
constexpr int kStageTwiddles = kN - 1;  // 1 + 2 + .. + kN/2; the stage of half length h starts at index h - 1

using wide::kLanes;
using wide::load;
using wide::store;
using wide::transpose;
using Lanes = wide::Doubles4;

// The twiddles fft() computes for each stage: w := 1, then w := w · w_len.
void stageTwiddles(bool inverse, std::vector<double>& re, std::vector<double>& im)
{
    re.assign(kStageTwiddles, 0.0);
    im.assign(kStageTwiddles, 0.0);
    for (int len = 2; len <= kN; len <<= 1) {
        const double theta = inverse ? genmath::kTwoPi / len : -(genmath::kTwoPi / len);
        const double wlr = std::cos(theta), wli = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        const int half = len / 2;
        for (int m = 0; m < half; ++m) {
            re[std::size_t(half - 1 + m)] = wr;
            im[std::size_t(half - 1 + m)] = wi;
            const double nr = wr * wlr - wi * wli;
            const double ni = wr * wli + wi * wlr;
            wr = nr;
            wi = ni;
        }
    }
}

// Which blocks of a stage can be skipped. After the bit-reversed reordering,
// the block of `len` positions starting at s holds the spectrum bins
// r, r + P, .., r + (len-1)·P with P = kN / len and r = reversed(s) < P. For a
// band keeping bins 1..K and kN-K..kN-1 the block holds a kept bin exactly when
// 1 <= r <= K or r + K >= P. A block without kept bins is all +0, and
// butterflies on +0 give +0 (+0 + v and +0 - v are +0 for v = ±0), so skipping
// it changes no bit. K = 0 stands for "everything kept".
struct BandBlocks {
    const std::uint16_t* reversed;
    int harmonics;

    __attribute__((always_inline)) bool idle(int start, int len) const
    {
        if (harmonics <= 0)
            return false;
        const int period = kN / len;
        const int r = reversed[start];
        return !((r >= 1 && r <= harmonics) || r + harmonics >= period);
    }
};

// fft()'s butterfly, lane by lane: v := b · w; (a, b) := (a + v, a - v).
__attribute__((always_inline)) inline void butterfly(Lanes& ar, Lanes& ai, Lanes& br, Lanes& bi, const Lanes& wr,
                                                     const Lanes& wi)
{
    const Lanes vr = br * wr - bi * wi;
    const Lanes vi = br * wi + bi * wr;
    br = ar - vr;
    bi = ai - vi;
    ar = ar + vr;
    ai = ai + vi;
}

__attribute__((always_inline)) inline void broadcast(Lanes& lanes, double v) { lanes = Lanes{v, v, v, v}; }

// Stages of length 2 and 4, sixteen positions at a time: after the transpose,
// vector e holds position e of four consecutive 4-position blocks.
__attribute__((always_inline)) inline void firstTwoStages(double* re, double* im, const double* twRe,
                                                          const double* twIm, const BandBlocks& band)
{
    Lanes w0r, w0i, w1r, w1i, w2r, w2i;
    broadcast(w0r, twRe[0]), broadcast(w0i, twIm[0]);
    broadcast(w1r, twRe[1]), broadcast(w1i, twIm[1]);
    broadcast(w2r, twRe[2]), broadcast(w2i, twIm[2]);
    constexpr int kGroup = kLanes * kLanes;
    for (int s = 0; s < kN; s += kGroup) {
        if (band.idle(s, kGroup))
            continue;
        Lanes r[kLanes], i[kLanes];
        for (int e = 0; e < kLanes; ++e) {
            load(r[e], re + s + e * kLanes);
            load(i[e], im + s + e * kLanes);
        }
        transpose(r);
        transpose(i);
        butterfly(r[0], i[0], r[1], i[1], w0r, w0i);  // length 2
        butterfly(r[2], i[2], r[3], i[3], w0r, w0i);
        butterfly(r[0], i[0], r[2], i[2], w1r, w1i);  // length 4
        butterfly(r[1], i[1], r[3], i[3], w2r, w2i);
        transpose(r);
        transpose(i);
        for (int e = 0; e < kLanes; ++e) {
            store(re + s + e * kLanes, r[e]);
            store(im + s + e * kLanes, i[e]);
        }
    }
}

// Two stages in one pass over the data: half lengths `half` and 2·half, on
// blocks of 4·half positions, which halves the trips through memory. The
// operations on each position are those of the two separate stages.
__attribute__((always_inline)) inline void stagePair(double* re, double* im, const double* twRe, const double* twIm,
                                                     int half, const BandBlocks& band)
{
    const double* aRe = twRe + (half - 1);  // stage of half length `half`
    const double* aIm = twIm + (half - 1);
    const double* bRe = twRe + (2 * half - 1);  // stage of half length 2·half
    const double* bIm = twIm + (2 * half - 1);
    for (int s = 0; s < kN; s += 4 * half) {
        if (band.idle(s, 4 * half))
            continue;
        for (int m = 0; m < half; m += kLanes) {
            double* pr = re + s + m;
            double* pi = im + s + m;
            Lanes r0, i0, r1, i1, r2, i2, r3, i3, war, wai, wbr, wbi, wcr, wci;
            load(r0, pr), load(i0, pi);
            load(r1, pr + half), load(i1, pi + half);
            load(r2, pr + 2 * half), load(i2, pi + 2 * half);
            load(r3, pr + 3 * half), load(i3, pi + 3 * half);
            load(war, aRe + m), load(wai, aIm + m);
            load(wbr, bRe + m), load(wbi, bIm + m);
            load(wcr, bRe + m + half), load(wci, bIm + m + half);
            butterfly(r0, i0, r1, i1, war, wai);
            butterfly(r2, i2, r3, i3, war, wai);
            butterfly(r0, i0, r2, i2, wbr, wbi);
            butterfly(r1, i1, r3, i3, wcr, wci);
            store(pr, r0), store(pi, i0);
            store(pr + half, r1), store(pi + half, i1);
            store(pr + 2 * half, r2), store(pi + 2 * half, i2);
            store(pr + 3 * half, r3), store(pi + 3 * half, i3);
        }
    }
}

// One stage of half length `half` on its own.
__attribute__((always_inline)) inline void stage(double* re, double* im, const double* twRe, const double* twIm,
                                                 int half, const BandBlocks& band)
{
    const double* wRe = twRe + (half - 1);
    const double* wIm = twIm + (half - 1);
    for (int s = 0; s < kN; s += 2 * half) {
        if (band.idle(s, 2 * half))
            continue;
        for (int m = 0; m < half; m += kLanes) {
            double* pr = re + s + m;
            double* pi = im + s + m;
            Lanes r0, i0, r1, i1, wr, wi;
            load(r0, pr), load(i0, pi);
            load(r1, pr + half), load(i1, pi + half);
            load(wr, wRe + m), load(wi, wIm + m);
            butterfly(r0, i0, r1, i1, wr, wi);
            store(pr, r0), store(pi, i0);
            store(pr + half, r1), store(pi + half, i1);
        }
    }
}

// All stages on bit-reversed data: lengths 2 and 4 together, then the half
// lengths 4 and 8, 16 and 32, 64 and 128, 256 and 512 in pairs, then 1024.
__attribute__((always_inline)) inline void stages(double* re, double* im, const double* twRe, const double* twIm,
                                                  const BandBlocks& band)
{
    firstTwoStages(re, im, twRe, twIm, band);
    int half = 4;
    for (; 2 * half < kN; half *= 4)
        stagePair(re, im, twRe, twIm, half, band);
    for (; half < kN; half *= 2)
        stage(re, im, twRe, twIm, half, band);
}

void stagesBaseline(double* re, double* im, const double* twRe, const double* twIm, const BandBlocks& band)
{
    stages(re, im, twRe, twIm, band);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void stagesAvx(double* re, double* im, const double* twRe, const double* twIm,
                                              const BandBlocks& band)
{
    stages(re, im, twRe, twIm, band);
}
#endif

void runStages(double* re, double* im, const double* twRe, const double* twIm, const BandBlocks& band, bool useAvx)
{
#if defined(__x86_64__) || defined(__i386__)
    if (useAvx)
        return stagesAvx(re, im, twRe, twIm, band);
#endif
    stagesBaseline(re, im, twRe, twIm, band);
}

}  // namespace

CycleTransform::CycleTransform(bool allowWide)
    : useAvx_(allowWide && wide::hasAvx()), reversed_(kN), specRe_(kN), specIm_(kN), orderedRe_(kN), orderedIm_(kN),
      workRe_(kN), workIm_(kN)
{
    for (int i = 0; i < kN; ++i) {
        int r = 0;
        for (int bit = 1, mirror = kN >> 1; bit < kN; bit <<= 1, mirror >>= 1)
            if (i & bit)
                r |= mirror;
        reversed_[std::size_t(i)] = std::uint16_t(r);
    }
    stageTwiddles(false, fwdRe_, fwdIm_);
    stageTwiddles(true, invRe_, invIm_);
}

void CycleTransform::forward(const double* cycle)
{
    for (int i = 0; i < kN; ++i) {
        specRe_[std::size_t(i)] = cycle[reversed_[std::size_t(i)]];
        specIm_[std::size_t(i)] = 0.0;
    }
    runStages(specRe_.data(), specIm_.data(), fwdRe_.data(), fwdIm_.data(), BandBlocks{reversed_.data(), 0}, useAvx_);
    // Every inverse starts from the spectrum in bit-reversed order: reorder once.
    for (int i = 0; i < kN; ++i) {
        orderedRe_[std::size_t(i)] = specRe_[reversed_[std::size_t(i)]];
        orderedIm_[std::size_t(i)] = specIm_[reversed_[std::size_t(i)]];
    }
}

void CycleTransform::inverseBand(int harmonics, float* out)
{
    const unsigned highest = unsigned(harmonics);
    const int lowestMirror = kN - harmonics;
    for (int i = 0; i < kN; ++i) {
        const int m = reversed_[std::size_t(i)];
        const bool kept = unsigned(m - 1) < highest || m >= lowestMirror;  // bins 1..K and kN-K..kN-1
        workRe_[std::size_t(i)] = kept ? orderedRe_[std::size_t(i)] : 0.0;
        workIm_[std::size_t(i)] = kept ? orderedIm_[std::size_t(i)] : 0.0;
    }
    runStages(workRe_.data(), workIm_.data(), invRe_.data(), invIm_.data(), BandBlocks{reversed_.data(), harmonics},
              useAvx_);
    constexpr double kScale = 1.0 / kN;
    for (int k = 0; k < kN; ++k)
        out[k] = static_cast<float>(workRe_[std::size_t(k)] * kScale);
}

}  // namespace vantik::wt
