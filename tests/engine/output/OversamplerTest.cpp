#include "engine/output/Oversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

namespace vantik {
namespace {

constexpr int kTaps = HalfBandStage::kTaps;
constexpr int kCentre = HalfBandStage::kCentre;

std::vector<float> noise(size_t n, std::uint32_t seed)
{
    std::vector<float> v(n);
    for (float& x : v) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        x = static_cast<float>(seed) / 4294967296.0f * 2.0f - 1.0f;
    }
    return v;
}

// Engine-like decimator: designed and sized for a maximum block, as the engine prepares it.
Oversampler preparedOversampler(int maxBlock = 512)
{
    Oversampler os;
    os.stageA.design(HalfBandStage::kKaiserBeta);
    os.stageB.design(HalfBandStage::kKaiserBeta);
    os.intermediate.assign(4 * static_cast<size_t>(maxBlock) + 32, 0.0f);
    return os;
}

// Plain reference: full convolution in double, keeping the outputs the decimator keeps
// (the 1st, 3rd, 5th ... input of a fresh stream).
std::vector<double> referenceHalve(const std::vector<double>& x, const float* taps)
{
    std::vector<double> y;
    for (size_t i = 0; i < x.size(); i += 2) {
        double acc = 0.0;
        for (int k = 0; k < kTaps && static_cast<size_t>(k) <= i; ++k)
            acc += double(taps[k]) * x[i - k];
        y.push_back(acc);
    }
    return y;
}

TEST(HalfBandStage, DesignIsSymmetricUnityGainHalfBand)
{
    HalfBandStage s;
    s.design(HalfBandStage::kKaiserBeta);
    ASSERT_TRUE(s.designed);

    double sum = 0.0;
    for (int j = 0; j < kTaps; ++j) {
        sum += s.taps[j];
        EXPECT_EQ(s.taps[j], s.taps[kTaps - 1 - j]) << "tap " << j;
        const int offset = j - kCentre;
        if (offset != 0 && offset % 2 == 0) {
            EXPECT_EQ(s.taps[j], 0.0f) << "tap " << j;
        }
        if (offset % 2 != 0) {
            EXPECT_NE(s.taps[j], 0.0f) << "tap " << j;
        }
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
    EXPECT_NEAR(s.taps[kCentre], 0.5f, 1e-6f);
    // The Kaiser window reaches the ends: the outermost taps are tiny but not zero.
    EXPECT_LT(std::fabs(s.taps[1]), 1e-5f);
    EXPECT_GT(std::fabs(s.taps[1]), 0.0f);
    EXPECT_EQ(s.phase, 1);
    EXPECT_EQ(s.writePos, 0);
}

// The kernel against an independent build of the same Kaiser-windowed half-band, using the
// library's Bessel function: a wrong window width, beta or sinc shows as a tap mismatch.
TEST(HalfBandStage, DesignMatchesAnIndependentKaiserKernel)
{
    HalfBandStage s;
    s.design(HalfBandStage::kKaiserBeta);
    const double beta = HalfBandStage::kKaiserBeta;
    double h[kTaps];
    double sum = 0.0;
    for (int j = 0; j < kTaps; ++j) {
        const int n = j - kCentre;
        const double ideal =
            n == 0 ? 0.5 : (n % 2 != 0 ? std::sin(n * std::numbers::pi / 2) / (n * std::numbers::pi) : 0.0);
        const double r = double(n) / kCentre;
        h[j] = ideal * std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - r * r)) / std::cyl_bessel_i(0.0, beta);
        sum += h[j];
    }
    for (int j = 0; j < kTaps; ++j)
        EXPECT_NEAR(s.taps[j], h[j] / sum, 4e-8) << "tap " << j;
}

