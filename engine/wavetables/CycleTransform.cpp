#include "engine/wavetables/CycleTransform.h"

#include "engine/wavetables/GeneratorMath.h"
#include "engine/wavetables/WideDoubles.h"

#include <cmath>

namespace vantik::wt {
namespace {

constexpr int kN = CycleTransform::kSize;
constexpr int kStageTwiddles = kN - 1; // 1 + 2 + .. + kN/2; stage len starts at index len/2 - 1

using wide::kLanes;
using wide::load;
using wide::store;
using Lanes = wide::Doubles4;

// The twiddles fft() computes for each stage: w := 1, then w := w · w_len.
void stageTwiddles(bool inverse, std::vector<double>& re, std::vector<double>& im) {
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

__attribute__((always_inline)) inline void butterfly(double* re, double* im, int a, int b, double wr, double wi) {
    const double vr = re[b] * wr - im[b] * wi;
    const double vi = re[b] * wi + im[b] * wr;
    const double ur = re[a], ui = im[a];
    re[b] = ur - vr;
    im[b] = ui - vi;
    re[a] = ur + vr;
    im[a] = ui + vi;
}

// All stages on bit-reversed data; stages of half length 4 and more run four
// butterflies per step (the same operations lane by lane).
__attribute__((always_inline)) inline void stages(double* re, double* im, const double* twRe, const double* twIm) {
    for (int s = 0; s < kN; s += 2)
        butterfly(re, im, s, s + 1, twRe[0], twIm[0]);
    for (int s = 0; s < kN; s += 4) {
        butterfly(re, im, s, s + 2, twRe[1], twIm[1]);
        butterfly(re, im, s + 1, s + 3, twRe[2], twIm[2]);
    }
    for (int half = 4; half < kN; half <<= 1) {
        const double* wr = twRe + (half - 1);
        const double* wi = twIm + (half - 1);
        for (int s = 0; s < kN; s += 2 * half) {
            for (int m = 0; m < half; m += kLanes) {
                const int a = s + m, b = s + m + half;
                Lanes xr, xi, cr, ci, ur, ui;
                load(xr, re + b);
                load(xi, im + b);
                load(cr, wr + m);
                load(ci, wi + m);
                load(ur, re + a);
                load(ui, im + a);
                const Lanes vr = xr * cr - xi * ci;
                const Lanes vi = xr * ci + xi * cr;
                store(re + b, ur - vr);
                store(im + b, ui - vi);
                store(re + a, ur + vr);
                store(im + a, ui + vi);
            }
        }
    }
}

void stagesBaseline(double* re, double* im, const double* twRe, const double* twIm) { stages(re, im, twRe, twIm); }

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void stagesAvx(double* re, double* im, const double* twRe, const double* twIm) {
    stages(re, im, twRe, twIm);
}
#endif

void runStages(double* re, double* im, const double* twRe, const double* twIm, bool useAvx) {
#if defined(__x86_64__) || defined(__i386__)
    if (useAvx)
        return stagesAvx(re, im, twRe, twIm);
#endif
    stagesBaseline(re, im, twRe, twIm);
}

} // namespace

CycleTransform::CycleTransform(bool allowWide)
    : useAvx_(allowWide && wide::hasAvx()), reversed_(kN), specRe_(kN), specIm_(kN), workRe_(kN), workIm_(kN) {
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

void CycleTransform::forward(const double* cycle) {
    for (int i = 0; i < kN; ++i) {
        specRe_[std::size_t(i)] = cycle[reversed_[std::size_t(i)]];
        specIm_[std::size_t(i)] = 0.0;
    }
    runStages(specRe_.data(), specIm_.data(), fwdRe_.data(), fwdIm_.data(), useAvx_);
}

void CycleTransform::inverseBand(int harmonics, float* out) {
    const int lowestMirror = kN - harmonics;
    for (int i = 0; i < kN; ++i) {
        const int m = reversed_[std::size_t(i)];
        const bool kept = m != 0 && (m <= harmonics || m >= lowestMirror);
        workRe_[std::size_t(i)] = kept ? specRe_[std::size_t(m)] : 0.0;
        workIm_[std::size_t(i)] = kept ? specIm_[std::size_t(m)] : 0.0;
    }
    runStages(workRe_.data(), workIm_.data(), invRe_.data(), invIm_.data(), useAvx_);
    constexpr double kScale = 1.0 / kN;
    for (int k = 0; k < kN; ++k)
        out[k] = static_cast<float>(workRe_[std::size_t(k)] * kScale);
}

} // namespace vantik::wt
