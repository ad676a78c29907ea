#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/output/GraphicEqualiser.h"
#include "engine/output/SoftLimiter.h"
#include "tests/engine/host/EngineHostFixture.h"

namespace vantik {
namespace {

using namespace hosttest;

// A patch with every slot off, flat bands and master at 0 dB.
Patch dryPatch()
{
    Patch p = sinePatch();
    p.global.master = 0.0f;
    return p;
}

// An engine whose output chain is at rest with the master gain settled at 1.
struct Chain {
    EngineHost host;
    Engine& e;
    explicit Chain(double rate = 48000.0) : e(*host.engine)
    {
        host.prepare(rate, 8192);
        e.masterGainSmoothed = 1.0f;
    }
    // Runs input through the chain in segments of at most `segment` samples.
    std::vector<float> run(const Patch& p, std::vector<float> left, std::vector<float>* right = nullptr,
                           int segment = 512)
    {
        std::vector<float> r = right ? *right : left;
        for (size_t start = 0; start < left.size(); start += size_t(segment)) {
            const int n = static_cast<int>(std::min<size_t>(size_t(segment), left.size() - start));
            e.runOutputChain(p, left.data() + start, r.data() + start, n, host.meters);
        }
        if (right)
            *right = r;
        return left;
    }
};

std::vector<float> impulse(size_t length, float height = 1.0f)
{
    std::vector<float> x(length, 0.0f);
    x[0] = height;
    return x;
}

int argmaxAbs(const std::vector<float>& x)
{
    int best = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (std::fabs(x[i]) > std::fabs(x[size_t(best)]))
            best = static_cast<int>(i);
    return best;
}

std::vector<float> noise(size_t n)
{
    std::vector<float> x(n);
    std::uint32_t s = 12345u;
    for (float& v : x) {
        s = s * 1664525u + 1013904223u;
        v = (static_cast<float>(s >> 8) / 16777216.0f - 0.5f) * 0.5f;
    }
    return x;
}

TEST(OutputChain, SoftLimiterBendsOnlySamplesBeyondFullScale)
{
    struct Case {
        float in;
        float out;
        bool clip;
    };
    const Case cases[] = {
        {0.999f, 0.999f, false},    {1.0f, 1.0f, false},      {-1.0f, -1.0f, false},      {1.5f, 1.0196825f, true},
        {-1.5f, -1.0196825f, true}, {3.0f, 1.0200002f, true}, {1.0e6f, 1.0200002f, true}, {0.25f, 0.25f, false},
    };
    for (const Case& c : cases) {
        Chain chain;
        const std::vector<float> out = chain.run(dryPatch(), {c.in});
        EXPECT_NEAR(out[0], c.out, 2e-7f) << c.in;
        EXPECT_EQ(chain.host.meters.clip(), c.clip ? 1 : 0) << c.in;
        EXPECT_EQ(chain.host.meters[MeterIndex::PeakL], std::fabs(out[0])) << c.in;
        EXPECT_EQ(softLimit(c.in), out[0]) << c.in;
    }
}

TEST(OutputChain, MasterAtTheFloorGivesExactZerosFromTheFirstSample)
{
    struct Case {
        float masterDb;
        bool silent;
    };
    const Case cases[] = {{-80.0f, true},
                          {-100.0f, true},
                          {std::numeric_limits<float>::quiet_NaN(), true},
                          {std::numeric_limits<float>::infinity(), true},
                          {-79.9f, false},
                          {0.0f, false}};
    for (const Case& c : cases) {
        EngineHost host;
        host.prepare(48000.0, 512);
        Patch p = sinePatch();
        p.global.master = c.masterDb;
        const Stereo out = renderBlocks(host, p, {noteOn(0, 69, 127)}, 4096);
        bool allZero = true, allFinite = true;
        for (size_t i = 0; i < out.left.size(); ++i) {
            allZero = allZero && out.left[i] == 0.0f && out.right[i] == 0.0f;
            allFinite = allFinite && std::isfinite(out.left[i]) && std::isfinite(out.right[i]);
        }
        EXPECT_EQ(allZero, c.silent) << c.masterDb;
        EXPECT_TRUE(allFinite) << c.masterDb;
    }
    // -79.9 dB is the gain 10^(-79.9 / 20) once settled.
    Chain chain;
    Patch p = dryPatch();
    p.global.master = -79.9f;
    chain.e.masterGainSmoothed = std::pow(10.0f, -79.9f / 20.0f);
    const std::vector<float> out = chain.run(p, {0.5f});
    EXPECT_NEAR(out[0], 0.5f * std::pow(10.0f, -79.9f / 20.0f), 1e-9f);
}

TEST(OutputChain, GraphicBandsStartAboveTheFlatThresholdAndStopAtTwelveDecibels)
{
    const std::vector<float> input = noise(4096);
    auto through = [&](float gainDb, int band) {
        Chain chain;
        Patch p = dryPatch();
        p.eq.g[band] = gainDb;
        return chain.run(p, input);
    };
    struct Case {
        float gainDb;
        float sameAsDb;  // the gain whose output must match exactly
        bool differsFromFlat;
    };
    const Case cases[] = {
        {0.04f, 0.0f, false}, {-0.05f, 0.0f, false},  {0.06f, 0.06f, true},
        {15.0f, 12.0f, true}, {-40.0f, -12.0f, true}, {std::numeric_limits<float>::quiet_NaN(), 0.0f, false},
    };
    const std::vector<float> flat = through(0.0f, 5);
    for (const Case& c : cases) {
        const std::vector<float> out = through(c.gainDb, 5);
        EXPECT_EQ(out, through(c.sameAsDb, 5)) << c.gainDb;
        EXPECT_EQ(out != flat, c.differsFromFlat) << c.gainDb;
    }
}

TEST(OutputChain, GraphicBandGainsItsCentreFrequency)
{
    // A settled 1 kHz sine through band 6 (1000 Hz) at +12 dB rises by 10^(12/20).
    const int n = 48000;
    std::vector<float> sine(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        sine[size_t(i)] = 0.1f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 1000.0 * i / 48000.0));
    Chain chain;
    Patch p = dryPatch();
    p.eq.g[5] = 12.0f;
    const std::vector<float> out = chain.run(p, sine);
    float peak = 0.0f;
    for (int i = n / 2; i < n; ++i)
        peak = std::max(peak, std::fabs(out[size_t(i)]));
    EXPECT_NEAR(peak, 0.1f * std::pow(10.0f, 12.0f / 20.0f), 0.004f);
}

TEST(OutputChain, BandCentresStayBelowNearlyHalfTheRate)
{
    struct Case {
        double rate;
        float centreHz;
    };
    const Case cases[] = {{96000.0, 16000.0f}, {48000.0, 16000.0f}, {22050.0, 9922.5f}};
    for (const Case& c : cases) {
        Chain chain(c.rate);
        Patch p = dryPatch();
        p.eq.g[11] = 6.0f;
        chain.run(p, {0.0f});
        EqSection expected;
        designPeakingSection(expected, 6.0f, c.centreHz, c.rate);
        const EqSection& got = chain.e.fx.eqLeft[11];
        EXPECT_EQ(got.b0, expected.b0) << c.rate;
        EXPECT_EQ(got.b1, expected.b1) << c.rate;
        EXPECT_EQ(got.a2, expected.a2) << c.rate;
    }
}

TEST(OutputChain, DelayTapsArriveAfterTheirTimes)
{
    struct Case {
        double rate;
        float a;
        int leftArrival;   // the whole-sample delay of the left tap
        int rightArrival;  // the sample where most of the right tap lands
    };
    // Left 30 ms + 900 ms per unit of a, right 1.17 times that.
    const Case cases[] = {{48000.0, 0.0f, 1440, 1685}, {44100.0, 0.0f, 1323, 1548}, {48000.0, 0.5f, 23040, 26957}};
    for (const Case& c : cases) {
        Chain chain(c.rate);
        Patch p = dryPatch();
        p.fx[0] = {FxType::Delay, 1.0f, c.a, 0.0f, 0.5f};
        std::vector<float> right = impulse(size_t(c.rightArrival + 100));
        const std::vector<float> left = chain.run(p, impulse(right.size()), &right);
        EXPECT_EQ(argmaxAbs(left), c.leftArrival) << c.rate << " " << c.a;
        EXPECT_EQ(argmaxAbs(right), c.rightArrival) << c.rate << " " << c.a;
        EXPECT_NEAR(left[size_t(c.leftArrival)], 1.0f, 0.01f);
    }
}

TEST(OutputChain, DelayFeedbackStopsAtItsLimit)
{
    Patch loud = dryPatch(), limit = dryPatch();
    loud.fx[0] = {FxType::Delay, 1.0f, 0.0f, 0.9f, 0.05f};
    limit.fx[0] = {FxType::Delay, 1.0f, 0.0f, 0.82f, 0.05f};
    Chain a, b;
    const std::vector<float> outA = a.run(loud, impulse(6000));
    const std::vector<float> outB = b.run(limit, impulse(6000));
    EXPECT_EQ(outA, outB);
    // The second echo is the first times the feedback and the damping weight 0.95.
    EXPECT_NEAR(outA[2880] / outA[1440], 0.82f * 0.95f, 0.01f);
}

TEST(OutputChain, ReverbArrivesAfterItsShortestLineLessThreeSamples)
{
    struct Case {
        double rate;
        int arrival;  // first reverb line length minus 3
    };
    const Case cases[] = {{48000.0, 1114}, {44100.0, 1023}, {96000.0, 2231}};
    for (const Case& c : cases) {
        Chain chain(c.rate);
        Patch p = dryPatch();
        p.fx[0] = {FxType::Reverb, 1.0f, 0.5f, 0.5f, 0.0f};
        std::vector<float> right = impulse(size_t(c.arrival + 200));
        const std::vector<float> left = chain.run(p, impulse(right.size()), &right);
        EXPECT_EQ(firstAudible(left, 1e-9f), c.arrival) << c.rate;
        EXPECT_EQ(firstAudible(right, 1e-9f), c.arrival) << c.rate;
        // Only line 0 has arrived: every output of the mixing transform is the same.
        EXPECT_FLOAT_EQ(left[size_t(c.arrival)], right[size_t(c.arrival)]);
    }
}

// A clear marks the lines fresh instead of zeroing them, so their old samples stay in memory: what the chain plays
// after it must be, bit for bit, what a chain on zeroed lines plays, before and after the lines first wrap. Each case
// fills its lines past one wrap with loud noise, clears the held sound and plays quieter noise for longer than the
// longest line; the other chain has only ever held zeros, reads every sample of its lines and has its chorus LFOs
// where the cleared one's stand.
TEST(OutputChain, AfterAClearTheLinesSoundAsIfZeroed)
{
    struct Case {
        const char* what;
        FxSlot slots[kFxSlotCount];
    };
    const FxSlot chorus{FxType::Chorus, 1.0f, 0.5f, 0.8f, 0.5f};
    const FxSlot delay{FxType::Delay, 1.0f, 1.0f, 0.8f, 0.3f};
    const FxSlot reverb{FxType::Reverb, 0.7f, 0.9f, 0.5f, 0.0f};
    const FxSlot off{};
    const Case cases[] = {{"chorus", {chorus, off, off}},
                          {"delay", {off, delay, off}},
                          {"reverb", {off, off, reverb}},
                          {"all three", {chorus, delay, reverb}}};
    const size_t longest = size_t(delayLineLength(48000.0));
    for (const Case& c : cases) {
        Patch p = dryPatch();
        std::copy(std::begin(c.slots), std::end(c.slots), std::begin(p.fx));
        Chain used, zeroed;
        for (FxSlotState& s : zeroed.e.fx.slot) {
            s.chorus.fresh = s.delay.fresh = false;
            std::fill(std::begin(s.reverb.fresh), std::end(s.reverb.fresh), false);
        }
        std::vector<float> loud = noise(longest + 5000);
        for (float& x : loud)
            x *= 4.0f;
        used.run(p, loud);
        used.host.clearHeldSound();
        used.e.masterGainSmoothed = 1.0f;
        for (int k = 0; k < kFxSlotCount; ++k)  // a clear keeps the chorus LFOs running
            std::copy(std::begin(used.e.fx.slot[k].chorus.phase), std::end(used.e.fx.slot[k].chorus.phase),
                      std::begin(zeroed.e.fx.slot[k].chorus.phase));
        std::vector<float> quiet = noise(longest * 5 / 2);
        std::vector<float> usedRight = quiet, zeroedRight = quiet;
        const std::vector<float> usedLeft = used.run(p, quiet, &usedRight);
        const std::vector<float> zeroedLeft = zeroed.run(p, quiet, &zeroedRight);
        EXPECT_TRUE(usedLeft == zeroedLeft && usedRight == zeroedRight) << c.what;
    }
}

// Two slots of one type in series: the second must delay what the first put out, on lines of its own.
TEST(OutputChain, SlotsOfOneTypeRenderOnTheirOwnState)
{
    struct Case {
        int type;
        float a;
        int arrival;
    };
    const Case cases[] = {{FxType::Delay, 0.0f, 2 * 1440}, {FxType::Reverb, 0.5f, 2 * 1114}};
    for (const Case& c : cases) {
        Chain chain;
        Patch p = dryPatch();
        p.fx[0] = {c.type, 1.0f, c.a, 0.0f, 0.5f};
        p.fx[2] = {c.type, 1.0f, c.a, 0.0f, 0.5f};
        const std::vector<float> out = chain.run(p, impulse(size_t(c.arrival + 200)));
        EXPECT_EQ(firstAudible(out, 1e-9f), c.arrival) << c.type;
    }
}

TEST(OutputChain, EffectMixFollowsItsRoutesFromTheLoudestVoicesSources)
{
    struct Case {
        int source;
        float sourceValue;
        float depth;
        int cell;
        float echo;  // height of the first echo for an impulse of 1
    };
    const Case cases[] = {
        {ModSource::Macro1, 1.0f, 1.0f, 0, 0.5f},  // 0 + 1 x 1 x 0.5
        {ModSource::Env1, 0.4f, 1.0f, 1, 0.2f},
        {16, 1.0f, 1.0f, 0, 0.0f},  // not a source: ignored
        {-1, 1.0f, 1.0f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        Chain chain;
        Patch p = dryPatch();
        p.fx[0] = {FxType::Delay, 0.0f, 0.0f, 0.0f, 0.5f};
        p.route[ModDest::Fx1Mix][c.cell] = {c.source, c.depth};
        if (c.source >= 0 && c.source < 16)
            chain.host.meters[MeterIndex::SourceValue + c.source] = c.sourceValue;
        const std::vector<float> out = chain.run(p, impulse(1600));
        EXPECT_NEAR(out[1440], c.echo, 0.01f) << c.source;
    }
    // Cell 2 multiplies the sum, at most by 1.6.
    Chain chain;
    Patch p = dryPatch();
    p.fx[0] = {FxType::Delay, 0.5f, 0.0f, 0.0f, 0.5f};
    p.route[ModDest::Fx1Mix][2] = {ModSource::Macro2, 5.0f};
    chain.host.meters[MeterIndex::SourceValue + ModSource::Macro2] = 1.0f;
    const std::vector<float> out = chain.run(p, impulse(1600));
    EXPECT_NEAR(out[1440], 0.8f, 0.01f);
}

// A fault that lasts clears the chain once; the chain then works as before.
TEST(OutputChain, NonFiniteInputEmptiesTheTailsOnceAndTheChainRecovers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float bad;
        int faultLength;
    };
    const Case cases[] = {{nan, 1}, {nan, 2000}, {inf, 300}, {-inf, 1}};
    for (const Case& c : cases) {
        Chain chain;
        Patch p = dryPatch();
        p.fx[0] = {FxType::Reverb, 0.4f, 0.9f, 0.2f, 0.0f};
        p.fx[1] = {FxType::Delay, 0.4f, 0.0f, 0.8f, 0.5f};
        // A tail builds up, then the fault hits while it rings.
        std::vector<float> in = noise(3000);
        const int faultStart = 3000;
        in.resize(size_t(faultStart + c.faultLength + 6000), 0.0f);
        for (int i = 0; i < c.faultLength; ++i)
            in[size_t(faultStart + i)] = c.bad;
        const std::vector<float> out = chain.run(p, in);
        for (size_t i = faultStart; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0.0f) << "tail left at " << i << " for fault length " << c.faultLength;
        EXPECT_EQ(chain.e.fx.faultClears, 1u) << c.faultLength;

        // An impulse after the fault comes back through the delay as before.
        Chain fresh;
        const std::vector<float> reference = fresh.run(p, impulse(2000));
        const std::vector<float> after = chain.run(p, impulse(2000));
        EXPECT_EQ(after, reference) << c.faultLength;
    }
}

// The blocker's corner in hertz does not move with the rate: its step response halves in the
// same time everywhere.
TEST(OutputChain, DcBlockerKeepsItsCornerAtEveryRate)
{
    const double rates[] = {22050.0, 44100.0, 48000.0, 96000.0, 192000.0};
    const double expectedSeconds = std::log(0.5) / std::log(0.9955) / 48000.0;  // about 3.2 ms
    for (double rate : rates) {
        Chain chain(rate);
        const std::vector<float> out = chain.run(dryPatch(), std::vector<float>(size_t(rate / 10), 0.5f));
        int half = 0;
        while (out[size_t(half)] > 0.25f)
            ++half;
        EXPECT_NEAR(half / rate, expectedSeconds, 1.0 / rate) << rate;
        EXPECT_LT(std::fabs(out.back()), 1e-5f) << rate;  // DC is gone after 100 ms
    }
}

TEST(OutputChain, IdleChainWithNothingOnLeavesSilenceAndMeters)
{
    EngineHost host;
    host.prepare(48000.0, 512);
    std::vector<float> left(256, 0.5f), right(256, 0.5f);
    host.meters[MeterIndex::PeakL] = 0.3f;
    host.engine->renderSegment(dryPatch(), left.data(), right.data(), 256, host.meters);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE(left[i] == 0.0f && right[i] == 0.0f);
    EXPECT_EQ(host.meters[MeterIndex::PeakL], 0.3f);
}

TEST(OutputChain, ReverbTailKeepsSoundingAfterTheLastVoice)
{
    EngineHost host;
    host.prepare(48000.0, 512);
    Patch p = sinePatch();
    p.fx[0] = {FxType::Reverb, 0.3f, 0.8f, 0.3f, 0.0f};
    p.env[0].r = 0.01f;
    const Stereo out = renderBlocks(host, p, {noteOn(0, 60), noteOff(2400, 60)}, 96000);
    ASSERT_EQ(activeVoices(*host.engine), 0);
    auto energy = [&](int from, int to) {
        double s = 0;
        for (int i = from; i < to; ++i)
            s += double(out.left[size_t(i)]) * out.left[size_t(i)];
        return s;
    };
    EXPECT_GT(energy(9600, 14400), 1e-6);                  // still ringing 100 ms after the voice ended
    EXPECT_LT(energy(86400, 91200), energy(9600, 14400));  // and decaying
}

}  // namespace
}  // namespace vantik
