// The filter section of one voice channel, measured by running signals through filterStage.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <complex>
#include <limits>
#include <vector>

#include "engine/filters/Drive.h"
#include "engine/filters/FilterStage.h"
#include "patch/Patch.h"

namespace vantik {
namespace {

// Tests the filter section of one voice by driving signals through filterStage and comparing with
// filters run by hand: measured gains at DC and at the cutoff, the drive shaper's values, filter
// 2's routing and modulation, and recovery from non-finite input or output. StageRig builds a
// FilterInputs that points at the rig's own Patch and source array, so a test can change the patch
// or the sources after construction and the stage sees the change. The later tests require
// filterStagePair, filterRunPair, processSvfPair and processLadderPair to reproduce single-channel
// calls bit for bit, filter state included, so NaN and signed zero must match too.
constexpr double kPi = 3.141592653589793;
constexpr double kRate = 48000.0;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// One voice channel's four filters.
struct Channel {
    // filterStage is handed all four filters and picks the ones the filter choices name; tests
    // read their public state directly, for instance lastCutoff of -1 as the mark of a reset.
    Svf svf1, svf2;
    Ladder ladder1, ladder2;

    // Argument order is svf1, ladder1, svf2, ladder2, as filterStage expects.
    float run(float x, const FilterInputs& in) { return filterStage(svf1, ladder1, svf2, ladder2, x, in); }
};

// Both filters get the same type, and filter 2's smoothed cutoff and resonance equal filter 1's,
// so switching filter 2 on gives two identical filters. The inputs point at this object's own
// members, so a rig must not be copied or moved while in is used.
struct StageRig {
    Patch patch;
    float sources[16] = {};
    FilterInputs in;