// An impulse at input p reaches output m (taken at input 2m) through tap 2m - p only:
// each output holds exactly one product, so the comparison is exact. Even p shows only
// the centre tap; odd p walks the odd taps, which checks the convolution's indexing.
TEST(HalfBandStage, ImpulseResponseAfterClearPicksOneTapPerOutput)
{
    const int positions[] = {0, 1, 2, 7, 200};
    for (int p : positions) {
        HalfBandStage s;
        s.design(HalfBandStage::kKaiserBeta);
        // Leave history, write position and phase dirty (an odd count flips the phase).
        const std::vector<float> junk = noise(301, 7);
        std::vector<float> sink(301);
        s.process(junk.data(), static_cast<int>(junk.size()), sink.data());
        ASSERT_EQ(s.phase, 0);
        s.clearHistory();

        constexpr int kInputs = 800;
        std::vector<float> in(kInputs, 0.0f), out(kInputs / 2, -1.0f);
        in[p] = 1.0f;
        ASSERT_EQ(s.process(in.data(), kInputs, out.data()), kInputs / 2);
        for (int m = 0; m < kInputs / 2; ++m) {
            const int k = 2 * m - p;
            const float expected = (k >= 0 && k < kTaps) ? s.taps[k] : 0.0f;
            ASSERT_EQ(out[m], expected) << "impulse at " << p << ", output " << m;
        }
    }
}

TEST(Oversampler, ImpulseAtFactorTwoAfterClearIsTheCentreTapAtOutput46)
{
    Oversampler os = preparedOversampler();
    const std::vector<float> junk = noise(2 * 100, 3);
    std::vector<float> sink(100);
    os.decimate(junk.data(), 100, 2, sink.data());
    os.clearHistory();

    constexpr int kOut = 256;
    std::vector<float> in(2 * kOut, 0.0f), out(kOut, -1.0f);
    in[0] = 1.0f;
    os.decimate(in.data(), kOut, 2, out.data());
    for (int m = 0; m < kOut; ++m) {
        if (m == 46) {
            EXPECT_NEAR(out[m], 0.5f, 1e-6f);
        } else {
            ASSERT_EQ(out[m], 0.0f) << "output " << m;
        }
    }
}

TEST(Oversampler, ConstantInputSettlesAtUnity)
{
    const int factors[] = {2, 4};
    for (int factor : factors) {
        Oversampler os = preparedOversampler();
        constexpr int kOut = 512;
        std::vector<float> in(static_cast<size_t>(factor) * kOut, 1.0f), out(kOut);
        os.decimate(in.data(), kOut, factor, out.data());
        // Once the history is full of ones (185 inputs per stage) the output is the tap sum.
        for (int m = 200; m < kOut; ++m)
            ASSERT_NEAR(out[m], 1.0f, 2e-6f) << "factor " << factor << ", output " << m;
    }
}

// The vector-friendly dot product against a plain double convolution, over a noisy
// stream fed in uneven spans.
TEST(Oversampler, MatchesPlainConvolutionAcrossSpans)
{
    const int factors[] = {2, 4};
    const int spans[] = {1, 63, 2, 128, 17, 300, 1};
    for (int factor : factors) {
        Oversampler os = preparedOversampler();
        int total = 0;
        for (int n : spans)
            total += n;
        const std::vector<float> in = noise(static_cast<size_t>(factor) * total, 11);
        std::vector<float> out(total);
        int at = 0;
        for (int n : spans) {
            os.decimate(in.data() + static_cast<size_t>(factor) * at, n, factor, out.data() + at);
            at += n;
        }

        std::vector<double> expected(in.begin(), in.end());
        expected = referenceHalve(expected, os.stageA.taps);
        if (factor == 4) {
            // Stage B sees stage A's float outputs.
            for (double& v : expected)
                v = static_cast<float>(v);
            expected = referenceHalve(expected, os.stageB.taps);
        }
        ASSERT_EQ(expected.size(), out.size());
        for (int m = 0; m < total; ++m)
            ASSERT_NEAR(out[m], expected[m], 2e-6) << "factor " << factor << ", output " << m;
    }
}

