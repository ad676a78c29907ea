#include "engine/output/Oversampler.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace vantik {

namespace {

// Zeroth-order modified Bessel function of the first kind, by its power series.
double besselI0(double x)
{
    constexpr int kMaxTerms = 23;
    constexpr double kRelativeTolerance = 1e-14;
    double sum = 1.0;
    double term = 1.0;
    for (int i = 1; i <= kMaxTerms; ++i) {
        const double ratio = x / 2.0 / i;
        term *= ratio * ratio;
        sum += term;
        if (sum * kRelativeTolerance > term)
            break;
    }
    return sum;
}

// One output: the kernel against the 185 contiguous inputs, oldest first. The kernel is
// symmetric, so reading it forwards equals the textbook reversed convolution. Four
// independent partial sums let the compiler use four-lane vector arithmetic without
// reassociating floats on its own.
float dot185(const float* x, const float* h) noexcept
{
    constexpr int kLanes = 4;
    constexpr int kBody = HalfBandStage::kTaps / kLanes * kLanes;
    float acc[kLanes] = {};
    for (int t = 0; t < kBody; t += kLanes)
        for (int l = 0; l < kLanes; ++l)
            acc[l] += x[t + l] * h[t + l];
    float y = (acc[0] + acc[1]) + (acc[2] + acc[3]);
    for (int t = kBody; t < HalfBandStage::kTaps; ++t)
        y += x[t] * h[t];
    return y;
}

bool allFinite(const float* x, int n) noexcept
{
    const __m128 magnitudeMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
    __m128 bad = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4)  // |x| > max is true for infinities, and the not-greater test catches NaN
        bad = _mm_or_ps(bad, _mm_cmpnle_ps(_mm_and_ps(_mm_loadu_ps(x + i), magnitudeMask), largest));
    bool finite = _mm_movemask_ps(bad) == 0;
    for (; i < n; ++i)
        finite = finite && std::isfinite(x[i]);
    return finite;
}

// Entries indexed by factor 0..4; -1 = not measured. Constant-initialised, so nothing is
// constructed at load time. Relaxed atomics only keep two processors built on different
// threads from racing on it: the measurement is deterministic, so whichever write lands
// stores the same value.
constexpr int kLatencyFactorSlots = 5;
constinit std::atomic<int> latencyCache[kLatencyFactorSlots] = {-1, -1, -1, -1, -1};

bool hasLatencyEntry(int factor) noexcept { return factor == 1 || factor == 2 || factor == 4; }

}  // namespace

void HalfBandStage::design(double beta)
{
    double h[kTaps];
    for (int j = 0; j < kTaps; ++j) {
        const int n = j - kCentre;
        if (n == 0)
            h[j] = 0.5;
        else if (n % 2 != 0)
            h[j] = std::sin(n * std::numbers::pi / 2.0) / (n * std::numbers::pi);
        else
            h[j] = 0.0;
    }

    const double windowNorm = besselI0(beta);
    double sum = 0.0;
    for (int j = 0; j < kTaps; ++j) {
        const double r = static_cast<double>(j - kCentre) / kCentre;
        const double w = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / windowNorm;
        h[j] *= w;
        sum += h[j];
    }

    const float gain = static_cast<float>(1.0 / sum);
    for (int j = 0; j < kTaps; ++j)
        taps[j] = static_cast<float>(h[j]) * gain;

    clearHistory();
    designed = true;
}

void HalfBandStage::clearHistory() noexcept
{
    std::fill(std::begin(history), std::end(history), 0.0f);
    writePos = 0;
    phase = 1;
}

int HalfBandStage::processEach(const float* in, int inputCount, float* out) noexcept
{
    int written = 0;
    for (int i = 0; i < inputCount; ++i) {
        history[writePos] = in[i];
        history[writePos + kTaps] = in[i];
        if (++writePos == kTaps)
            writePos = 0;
        phase ^= 1;
        if (phase == 0)
            out[written++] = dot185(history + writePos, taps);
    }
    return written;
}

bool HalfBandStage::hasHalfBandZeros() const noexcept
{
    for (int j = 0; j < kTaps; j += 2)
        if (j != kCentre && taps[j] != 0.0f)
            return false;
    return true;
}