    StageRig(int type, float resonance, double cutoff)
    {
        in.cutoff1 = cutoff;
        in.resonance1 = resonance;
        in.sampleRate = kRate;
        in.filter1 = filterChoice(type);
        in.filter2 = filterChoice(type);
        in.patch = &patch;
        in.sources = sources;
        in.cutoff2Smoothed = static_cast<float>(cutoff);
        in.resonance2Smoothed = resonance;
    }
};

// Gain of the stage for a sine at frequency hz (0 = DC), after the filters have settled.
double measureGain(StageRig& s, double hz)
{
    // A fresh channel for each measurement, so no state from an earlier call leaks into this one.
    Channel ch;
    // Period in samples, rounded: 1200 Hz gives 48000 / 1200 = 40. DC uses 1 so that measure stays
    // positive.
    const int period = hz > 0.0 ? static_cast<int>(std::lround(kRate / hz)) : 1;
    // Half a second at 48 kHz is discarded so the filters' transients die away before anything is
    // summed.
    const int settle = 24000;
    // A whole number of periods keeps the single-bin correlation free of leakage: 40 × 50 = 2000
    // samples at 1200 Hz.
    const int measure = period * 50;
    std::complex<double> acc = 0.0;
    for (int n = 0; n < settle + measure; ++n) {
        // At DC, w stays 0, so the input is a constant 1 and polar(1, -w) is 1 on every sample.
        const double w = 2.0 * kPi * hz * n / kRate;
        const float y = ch.run(hz > 0.0 ? static_cast<float>(std::sin(w)) : 1.0f, s.in);
        // The sum of y·e^(-jw) is one DFT bin; it picks out the output's component at hz along
        // with its phase.
        if (n >= settle)
            acc += static_cast<double>(y) * std::polar(1.0, -w);
    }
    // A sine of amplitude A contributes A·measure/2 to the bin, hence the doubling; at DC a
    // constant gain g contributes g·measure, so there is no doubling.
    return hz > 0.0 ? 2.0 * std::abs(acc) / measure : std::abs(acc) / measure;
}

TEST(FilterStage, GainsAtDcAndAtTheCutoff)
{
    // Each SVF response is expected to reach its Q at the cutoff: 0.707 at resonance 0, and
    // 0.707·√30 ≈ 3.87 at resonance 0.5.
    const double q0 = 0.707, qHalf = 0.707 * std::sqrt(30.0);
    // Ladder: P = 1 / (1 + j) per stage at the cutoff, so P^4 = -1/4; feedback k = 3.92 r;
    // filter 1's ladder output is raised by 1 + 0.22 r.
    const double kHalf = 1.96, ladderGainHalf = 1.11;
    // dc and atCutoff are the expected gains of the whole stage; with the default patch that is
    // filter 1 alone.
    struct Case {
        int type;
        float res;
        double dc;
        double atCutoff;
    };
    const Case cases[] = {
        {FilterType::SvfLowPass, 0.0f, 1.0, q0},
        {FilterType::SvfBandPass, 0.0f, 0.0, q0},
        {FilterType::SvfHighPass, 0.0f, 0.0, q0},
        {FilterType::SvfLowPass, 0.5f, 1.0, qHalf},
        {FilterType::SvfBandPass, 0.5f, 0.0, qHalf},
        {FilterType::SvfHighPass, 0.5f, 0.0, qHalf},
        {FilterType::LadderLowPass, 0.0f, 1.0, 0.25},
        {FilterType::LadderBandPass, 0.0f, 0.0, std::sqrt(1.25)},
        {FilterType::LadderHighPass, 0.0f, 0.0, 1.25},
        {FilterType::LadderLowPass, 0.5f, ladderGainHalf / (1.0 + kHalf), ladderGainHalf * 0.25 / (1.0 - kHalf / 4)},
        {FilterType::LadderBandPass, 0.5f, 0.0, ladderGainHalf * std::sqrt(1.25) / (1.0 - kHalf / 4)},
        {FilterType::LadderHighPass, 0.5f, 0.0, ladderGainHalf * 1.25 / (1.0 - kHalf / 4)},
    };
    for (const Case& c : cases) {
        StageRig s(c.type, c.res, 1200.0);
        // The DC check uses an absolute tolerance, so the zero expected from band-pass and
        // high-pass can be tested; the cutoff check is relative, 0.5 %.
        EXPECT_NEAR(measureGain(s, 0.0), c.dc, 1e-3) << "type " << c.type << " res " << c.res;
        EXPECT_NEAR(measureGain(s, 1200.0), c.atCutoff, 0.005 * c.atCutoff) << "type " << c.type << " res " << c.res;
    }
}

TEST(FilterStage, LadderResonanceRaisesFilterOneOutput)
{
    // With the default patch the stage output is filter 1 alone, so it must equal a bare ladder
    // scaled by 1 + 0.22 × 0.5 = 1.11.
    StageRig s(FilterType::LadderLowPass, 0.5f, 800.0);
    Channel ch;
    Ladder bare;
    for (int n = 0; n < 500; ++n) {
        const float x = static_cast<float>(std::sin(0.05 * n));
        const float expected = bare.process(x, 800.0, 0.5, kRate, FilterResponse::LowPass) * 1.11f;
        // Exact equality: the stage has to apply the 1.11 factor in float, after the ladder, just
        // as the expected value is formed.
        ASSERT_EQ(ch.run(x, s.in), expected) << n;
    }
}

TEST(Drive, ValuesOfTheDriveStage)
{
    // The clamp sits at 3.1, so a gain at or above 3.1 is normalised by driveShape(3.1), and a
    // full-scale input of ±1 comes out as ±1.
    const float atLimit = driveShape(3.1f);
    struct Case {
        float drive, input, expected;
    };
    // The cases bear out a gain of 1 + 7·drive (8, 4.5 and 2.75). The scaled input is clamped to
    // ±3.1 and shaped, then divided by driveShape(min(gain, 3.1)). For example, drive 0.5 with
    // input 0.2 scales to 0.9, and 0.9 is divided by driveShape(3.1) because 4.5 exceeds 3.1.
    const Case cases[] = {
        {0.0f, 0.3f, 0.3f},         // off: untouched
        {0.001f, 2.5f, 2.5f},       // at the threshold: still off
        {1.0f, 3.1f / 8.0f, 1.0f},  // gain 8 reaches the clamp at 3.1
        {1.0f, 0.9f, 1.0f},
        {1.0f, -5.0f, -1.0f},
        {1.0f, 0.1f, driveShape(0.8f) / atLimit},
        {0.5f, 0.2f, driveShape(0.9f) / atLimit},               // gain 4.5
        {0.25f, 0.1f, driveShape(0.275f) / driveShape(2.75f)},  // gain 2.75: normalised by its own value
        {1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(driveStage(c.input, c.drive), c.expected) << c.drive << " " << c.input;
    EXPECT_TRUE(std::isnan(driveStage(kNaN, 1.0f)));  // left for the filters to recover from
}

TEST(FilterStage, DriveFeedsBothFilters)
{
    // Filter 2 stays off, so the output must be one low-pass fed the drive's output, bit for bit.
    StageRig s(FilterType::SvfLowPass, 0.1f, 2000.0);
    s.in.drive = 1.0f;
    Channel ch;
    Svf ref;
    for (int n = 0; n < 300; ++n) {
        const float x = 0.8f * static_cast<float>(std::sin(0.02 * n));
        ASSERT_EQ(ch.run(x, s.in), ref.process(driveStage(x, 1.0f), 2000.0, 0.1f, kRate, FilterResponse::LowPass));
    }
}

TEST(FilterStage, ParallelTwinsEqualFilterOneAlone)
{
    // With two identical low-passes in parallel, the mix (y + y) × 0.5 equals y exactly in float,
    // so the result must match filter 1 alone bit for bit.
    StageRig s(FilterType::SvfLowPass, 0.3f, 1500.0);
    s.patch.filter.filter2On = 1;
    s.patch.filter.route = FilterRouting::Parallel;
    Channel ch;
    Svf alone;
    for (int n = 0; n < 1000; ++n) {
        const float x = static_cast<float>(std::sin(0.07 * n) + 0.3 * std::sin(0.9 * n));
        ASSERT_EQ(ch.run(x, s.in), alone.process(x, 1500.0, 0.3f, kRate, FilterResponse::LowPass)) << n;
    }
}

TEST(FilterStage, RoutingOfFilterTwo)
{
    // Filter 1 an SVF low-pass at 1000 Hz, filter 2 an SVF high-pass at 3000 Hz.
    struct Case {
        int route;
        bool on;
    };
    // Serial feeds filter 1's output into filter 2; parallel averages filter 1 with filter 2 run
    // on the raw input; with filter 2 off the routing value is ignored.
    const Case cases[] = {
        {FilterRouting::Serial, true}, {FilterRouting::Parallel, true}, {FilterRouting::Serial, false}};
    for (const Case& c : cases) {
        StageRig s(FilterType::SvfLowPass, 0.2f, 1000.0);
        s.in.filter2 = filterChoice(FilterType::SvfHighPass);
        s.in.cutoff2Smoothed = 3000.0f;
        s.in.resonance2Smoothed = 0.4f;
        s.patch.filter.filter2On = c.on ? 1 : 0;
        s.patch.filter.route = c.route;
        Channel ch;
        // f1 and f2 are run by hand alongside the channel, so the expected value keeps the same
        // filter state sample by sample.
        Svf f1, f2;
        for (int n = 0; n < 800; ++n) {
            const float x = static_cast<float>(std::sin(0.11 * n) + 0.5 * std::sin(1.3 * n));
            const float y1 = f1.process(x, 1000.0, 0.2f, kRate, FilterResponse::LowPass);
            float expected = y1;
            if (c.on && c.route == FilterRouting::Serial)
                expected = f2.process(y1, 3000.0, 0.4f, kRate, FilterResponse::HighPass);
            if (c.on && c.route == FilterRouting::Parallel)
                expected = (y1 + f2.process(x, 3000.0, 0.4f, kRate, FilterResponse::HighPass)) * 0.5f;
            ASSERT_EQ(ch.run(x, s.in), expected) << "route " << c.route << " on " << c.on << " n " << n;
        }
    }
}

TEST(FilterStage, ParallelLowAndHighPassAtDc)
{
    // At resonance 0 the ladder low-pass passes DC at gain 1 and the high-pass blocks it, so the
    // parallel mean is 0.5.
    StageRig s(FilterType::LadderLowPass, 0.0f, 1200.0);
    s.in.filter2 = filterChoice(FilterType::LadderHighPass);
    s.patch.filter.filter2On = 1;
    s.patch.filter.route = FilterRouting::Parallel;
    EXPECT_NEAR(measureGain(s, 0.0), 0.5, 1e-3);  // (low-pass 1 + high-pass 0) / 2; no gain on filter 2
}

TEST(FilterStage, FilterTwoCutoffModulation)
{
    struct Case {
        float smoothed;
        int src;
        float sourceValue;
        float depth;
        double expected;
    };
    // Filter 2's cutoff is cutoff2Smoothed × 2^(source·depth·24 / 12). Env2 at 1 with depth 0.5 is
    // 12 semitones, so 1000 Hz becomes 2000 Hz. The result is clamped between 20 Hz and 0.45 ×
    // 48000 = 21600 Hz. An out-of-range source index or a NaN depth leaves the cutoff unmodulated.
    const Case cases[] = {
        {1000.0f, -1, 0.0f, 0.0f, 1000.0},
        {1000.0f, ModSource::Env2, 1.0f, 0.5f, 2000.0},     // 12 semitones up
        {1000.0f, ModSource::Macro3, 0.5f, -1.0f, 500.0},   // 12 semitones down
        {1000.0f, ModSource::Env1, 1.0f, 100.0f, 21600.0},  // clamped to 0.45 x rate
        {30.0f, ModSource::Env1, 1.0f, -10.0f, 20.0},       // clamped to 20 Hz
        {1000.0f, 16, 1.0f, 1.0f, 1000.0},                  // no such source
        {1000.0f, ModSource::Env1, 1.0f, kNaN, 1000.0},     // depth not a number: unmodulated
    };
    for (const Case& c : cases) {
        StageRig s(FilterType::SvfLowPass, 0.0f, 1000.0);
        s.in.cutoff2Smoothed = c.smoothed;
        // Writes the second cell (index 1) of filter 2's cutoff routing; the other cells keep the
        // patch defaults.
        s.patch.route[ModDest::Filter2Cutoff][1] = {c.src, c.depth};
        // Only in-range indices are written, so source 16 never writes past the 16-entry array.
        if (c.src >= 0 && c.src < 16)
            s.sources[c.src] = c.sourceValue;
        EXPECT_NEAR(filter2Cutoff(s.in), c.expected, 1e-9 * c.expected) << c.src << " " << c.depth;
    }
}

TEST(FilterStage, FilterTwoCutoffIgnoresThirdCellAndResonanceReadsAllThree)
{
    StageRig s(FilterType::SvfLowPass, 0.0f, 1000.0);
    s.sources[ModSource::Macro1] = 1.0f;
    // The third cell (index 2) is set, and filter2Cutoff is expected to ignore it.
    s.patch.route[ModDest::Filter2Cutoff][2] = {ModSource::Macro1, 1.0f};
    EXPECT_DOUBLE_EQ(filter2Cutoff(s.in), 1000.0);

    s.patch.filter.filter2On = 1;
    s.in.resonance2Smoothed = 0.1f;
    // The resonance does read cell 2: Macro1 at 1 with depth 1 adds 0.45, so filter 2 runs at
    // 0.55.
    s.patch.route[ModDest::Filter2Res][2] = {ModSource::Macro1, 1.0f};  // + 0.45
    s.in.cutoff2Smoothed = 1000.0f;
    Channel ch;
    Svf f1, f2;
    for (int n = 0; n < 100; ++n) {
        const float x = static_cast<float>(std::sin(0.3 * n));
        // Filter 1 runs unmodulated at resonance 0 and feeds filter 2 in series, the routing the
        // default patch gives here.
        const float y1 = f1.process(x, 1000.0, 0.0, kRate, FilterResponse::LowPass);
        ASSERT_EQ(ch.run(x, s.in), f2.process(y1, 1000.0, 0.1f + 0.45f, kRate, FilterResponse::LowPass));
    }
}

TEST(FilterStage, NonFiniteInputGivesZeroAndACleanRestart)
{
    struct Case {
        int type;
        int route;
        float drive;
        float bad;
    };
    // route −1 leaves filter 2 as the default patch sets it; the others switch it on in parallel.
    // Each run warms the channel for 200 samples before the bad sample.
    const Case cases[] = {
        {FilterType::SvfLowPass, -1, 0.0f, kNaN},
        {FilterType::SvfHighPass, -1, 0.0f, kInf},
        {FilterType::LadderLowPass, -1, 0.0f, kNaN},
        {FilterType::LadderBandPass, -1, 0.0f, -kInf},
        {FilterType::LadderHighPass, FilterRouting::Parallel, 0.0f, kNaN},
        {FilterType::SvfLowPass, FilterRouting::Parallel, 0.7f, kNaN},  // NaN passes the drive
    };
    for (const Case& c : cases) {
        StageRig s(c.type, 0.6f, 900.0);
        s.in.drive = c.drive;
        if (c.route >= 0) {
            s.patch.filter.filter2On = 1;
            s.patch.filter.route = c.route;
        }
        Channel ch;
        for (int n = 0; n < 200; ++n)
            ch.run(static_cast<float>(std::sin(0.2 * n)), s.in);
        // The bad sample yields exactly 0 rather than propagating NaN or inf.
        EXPECT_EQ(ch.run(c.bad, s.in), 0.0f) << "type " << c.type;

        // From here on the channel behaves as freshly reset filters do, coefficients included.
        Channel fresh;
        for (int n = 0; n < 300; ++n) {
            const float x = static_cast<float>(std::sin(0.05 * n));
            // A bit-for-bit match with a new channel shows the state and the cached coefficients
            // were cleared, so the next sample recomputes everything.
            ASSERT_EQ(ch.run(x, s.in), fresh.run(x, s.in)) << "type " << c.type << " sample " << n;
        }
    }
}

TEST(FilterStage, NonFiniteInputInSerialRestartsFilterOneOnly)
{
    // Filter 1 yields 0 for the bad sample; filter 2 is fed that 0 and rings on from its state.
    StageRig s(FilterType::SvfBandPass, 0.6f, 900.0);
    s.patch.filter.filter2On = 1;
    Channel ch;
    for (int n = 0; n < 200; ++n)
        ch.run(static_cast<float>(std::sin(0.2 * n)), s.in);
    // Copy filter 2 before the bad sample, so its expected output can be predicted from the state
    // it had.
    Svf f2 = ch.svf2;
    const float out = ch.run(kNaN, s.in);
    EXPECT_EQ(out, f2.process(0.0f, 900.0, 0.6f, kRate, FilterResponse::BandPass));
    // lastCutoff of −1 and zeroed stored values are filter 1's reset marks; filter 2 keeps its
    // state and rings on.
    EXPECT_EQ(ch.svf1.lastCutoff, -1.0);
    EXPECT_EQ(ch.svf1.stored1, 0.0f);
    EXPECT_EQ(ch.svf1.stored2, 0.0f);
}

TEST(FilterStage, InfiniteInputThroughTheDriveIsClampedNotReset)
{
    StageRig s(FilterType::LadderLowPass, 0.2f, 900.0);
    s.in.drive = 0.7f;
    // ref receives ±3.1 wherever ch receives ±inf; the extra ref.run keeps the two channels in
    // step.
    Channel ch, ref;
    for (int n = 0; n < 50; ++n) {
        // With drive on, inf is scaled and then clamped at 3.1 before it reaches the filters, so
        // nothing is reset.
        ASSERT_EQ(ch.run(kInf, s.in), ref.run(3.1f, s.in));  // the drive clamps the scaled input at 3.1
        ASSERT_TRUE(std::isfinite(ch.run(-kInf, s.in)));
        ref.run(-3.1f, s.in);
    }
}

TEST(FilterStage, AnOutputBeyondFloatRangeResetsTheChannel)
{
    // A resonant band-pass (Q about 21) fed a full-float-range sine at its cutoff: the double
    // output leaves float range, and the stage resets all four filters instead of passing inf.
    StageRig s(FilterType::SvfBandPass, 1.0f, 1200.0);
    s.patch.filter.filter2On = 1;
    s.patch.filter.route = FilterRouting::Parallel;
    Channel ch;
    int resets = 0;
    for (int n = 0; n < 4000; ++n) {
        const float y = ch.run(static_cast<float>(3e38 * std::sin(2.0 * kPi * 1200.0 * n / kRate)), s.in);
        ASSERT_TRUE(std::isfinite(y)) << n;
        // Counts the samples that end with all three checked filters showing the reset mark, i.e.
        // the stage reset the channel on that sample.
        if (ch.svf1.lastCutoff == -1.0 && ch.svf2.lastCutoff == -1.0 && ch.ladder1.lastCutoff == -1.0)
            ++resets;
    }
    EXPECT_GT(resets, 0);
}

TEST(Svf, FastLowPassFollowsTheDoublePrecisionOne)
{
    Svf plain, fast;
    double worst = 0.0;
    for (int n = 0; n < 20000; ++n) {
        // The cutoff climbs 20 Hz every 100 samples, from 300 to 4280 Hz, so the fast path has to
        // follow coefficient changes from update.
        const double cutoff = 300.0 + 20.0 * (n / 100);
        const float x = static_cast<float>(std::sin(0.031 * n) + 0.2 * std::sin(0.77 * n));
        const float a = plain.process(x, cutoff, 0.7, kRate, FilterResponse::LowPass);
        // The fast path does not take a cutoff; update has to set its coefficients before each
        // processLowPassFast call.
        fast.update(cutoff, 0.7, kRate);
        const float b = fast.processLowPassFast(x);
        worst = std::max(worst, std::fabs(static_cast<double>(a) - b));
    }
    EXPECT_LT(worst, 1e-4);
    fast.update(1000.0, 0.7, kRate);
    // A NaN input gives 0 and clears the state and lastCutoff, as process does.
    EXPECT_EQ(fast.processLowPassFast(kNaN), 0.0f);
    EXPECT_EQ(fast.stored1, 0.0f);
    EXPECT_EQ(fast.lastCutoff, -1.0);
}

// Bitwise equality of doubles, NaN included.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Compares the skip count, the four stage states and every cached coefficient bitwise, so a NaN in
// both filters counts as the same state and +0 differs from −0.
bool sameState(const Ladder& a, const Ladder& b)
{
    bool same = a.skipCount == b.skipCount;
    for (int i = 0; i < 4; ++i)
        same = same && sameBits(a.s[i], b.s[i]);
    // A list of pointers to members keeps the double fields in one loop; any new cached field has
    // to be added here to be compared.
    for (const auto field : {&Ladder::G, &Ladder::k, &Ladder::G2, &Ladder::G3, &Ladder::G4, &Ladder::oneMinusG,
                             &Ladder::lastCutoff, &Ladder::lastResonance, &Ladder::lastSampleRate})
        same = same && sameBits(a.*field, b.*field);
    return same;
}

bool sameState(const Svf& a, const Svf& b)
{
    // Float members are compared with ==, so here +0 and −0 compare equal; double members below go
    // through sameBits.
    bool same = a.skipCount == b.skipCount && a.stored1 == b.stored1 && a.stored2 == b.stored2 && a.a1f == b.a1f
                && a.a2f == b.a2f && a.a3f == b.a3f;
    for (const auto field : {&Svf::state1, &Svf::state2, &Svf::a1, &Svf::a2, &Svf::a3, &Svf::k, &Svf::lastCutoff,
                             &Svf::lastResonance, &Svf::lastSampleRate})
        same = same && sameBits(a.*field, b.*field);
    return same;
}

// The filter sections the pair and run checks go through: every filter type for filter 1 and 2,
// filter 2 off, both routings.
struct PairCase {
    const char* what;
    int type1, type2;
    bool filter2;
    // The raw routing value; the case descriptions call 0 "into" and 1 "beside".
    int route;
    float drive;
};

const PairCase kPairCases[] = {
    {"state-variable low-pass alone", FilterType::SvfLowPass, FilterType::SvfLowPass, false, 0, 0.0f},
    {"band-pass into high-pass, driven", FilterType::SvfBandPass, FilterType::SvfHighPass, true, 0, 0.4f},
    {"high-pass beside low-pass", FilterType::SvfHighPass, FilterType::SvfLowPass, true, 1, 0.0f},
    {"ladder into state-variable", FilterType::LadderLowPass, FilterType::SvfBandPass, true, 0, 0.2f},
    {"state-variable beside ladder", FilterType::SvfLowPass, FilterType::LadderHighPass, true, 1, 0.0f},
    {"ladder band-pass into ladder low-pass, driven", FilterType::LadderBandPass, FilterType::LadderLowPass, true, 0,
     0.7f},
    {"ladder high-pass beside ladder band-pass", FilterType::LadderHighPass, FilterType::LadderBandPass, true, 1, 0.0f},
};

// The case's filter 2, drive and routing on a rig of its filter 1, filter 2's cutoff following
// envelope 1.
void setUpPair(StageRig& rig, const PairCase& c)
{
    rig.in.filter2 = filterChoice(c.type2);
    rig.in.drive = c.drive;
    rig.patch.filter.filter2On = c.filter2 ? 1 : 0;
    rig.patch.filter.route = c.route;
    // Cell 0 routes envelope 1 at depth 0.5 to filter 2's cutoff, so filter 2's cutoff moves
    // whenever the test moves Env1.
    rig.patch.route[ModDest::Filter2Cutoff][0] = {ModSource::Env1, 0.5f};
}

// Both channels at once give each channel the bits of its own filterStage: every filter type for
// filter 1 and 2, both routings, a moving cutoff, and a channel that blows up while the other plays.
TEST(FilterStage, PairGivesEachChannelItsOwnBits)
{
    for (const PairCase& c : kPairCases) {
        SCOPED_TRACE(c.what);
        StageRig rig(c.type1, 0.6f, 900.0);
        setUpPair(rig, c);
        // Each path gets its own Exp2Memo, so the single-channel runs and the pair never share
        // one.
        Exp2Memo memoAlone, memoPair;
        Channel alone[2];
        Svf svf1[2], svf2[2];
        Ladder ladder1[2], ladder2[2];
        for (int n = 0; n < 3000; ++n) {
            // Filter 1's cutoff sweeps between 200 and 1600 Hz while envelope 1 swings between 0
            // and 1, so the coefficients keep changing.
            rig.in.cutoff1 = 900.0 + 700.0 * std::sin(0.003 * n);
            rig.sources[ModSource::Env1] = static_cast<float>(0.5 + 0.5 * std::cos(0.002 * n));
            float x[2] = {static_cast<float>(std::sin(0.05 * n)), static_cast<float>(0.7 * std::sin(0.031 * n + 1.0))};
            if (n == 1200)
                x[1] = kInf;  // the right channel resets; the left plays on
            if (n == 2100)
                x[0] = kNaN;
            // A per-sample copy: both paths see the same inputs, differing only in their memo.
            FilterInputs in = rig.in;
            in.cutoff2Exp2 = &memoAlone;
            const float expected[2] = {alone[0].run(x[0], in), alone[1].run(x[1], in)};
            in.cutoff2Exp2 = &memoPair;
            float out[2];
            filterStagePair(svf1, ladder1, svf2, ladder2, x, in, out);
            // memcmp compares the float bits, so NaN outputs and signed zeros have to match as
            // well.
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ(std::memcmp(&expected[ch], &out[ch], sizeof out[ch]), 0)
                    << "sample " << n << ", channel " << ch << ": " << expected[ch] << " vs " << out[ch];
        }
        // After the run, each pair filter has to hold the same state, skip counts included, as its
        // single-channel twin.
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_TRUE(sameState(alone[ch].svf1, svf1[ch])) << ch;
            EXPECT_TRUE(sameState(alone[ch].svf2, svf2[ch])) << ch;
            EXPECT_TRUE(sameState(alone[ch].ladder1, ladder1[ch])) << ch;
            EXPECT_TRUE(sameState(alone[ch].ladder2, ladder2[ch])) << ch;
        }
    }
}

// filterRunPair over runs of every length from 1 to 32 gives filterStagePair's bits sample after
// sample, states included: each filter kind for filter 1 and 2, filter 2 off, both routings, cutoff
// and resonance moving, a channel that blows up while the other plays (the channels' skip rules
// then part), and a channel whose output leaves float range.
TEST(FilterPair, RunsGiveTheBitsOfSampleBySample)
{
    struct Case {
        PairCase pair;
        // loud also fixes cutoff 1200 Hz and resonance 1 on both channels, as in the float-range
        // test above.
        bool loud = false;  // the left channel a full-range sine at a resonant band-pass
    };
    std::vector<Case> cases;
    for (const PairCase& c : kPairCases)
        cases.push_back({c});
    cases.push_back(
        {{"state-variable high-pass alone, driven", FilterType::SvfHighPass, FilterType::SvfLowPass, false, 0, 0.5f}});
    cases.push_back({{"ladder alone", FilterType::LadderLowPass, FilterType::SvfLowPass, false, 0, 0.3f}});
    cases.push_back({{"band-pass beside band-pass beyond float range", FilterType::SvfBandPass, FilterType::SvfBandPass,
                      true, 1, 0.0f},
                     true});
    cases.push_back(
        {{"band-pass alone beyond float range", FilterType::SvfBandPass, FilterType::SvfBandPass, false, 0, 0.0f},
         true});
    constexpr int kSamples = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pair.what);
        StageRig rig(c.pair.type1, 0.6f, 900.0);
        setUpPair(rig, c.pair);
        rig.patch.route[ModDest::Filter2Res][0] = {ModSource::Env1, 0.3f};
        Exp2Memo memoPair, memoRun;
        Svf svf1[2], svf2[2], runSvf1[2], runSvf2[2];
        Ladder ladder1[2], ladder2[2], runLadder1[2], runLadder2[2];
        FilterRun run;
        run.sampleRate = kRate;
        run.filter1 = rig.in.filter1;
        run.filter2 = rig.in.filter2;
        run.filter2On = c.pair.filter2;
        run.route = c.pair.route;
        int resets = 0;
        // Block lengths run 1, 2, …, 32, then start again at 1. One cycle covers 528 samples, five
        // cycles cover 2640, then 1 to 26 cover 351 more, and the last block of 27 is cut to 9.
        for (int n = 0, length = 1; n < kSamples; n += length, length = length % 32 + 1) {
            const int count = std::min(length, kSamples - n);
            float left[32], right[32], expected[32][2], drive[32], resonance1[32], resonance2[32];
            double cutoff1[32], cutoff2[32];
            for (int k = 0; k < count; ++k) {
                const int i = n + k;
                FilterInputs in = rig.in;
                // For the loud cases the cutoff and resonance stay fixed, so the band-pass keeps
                // ringing at the input's frequency.
                in.cutoff1 = c.loud ? 1200.0 : 900.0 + 700.0 * std::sin(0.003 * i);
                in.resonance1 = c.loud ? 1.0f : static_cast<float>(0.5 + 0.45 * std::sin(0.0017 * i));
                // Filter 2's smoothed resonance follows filter 1's, and cell 0 of its routing adds
                // envelope 1 at depth 0.3.
                in.resonance2Smoothed = in.resonance1;
                rig.sources[ModSource::Env1] = static_cast<float>(0.5 + 0.5 * std::cos(0.002 * i));
                float x[2] = {static_cast<float>(std::sin(0.05 * i)),
                              static_cast<float>(0.7 * std::sin(0.031 * i + 1.0))};
                if (c.loud)
                    x[0] = static_cast<float>(3e38 * std::sin(2.0 * kPi * 1200.0 * i / kRate));
                if (i == 1200)
                    x[1] = kInf;
                if (i == 2100)
                    x[0] = kNaN;
                in.cutoff2Exp2 = &memoPair;
                // The sample-by-sample reference writes both channels into expected[k] and
                // advances svf1, ladder1, svf2 and ladder2.
                filterStagePair(svf1, ladder1, svf2, ladder2, x, in, expected[k]);
                // Counts samples after which the left channel's filter 1 shows the reset mark; the
                // NaN at sample 2100 ensures at least one.
                if (svf1[0].lastCutoff == -1.0 && ladder1[0].lastCutoff == -1.0)
                    ++resets;
                in.cutoff2Exp2 = &memoRun;
                left[k] = x[0];
                right[k] = x[1];
                drive[k] = in.drive;
                cutoff1[k] = in.cutoff1;
                resonance1[k] = in.resonance1;
                // FilterRun gets no patch, so filter 2's modulated cutoff and resonance are worked
                // out here for each sample and handed over as arrays.
                if (c.pair.filter2) {
                    cutoff2[k] = filter2Cutoff(in);
                    resonance2[k] = filter2ResModulated(rig.patch, in.resonance2Smoothed, rig.sources);
                }
            }
            // run points at this block's arrays; filterRunPair overwrites left and right in place
            // with the outputs.
            run.drive = drive;
            run.cutoff1 = cutoff1;
            run.resonance1 = resonance1;
            run.cutoff2 = cutoff2;
            run.resonance2 = resonance2;
            filterRunPair(runSvf1, runLadder1, runSvf2, runLadder2, left, right, count, run);
            for (int k = 0; k < count; ++k) {
                ASSERT_EQ(std::memcmp(&expected[k][0], &left[k], sizeof left[k]), 0) << "sample " << n + k << ", left";
                ASSERT_EQ(std::memcmp(&expected[k][1], &right[k], sizeof right[k]), 0)
                    << "sample " << n + k << ", right";
            }
            // States are checked at each block boundary, so a difference cannot hide behind a
            // later reset.
            for (int ch = 0; ch < 2; ++ch) {
                ASSERT_TRUE(sameState(svf1[ch], runSvf1[ch])) << "after sample " << n + count << ", channel " << ch;
                ASSERT_TRUE(sameState(svf2[ch], runSvf2[ch])) << "after sample " << n + count << ", channel " << ch;
                ASSERT_TRUE(sameState(ladder1[ch], runLadder1[ch])) << "after sample " << n + count << ", " << ch;
                ASSERT_TRUE(sameState(ladder2[ch], runLadder2[ch])) << "after sample " << n + count << ", " << ch;
            }
        }
        EXPECT_GT(resets, 0);
    }
}

// These overloads let the template reach the pair function that matches its filter type.
void processPair(Ladder (&f)[2], const float (&x)[2], double cutoff, double res, FilterResponse r, float (&y)[2])
{
    processLadderPair(f[0], f[1], x[0], x[1], cutoff, res, kRate, r, y[0], y[1]);
}

void processPair(Svf (&f)[2], const float (&x)[2], double cutoff, double res, FilterResponse r, float (&y)[2])
{
    processSvfPair(f[0], f[1], x[0], x[1], cutoff, res, kRate, r, y[0], y[1]);
}

// A pair of channels run together gives each channel the output bits and the state of its own
// process calls: every response, a cutoff and resonance that move in bursts (so the skip rule
// skips, computes and stands still), a non-finite input or argument on one side, and channels
// whose coefficient states differ.
template <class Filter>
void checkPairAgainstSingles()
{
    constexpr auto Low = FilterResponse::LowPass;
    constexpr auto Band = FilterResponse::BandPass;
    constexpr auto High = FilterResponse::HighPass;
    struct Case {
        const char* what;
        FilterResponse response;
        int badChannel;     // -1: none
        float badInput;     // fed to badChannel at sample 700, unless 0
        int primeRight;     // calls the right channel alone makes first, at another cutoff
        int resetLeftAt;    // the left channel is reset at this sample (-1: never)
        bool nanArguments;  // cutoff and resonance not numbers for samples 900..909
    };
    const Case cases[] = {
        {"low-pass, swept", Low, -1, 0.0f, 0, -1, false},
        {"band-pass, swept", Band, -1, 0.0f, 0, -1, false},
        {"high-pass, swept", High, -1, 0.0f, 0, -1, false},
        {"infinity on the right only", Low, 1, kInf, 0, -1, false},
        {"NaN on the left only", Band, 0, kNaN, 0, -1, false},
        {"right primed: skip counts differ from the start", High, -1, 0.0f, 5, -1, false},
        {"left reset mid-sweep", Low, -1, 0.0f, 0, 1000, false},
        {"right primed, then NaN on the left", Band, 0, kNaN, 11, -1, false},
        {"cutoff and resonance not numbers", High, -1, 0.0f, 3, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Filter alone[2], pair[2];
        // The right channel is primed at other cutoffs on both copies, so its skip count and
        // cached coefficients differ from the left's before the paired run.
        for (int n = 0; n < c.primeRight; ++n) {
            const float x = 0.3f * static_cast<float>(n);
            alone[1].process(x, 300.0 + 40.0 * n, 0.2, kRate, c.response);
            pair[1].process(x, 300.0 + 40.0 * n, 0.2, kRate, c.response);
        }
        for (int n = 0; n < 2000; ++n) {
            // Moving for 120 of every 200 samples, standing still for the rest.
            const int t = n % 200 < 120 ? n : n - n % 200 + 119;
            double cutoff = 900.0 + 800.0 * std::sin(0.004 * t);
            // Resonance ranges from −0.05 to 1.15, so values outside 0..1 are exercised too.
            double res = 0.55 + 0.6 * std::sin(0.0017 * t);  // beyond 0..1 at the ends
            if (c.nanArguments && n >= 900 && n < 910)
                cutoff = res = std::numeric_limits<double>::quiet_NaN();
            float x[2] = {static_cast<float>(std::sin(0.05 * n) + 0.4 * std::sin(1.7 * n)),
                          static_cast<float>(0.8 * std::sin(0.031 * n + 1.0))};
            if (c.badChannel >= 0 && n == 700)
                x[c.badChannel] = c.badInput;
            // Both copies of the left channel are reset on the same sample, keeping them in step.
            if (n == c.resetLeftAt) {
                alone[0].reset();
                pair[0].reset();
            }
            const float expected[2] = {alone[0].process(x[0], cutoff, res, kRate, c.response),
                                       alone[1].process(x[1], cutoff, res, kRate, c.response)};
            float out[2];
            processPair(pair, x, cutoff, res, c.response, out);
            for (int ch = 0; ch < 2; ++ch) {
                ASSERT_EQ(std::memcmp(&expected[ch], &out[ch], sizeof out[ch]), 0)
                    << "sample " << n << ", channel " << ch << ": " << expected[ch] << " vs " << out[ch];
                // Checked every sample, so the first divergent field shows up at the sample where
                // it appears.
                ASSERT_TRUE(sameState(alone[ch], pair[ch])) << "sample " << n << ", channel " << ch;
            }
        }
    }
}

// Each test runs the same nine cases; only the filter type differs.
TEST(FilterPair, LadderGivesEachChannelItsOwnBits) { checkPairAgainstSingles<Ladder>(); }
TEST(FilterPair, SvfGivesEachChannelItsOwnBits) { checkPairAgainstSingles<Svf>(); }

}  // namespace
}  // namespace vantik