// However a stream is cut into spans, and however small the intermediate buffer is, the
// output is bit-identical to one call over the whole stream with a full-size buffer.
TEST(Oversampler, SpanSplitsAndIntermediateSizeDoNotChangeTheOutput)
{
    struct Case {
        const char* name;
        int factor;
        std::vector<int> spans;
        size_t intermediateSize;
    };
    const Case cases[] = {
        {"two 64s at 4x", 4, {64, 64}, 4 * 512 + 32},   {"uneven at 4x", 4, {1, 3, 60, 64}, 4 * 512 + 32},
        {"uneven at 2x", 2, {5, 59, 64}, 4 * 512 + 32}, {"small intermediate at 4x", 4, {128}, 70},
        {"no intermediate at 4x", 4, {100, 28}, 0},
    };
    constexpr int kTotal = 128;
    for (const Case& c : cases) {
        const std::vector<float> in = noise(static_cast<size_t>(c.factor) * kTotal, 5);

        Oversampler whole = preparedOversampler();
        std::vector<float> expected(kTotal);
        whole.decimate(in.data(), kTotal, c.factor, expected.data());

        Oversampler split = preparedOversampler();
        split.intermediate = std::vector<float>(c.intermediateSize);  // exact capacity, so an overrun shows under ASan
        std::vector<float> out(kTotal);
        int at = 0;
        for (int n : c.spans) {
            split.decimate(in.data() + static_cast<size_t>(c.factor) * at, n, c.factor, out.data() + at);
            at += n;
        }
        ASSERT_EQ(at, kTotal) << c.name;
        EXPECT_EQ(0, std::memcmp(out.data(), expected.data(), sizeof(float) * kTotal)) << c.name;
    }
}

// The stage multiplies only the taps that are not zero, a span at a time; it must give the bits
// and the state of the plain one-input-at-a-time form for any stream and any cut into calls,
// including signed zeros, tiny and huge values, and spans where an input is not finite (those
// take the plain form, whose zero taps spread the NaN).
TEST(HalfBandStage, SparseSpansGiveTheBitsOfThePlainForm)
{
    struct Case {
        const char* name;
        std::vector<int> calls;
        int special;  // input index given `value`, or -1
        float value;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"one long call", {1500}, -1, 0.0f},
        {"odd and even calls", {1, 2, 3, 255, 256, 257, 511, 7, 208}, -1, 0.0f},
        {"single inputs", std::vector<int>(300, 1), -1, 0.0f},
        {"negative zero", {100, 101, 300}, 40, -0.0f},
        {"tiny value", {100, 101, 300}, 40, 1e-42f},
        {"huge value", {100, 101, 300}, 40, 3e38f},
        {"infinity", {100, 101, 300, 400}, 150, inf},
        {"NaN", {100, 101, 300, 400}, 250, std::numeric_limits<float>::quiet_NaN()},
    };
    for (const Case& c : cases) {
        int total = 0;
        for (int n : c.calls)
            total += n;
        std::vector<float> in = noise(static_cast<size_t>(total), 23);
        if (c.special >= 0)
            in[static_cast<size_t>(c.special)] = c.value;
        for (int i = 0; i < total; i += 97)
            in[static_cast<size_t>(i)] = i % 2 == 0 ? -0.0f : 0.0f;

        HalfBandStage plain, sparse;
        plain.design(HalfBandStage::kKaiserBeta);
        sparse.design(HalfBandStage::kKaiserBeta);
        std::vector<float> expected(static_cast<size_t>(total)), out(static_cast<size_t>(total));
        int at = 0, wrotePlain = 0, wroteSparse = 0;
        for (int n : c.calls) {
            wrotePlain += plain.processEach(in.data() + at, n, expected.data() + wrotePlain);
            wroteSparse += sparse.process(in.data() + at, n, out.data() + wroteSparse);
            at += n;
            ASSERT_EQ(wroteSparse, wrotePlain) << c.name;
            ASSERT_EQ(sparse.phase, plain.phase) << c.name;
            ASSERT_EQ(sparse.writePos, plain.writePos) << c.name;
            ASSERT_EQ(0, std::memcmp(sparse.history, plain.history, sizeof plain.history)) << c.name;
        }
        EXPECT_EQ(0, std::memcmp(out.data(), expected.data(), sizeof(float) * static_cast<size_t>(wrotePlain)))
            << c.name;
    }
}

// A kernel with a tap where the half-band shape has a zero is filtered with every tap.
TEST(HalfBandStage, AKernelWithoutTheHalfBandZerosUsesEveryTap)
{
    HalfBandStage s;
    s.design(HalfBandStage::kKaiserBeta);
    s.taps[2] = s.taps[kTaps - 3] = 0.25f;
    std::vector<float> in(kTaps, 0.0f);
    in[0] = 1.0f;
    std::vector<float> out(kTaps);
    const int written = s.process(in.data(), kTaps, out.data());
    ASSERT_GT(written, 1);
    EXPECT_EQ(out[1], 0.25f);  // input 0 seen two inputs later, through the changed tap
}