int HalfBandStage::processSpan(const float* in, int inputCount, float* out) noexcept
{
    // line[i .. i + 184] is the window that ends with input i: the 184 inputs before this span
    // (the ring's newest, oldest first), then the span's.
    alignas(16) float line[kTaps - 1 + kSpan];
    std::memcpy(line, history + writePos + 1, (kTaps - 1) * sizeof(float));
    std::memcpy(line + kTaps - 1, in, static_cast<size_t>(inputCount) * sizeof(float));
    if (!allFinite(line, kTaps - 1 + inputCount))
        return processEach(in, inputCount, out);

    // Outputs fall on every second input from `first`. dot185's four partial sums then hold:
    // lane 0 the centre tap's product alone, lane 2 nothing, lanes 1 and 3 the odd taps' products
    // in tap order; every other product is a finite input times a zero tap, and adding that zero
    // leaves a partial sum that started at +0 as it was. So only the odd taps and the centre are
    // multiplied, summed in dot185's order, four outputs side by side.
    const int first = phase == 1 ? 0 : 1;
    const int count = inputCount > first ? (inputCount - first + 1) / 2 : 0;
    constexpr int kOddTaps = kTaps / 4;                     // 46 per partial sum
    constexpr int kOddSpan = kSpan / 2 + 8 + 2 * kOddTaps;  // what groups of eight read
    alignas(16) float odd[kOddSpan] = {};                   // odd[k] = line[first + 1 + 2k]
    for (int k = 0; first + 1 + 2 * k < kTaps - 1 + inputCount; ++k)
        odd[k] = line[first + 1 + 2 * k];

    // Eight outputs per pass, so four sums are under way at once.
    const __m128 zero = _mm_setzero_ps();
    for (int m = 0; m < count; m += 8) {
        __m128 sum1a = zero, sum3a = zero, sum1b = zero, sum3b = zero;
        for (int t = 0; t < kOddTaps; ++t) {
            const __m128 h1 = _mm_set1_ps(taps[4 * t + 1]);
            const __m128 h3 = _mm_set1_ps(taps[4 * t + 3]);
            const float* x = odd + m + 2 * t;
            sum1a = _mm_add_ps(sum1a, _mm_mul_ps(_mm_loadu_ps(x), h1));
            sum3a = _mm_add_ps(sum3a, _mm_mul_ps(_mm_loadu_ps(x + 1), h3));
            sum1b = _mm_add_ps(sum1b, _mm_mul_ps(_mm_loadu_ps(x + 4), h1));
            sum3b = _mm_add_ps(sum3b, _mm_mul_ps(_mm_loadu_ps(x + 5), h3));
        }
        alignas(16) float centre[8] = {};
        for (int l = 0; l < 8 && m + l < count; ++l)
            centre[l] = line[first + 2 * (m + l) + kCentre];
        const __m128 hc = _mm_set1_ps(taps[kCentre]);
        const __m128 sum0a = _mm_add_ps(zero, _mm_mul_ps(_mm_load_ps(centre), hc));
        const __m128 sum0b = _mm_add_ps(zero, _mm_mul_ps(_mm_load_ps(centre + 4), hc));
        alignas(16) float y[8];
        _mm_store_ps(y, _mm_add_ps(_mm_add_ps(sum0a, sum1a), _mm_add_ps(zero, sum3a)));
        _mm_store_ps(y + 4, _mm_add_ps(_mm_add_ps(sum0b, sum1b), _mm_add_ps(zero, sum3b)));
        for (int l = 0; l < 8 && m + l < count; ++l)
            out[m + l] = y[l];
    }

    for (int i = 0; i < inputCount; ++i) {
        history[writePos] = in[i];
        history[writePos + kTaps] = in[i];
        if (++writePos == kTaps)
            writePos = 0;
    }
    phase ^= inputCount & 1;
    return count;
}

int HalfBandStage::process(const float* in, int inputCount, float* out) noexcept
{
    if (!hasHalfBandZeros())
        return processEach(in, inputCount, out);
    int written = 0;
    for (int done = 0; done < inputCount;) {
        const int n = std::min(kSpan, inputCount - done);
        written += processSpan(in + done, n, out + written);
        done += n;
    }
    return written;
}

void Oversampler::decimate(const float* source, int count, int factor, float* destination) noexcept
{
    if (count <= 0)
        return;
    if (factor <= 1) {
        std::memmove(destination, source, static_cast<size_t>(count) * sizeof(float));
        return;
    }
    if (factor == 2) {
        stageA.process(source, 2 * count, destination);
        return;
    }

    // Factor 4 goes through `intermediate` in chunks it can hold, so an undersized buffer
    // costs extra passes instead of an overrun. An unprepared one (the engine always sizes
    // it) falls back to a small buffer on the stack.
    constexpr int kStackChunkHostSamples = 32;
    float stackBuffer[2 * kStackChunkHostSamples];
    float* mid = stackBuffer;
    int chunk = kStackChunkHostSamples;
    if (intermediate.size() >= 2 * static_cast<size_t>(kStackChunkHostSamples)) {
        mid = intermediate.data();
        chunk = static_cast<int>(std::min<size_t>(intermediate.size() / 2, static_cast<size_t>(count)));
    }
    for (int done = 0; done < count;) {
        const int n = std::min(chunk, count - done);
        const int midCount = stageA.process(source + 4 * static_cast<size_t>(done), 4 * n, mid);
        done += stageB.process(mid, midCount, destination + done);
    }
}

void Oversampler::clearHistory() noexcept
{
    stageA.clearHistory();
    stageB.clearHistory();
}

int measureOversamplingLatency(int factor)
{
    if (!hasLatencyEntry(factor) || factor == 1)
        return 0;

    constexpr int kProbeOutputs = 2048;
    constexpr int kIntermediateSamples = 8192;
    Oversampler probe;
    probe.stageA.design(HalfBandStage::kKaiserBeta);
    probe.stageB.design(HalfBandStage::kKaiserBeta);
    probe.intermediate.assign(kIntermediateSamples, 0.0f);

    std::vector<float> impulse(static_cast<size_t>(factor) * kProbeOutputs, 0.0f);
    impulse[0] = 1.0f;
    std::vector<float> response(kProbeOutputs, 0.0f);
    probe.decimate(impulse.data(), kProbeOutputs, factor, response.data());

    // Earliest of equal peaks wins; an all-zero response gives 0.
    int peakIndex = 0;
    float peak = 0.0f;
    for (int i = 0; i < kProbeOutputs; ++i) {
        const float magnitude = std::fabs(response[i]);
        if (magnitude > peak) {
            peak = magnitude;
            peakIndex = i;
        }
    }
    return peakIndex;
}

int oversamplingLatency(int factor)
{
    if (!hasLatencyEntry(factor))
        return 0;
    std::atomic<int>& entry = latencyCache[factor];
    const int cached = entry.load(std::memory_order_relaxed);
    if (cached >= 0)
        return cached;
    const int measured = measureOversamplingLatency(factor);
    entry.store(measured, std::memory_order_relaxed);
    return measured;
}

int cachedOversamplingLatency(int factor) noexcept
{
    if (!hasLatencyEntry(factor))
        return -1;
    return latencyCache[factor].load(std::memory_order_relaxed);
}

}  // namespace vantik