TEST(Oversampler, FactorOneOrLessCopiesAndLeavesTheStagesAlone)
{
    const int factors[] = {1, 0, -3};
    for (int factor : factors) {
        Oversampler os = preparedOversampler();
        const std::vector<float> warm = noise(2 * 33, 9);
        std::vector<float> sink(33);
        os.decimate(warm.data(), 33, 2, sink.data());
        const HalfBandStage beforeA = os.stageA, beforeB = os.stageB;

        const std::vector<float> in = noise(50, 21);
        std::vector<float> out(50, 0.0f);
        os.decimate(in.data(), 50, factor, out.data());
        EXPECT_EQ(out, in) << "factor " << factor;
        EXPECT_EQ(0, std::memcmp(&beforeA, &os.stageA, sizeof beforeA)) << "factor " << factor;
        EXPECT_EQ(0, std::memcmp(&beforeB, &os.stageB, sizeof beforeB)) << "factor " << factor;
    }
}

TEST(Oversampler, ClearHistoryKeepsTapsAndRestartsTheStream)
{
    Oversampler os = preparedOversampler();
    float tapsA[kTaps];
    std::memcpy(tapsA, os.stageA.taps, sizeof tapsA);

    constexpr int kOut = 200;
    const std::vector<float> in = noise(4 * kOut, 13);
    std::vector<float> first(kOut), second(kOut);
    os.decimate(in.data(), kOut, 4, first.data());
    os.clearHistory();
    EXPECT_TRUE(os.stageA.designed && os.stageB.designed);
    EXPECT_EQ(0, std::memcmp(tapsA, os.stageA.taps, sizeof tapsA));
    os.decimate(in.data(), kOut, 4, second.data());
    EXPECT_EQ(first, second);
}

TEST(Oversampler, CountOfZeroOrLessWritesNothing)
{
    Oversampler os = preparedOversampler();
    const std::vector<float> in = noise(16, 1);
    const int counts[] = {0, -5};
    for (int count : counts) {
        float out[4] = {7.0f, 7.0f, 7.0f, 7.0f};
        os.decimate(in.data(), count, 4, out);
        for (float v : out)
            EXPECT_EQ(v, 7.0f);
    }
    EXPECT_EQ(os.stageA.writePos, 0);
    EXPECT_EQ(os.stageA.phase, 1);
}

TEST(OversamplingLatency, FactorsGiveTheirDelayAndOnlyValidFactorsAreCached)
{
    struct Case {
        int factor;
        int latency;
        bool cached;
    };
    const Case cases[] = {
        {1, 0, true},  {2, 46, true},  {4, 69, true}, {3, 0, false},
        {0, 0, false}, {-1, 0, false}, {5, 0, false}, {8, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(oversamplingLatency(c.factor), c.latency) << "factor " << c.factor;
        EXPECT_EQ(oversamplingLatency(c.factor), c.latency) << "second call, factor " << c.factor;
        EXPECT_EQ(cachedOversamplingLatency(c.factor), c.cached ? c.latency : -1) << "factor " << c.factor;
        EXPECT_EQ(measureOversamplingLatency(c.factor), c.latency) << "factor " << c.factor;
    }
}

// The reported latency must match where an impulse actually lands in an engine-prepared
// decimator, or bypass and plug-in delay compensation drift from the sound.
TEST(OversamplingLatency, MatchesThePeakOfAPreparedDecimator)
{
    const int factors[] = {2, 4};
    for (int factor : factors) {
        Oversampler os = preparedOversampler();
        constexpr int kOut = 256;
        std::vector<float> in(static_cast<size_t>(factor) * kOut, 0.0f), out(kOut);
        in[0] = 1.0f;
        os.decimate(in.data(), kOut, factor, out.data());
        int peak = 0;
        for (int m = 1; m < kOut; ++m)
            if (std::fabs(out[m]) > std::fabs(out[peak]))
                peak = m;
        EXPECT_EQ(peak, oversamplingLatency(factor)) << "factor " << factor;
    }
}

}  // namespace
}  // namespace vantik
