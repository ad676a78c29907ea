// Unison noise and FM copies run ahead side by side must give the bits of the general road's
// copy-by-copy ticks: every sample's contribution, the peak and the oscillator's state.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/kernels/WideKernels.h"
#include "engine/oscillators/FmOscillator.h"
#include "engine/oscillators/FmUnison.h"
#include "engine/oscillators/StackedOscillator.h"
#include "engine/oscillators/VoiceOscillators.h"
#include "engine/oscillators/VoiceRenderSetup.h"
#include "tests/engine/kernels/WideKernelSwitch.h"

namespace vantik {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Compares object representations, so −0 and +0 differ and NaNs with equal bits match, which
// EXPECT_EQ would not allow.
template <class T>
bool sameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

using test::WideKernelSwitch;

// Every field of the state the FM and noise ticks move.
void expectSameState(const OscState& a, const OscState& b)
{
    EXPECT_TRUE(sameBits(a.phase, b.phase)) << a.phase << " vs " << b.phase;
    EXPECT_TRUE(sameBits(a.fmPhase, b.fmPhase)) << a.fmPhase << " vs " << b.fmPhase;
    EXPECT_TRUE(sameBits(a.syncPhase, b.syncPhase));
    // All kUnisonCopies phases are compared, including those of copies beyond the count a run
    // used.
    for (int j = 0; j < kUnisonCopies; ++j)
        EXPECT_TRUE(sameBits(a.unisonPhase[j], b.unisonPhase[j])) << "copy " << j;
    EXPECT_TRUE(sameBits(a.gritFeedback, b.gritFeedback));
    EXPECT_TRUE(sameBits(a.brown, b.brown));
    for (int i = 0; i < kPinkPoles; ++i)
        EXPECT_TRUE(sameBits(a.pink[i], b.pink[i])) << "pole " << i;
    EXPECT_EQ(a.randomState, b.randomState);
}

// check(c, copies, settings, start) for every case with 1..8 copies on both kernel roads: the case's
// FM settings, and a start state whose copy j > 0 starts 0.11 j after copy 0.
template <class Case, std::size_t N, class Check>
void forEachFmStart(const Case (&cases)[N], Check check)
{
    const WideKernelSwitch restore;
    for (const bool wide : {false, true})
        for (const Case& c : cases)
            for (int copies = 1; copies <= kUnisonCopies; ++copies) {
                SCOPED_TRACE(testing::Message() << c.what << ", " << copies << " copies" << (wide ? ", wide" : ""));
                // Switching the wide kernels per iteration runs every case on both kernel roads
                // with the same inputs.
                setWideKernelsEnabled(wide);
                OscSettings s;
                s.type = OscType::Fm;
                s.ratio = c.ratio;
                s.index = c.index;
                s.grit = c.grit;
                // Copy 0 uses start.phase and start.fmPhase. Copy j from 1 on starts at phase +
                // 0.11 j; for the plain case that is 0.21, 0.32 and so on.
                OscState start;
                start.phase = c.phase;
                start.fmPhase = c.fmPhase;
                for (int j = 1; j < copies; ++j)
                    start.unisonPhase[j] = c.phase + 0.11 * j;
                check(c, copies, s, start);
            }
}

// fmUnisonRunEach ticks one copy at a time and is the reference, while fmUnisonRun steps the
// copies side by side. The cases push phases, steps and the index outside plain ranges, and the
// lanes must still give the reference's bits there.
TEST(FmUnison, LanesGiveEachCopyTheBitsOfTheCopyByCopyTicks)
{
    struct Case {
        const char* what;
        float ratio, index;
        int grit;
        double phase, fmPhase, f;  // copy j > 0 runs from phase + 0.11 j and at f x (1 + 0.01 j)
    };
    const Case cases[] = {
        {"plain", 2.0f, 1.1f, 0, 0.1, 0.2, 0.004},
        {"index 0", 1.0f, 0.0f, 0, 0.0, 0.0, 0.01},
        {"deep, bent below zero", 3.5f, 12.0f, 0, 0.9, 0.95, 0.02},
        {"modulator steps past a cycle", 32.0f, 6.0f, 0, 0.999, 0.999, 0.3},
        {"only the copies' modulator steps past half a cycle", 1.0f, 2.0f, 0, 0.4, 0.3, 0.498},
        {"negative zero phases", 1.0f, 2.0f, 0, -0.0, -0.0, 0.001},
        {"phases at 1, no step", 1.0f, 2.0f, 0, 1.0, 1.0, 0.0},
        {"negative zero step", 1.0f, 2.0f, 0, 0.2, 0.3, -0.0},
        {"carrier phase below zero", 1.0f, 2.0f, 0, -0.25, 0.5, 0.01},
        {"carrier phase past a cycle", 1.0f, 2.0f, 0, 2.5, 0.5, 0.01},
        {"modulator phase out of range", 0.5f, 3.0f, 0, 0.5, 7.25, 0.05},
        {"phase not a number", 2.0f, 1.0f, 0, kNan, 0.3, 0.01},
        {"modulator phase not a number", 2.0f, 1.0f, 0, 0.3, kNan, 0.01},
        {"steps near the limit", 0.125f, 5.0f, 0, 0.6, 0.1, 0.47},
        {"step past the lanes' range", 1.0f, 2.0f, 0, 0.3, 0.4, 0.6},
        {"grit", 2.0f, 4.0f, 1, 0.3, 0.6, 0.01},
        {"index past the lanes' range", 2.0f, 3e12f, 0, 0.1, 0.2, 0.003},
        {"bent a hair below zero reads the table's end", 1.0f, 1e-15f, 0, 0.0, 0.75, 0.0},
    };
    forEachFmStart(cases, [](const Case& c, int copies, const OscSettings& s, const OscState& start) {
        // Two copies of the start state: one goes through the copy-by-copy reference, the other
        // through the lanes.
        OscState each = start;
        OscState lanes = start;
        double f[kUnisonCopies];
        for (int j = 0; j < copies; ++j)  // copy 0 keeps the value as it is, a negative zero included
            f[j] = j == 0 ? c.f : c.f * (1.0 + 0.01 * j);
        // 45 samples hold the longest run. Each copy's row is reached through the pointer arrays
        // the run functions take.
        float expected[kUnisonCopies][45], got[kUnisonCopies][45];
        float* expectedOut[kUnisonCopies];
        float* gotOut[kUnisonCopies];
        for (int j = 0; j < kUnisonCopies; ++j) {
            expectedOut[j] = expected[j];
            gotOut[j] = got[j];
        }
        for (int n : {32, 7, 1, 45}) {  // runs in a row, the last longer than one stretch of the lanes
            // Both states carry on from run to run, so any drift in phase bookkeeping between the
            // two forms also shows in later runs and in the state check.
            fmUnisonRunEach(s, each, f, copies, n, expectedOut);
            fmUnisonRun(s, lanes, f, copies, n, gotOut);
            for (int j = 0; j < copies; ++j)
                for (int k = 0; k < n; ++k)
                    ASSERT_TRUE(sameBits(expected[j][k], got[j][k]))
                        << "copy " << j << " sample " << k << ": " << expected[j][k] << " vs " << got[j][k];
            expectSameState(each, lanes);
        }
    });
}

// A moving run changes the FM index and every copy's step at each sample. The reference replays it
// one sample at a time through fmUnisonRunEach, using that sample's index and steps.
TEST(FmUnison, MovingRunGivesEachSampleTheBitsOfTheCopyByCopyTicks)
{
    struct Case {
        const char* what;
        float ratio;
        int grit;
        double phase, fmPhase;
        float index, indexSwing;  // sample q of a run at index + indexSwing x sin(q)
        double f, fSwing;         // copy j at (f + fSwing x cos(q)) x (1 + 0.01 j), within 0..0.47
        double special = 1.0;     // a step of sample 5 of copy 0 in place of its own, where not 1
    };
    const Case cases[] = {
        {"plain", 2.0f, 0, 0.1, 0.2, 2.2f, 0.3f, 0.004, 0.001},
        {"index through 0 and 12", 3.5f, 0, 0.9, 0.95, 6.0f, 7.5f, 0.02, 0.01},
        {"modulator steps past a cycle", 32.0f, 0, 0.999, 0.999, 3.0f, 1.0f, 0.3, 0.17},
        {"copies' modulator steps from below half a cycle to past one", 4.0f, 0, 0.4, 0.3, 2.0f, 0.5f, 0.2, 0.1},
        {"steps from 0 to the limit", 0.125f, 0, 0.6, 0.1, 5.0f, 0.0f, 0.2, 0.3},
        {"phases at 1", 1.0f, 0, 1.0, 1.0, 2.0f, 0.5f, 0.01, 0.0},
        {"negative zero phases", 1.0f, 0, -0.0, -0.0, 2.0f, 0.5f, 0.001, 0.0},
        {"a negative zero step", 1.0f, 0, 0.2, 0.3, 2.0f, 0.5f, 0.01, 0.002, -0.0},
        {"a step past the lanes' range", 1.0f, 0, 0.3, 0.4, 2.0f, 0.5f, 0.01, 0.002, 0.6},
        {"an index not a number", 2.0f, 0, 0.3, 0.4, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.01, 0.0},
        {"an index past the lanes' range", 2.0f, 0, 0.1, 0.2, 3e12f, 1.0f, 0.003, 0.001},
        {"carrier phase past a cycle", 1.0f, 0, 2.5, 0.5, 2.0f, 0.5f, 0.01, 0.002},
        {"modulator phase not a number", 2.0f, 0, 0.3, kNan, 1.0f, 0.5f, 0.01, 0.002},
        {"grit", 2.0f, 1, 0.3, 0.6, 4.0f, 2.0f, 0.01, 0.005},
    };
    forEachFmStart(cases, [](const Case& c, int copies, const OscSettings& s, const OscState& start) {
        OscState each = start;
        OscState moving = start;
        // first counts samples across runs, so the sine and cosine swings continue rather than
        // restart. The empty run in the list must change neither the output nor the state.
        int first = 0;
        for (int count : {32, 7, 1, 0, 29}) {  // runs in a row
            FmMovingRun run;
            run.copies = copies;
            run.count = count;
            for (int q = 0; q < count; ++q) {
                const int t = first + q;
                run.index[q] = c.index + c.indexSwing * static_cast<float>(std::sin(t));
                for (int j = 0; j < copies; ++j)
                    run.step[j][q] = std::clamp((c.f + c.fSwing * std::cos(t)) * (1.0 + 0.01 * j), 0.0, 0.47);
            }
            if (count > 5 && c.special != 1.0)
                run.step[0][5] = c.special;
            alignas(16) float got[kUnisonCopies][kFmMovingSamples];
            fmMovingRun(s, moving, run, got);
            for (int q = 0; q < count; ++q) {
                OscSettings atSample = s;
                atSample.index = run.index[q];
                double f[kUnisonCopies];
                float expected[kUnisonCopies];
                float* out[kUnisonCopies];
                for (int j = 0; j < copies; ++j) {
                    f[j] = run.step[j][q];
                    out[j] = &expected[j];
                }
                // One single-sample reference tick per q. Its state advances alongside the moving
                // run's and is compared after the whole run.
                fmUnisonRunEach(atSample, each, f, copies, 1, out);
                for (int j = 0; j < copies; ++j)
                    ASSERT_TRUE(sameBits(expected[j], got[j][q]))
                        << "copy " << j << " sample " << first + q << ": " << expected[j] << " vs " << got[j][q];
            }
            expectSameState(each, moving);
            first += count;
        }
    });
}

// The general road for a patch with one oscillator, sample by sample, against the span.
TEST(StackedOscillator, SpanGivesTheBitsOfTheGeneralRoad)
{
    struct Case {
        const char* what;
        int type, shape;
        float unisonVoices, blend, detune, spread, pan, level;
        float ratio = 2.0f, index = 1.5f;
        int grit = 0;
        double phase = 0.25;  // copy j from 1 on starts 0.07 j later
        double base = 440.0;  // Hz at 96 kHz
    };
    const Case cases[] = {
        {"FM, 2 copies", OscType::Fm, 0, 2.0f, 1.0f, 12.0f, 0.4f, 0.0f, 0.8f},
        {"FM, 3 copies, half blend", OscType::Fm, 0, 3.0f, 0.5f, 20.0f, 1.0f, 0.3f, 0.6f},
        {"FM, 4 copies", OscType::Fm, 0, 4.0f, 1.0f, 8.0f, 0.4f, -0.5f, 0.8f, 3.0f, 4.0f},
        {"FM, 5 copies, level above 1", OscType::Fm, 0, 5.0f, 0.7f, 25.0f, 0.6f, 0.0f, 1.3f},
        {"FM, 6 copies", OscType::Fm, 0, 6.0f, 1.0f, 40.0f, 0.8f, 0.9f, 0.5f, 0.125f, 12.0f},
        {"FM, 7 copies, wide detune", OscType::Fm, 0, 7.0f, 1.0f, 100.0f, 1.0f, 0.0f, 0.8f, 32.0f, 6.0f},
        {"FM, 8 copies", OscType::Fm, 0, 8.0f, 1.0f, 30.0f, 0.5f, 0.2f, 0.7f},
        {"FM, 8 copies, index 0", OscType::Fm, 0, 8.0f, 1.0f, 30.0f, 0.5f, 0.2f, 0.7f, 1.0f, 0.0f},
        {"FM, 8 copies, grit", OscType::Fm, 0, 8.0f, 1.0f, 30.0f, 0.5f, 0.2f, 0.7f, 2.0f, 3.0f, 1},
        {"FM, 8 copies at the increment limit", OscType::Fm, 0, 8.0f, 1.0f, 30.0f, 0.5f, 0.0f, 0.7f, 2.0f, 1.0f, 0, 0.5,
         60000.0},
        {"FM, 4 copies, negative zero phases", OscType::Fm, 0, 4.0f, 1.0f, 8.0f, 0.4f, 0.0f, 0.8f, 2.0f, 1.5f, 0, -0.0},
        {"FM, 4 copies, phases not a number", OscType::Fm, 0, 4.0f, 1.0f, 8.0f, 0.4f, 0.0f, 0.8f, 2.0f, 1.5f, 0, kNan},
        {"FM, 3 copies, frequency not a number", OscType::Fm, 0, 3.0f, 1.0f, 8.0f, 0.4f, 0.0f, 0.8f, 2.0f, 1.5f, 0,
         0.25, kNan},
        {"FM, 3 copies, negative frequency", OscType::Fm, 0, 3.0f, 1.0f, 8.0f, 0.4f, 0.0f, 0.8f, 2.0f, 1.5f, 0, 0.25,
         -300.0},
        {"white noise, 2 copies", OscType::Noise, NoiseColour::White, 2.0f, 1.0f, 10.0f, 1.0f, 0.0f, 0.8f},
        {"pink noise, 5 copies", OscType::Noise, NoiseColour::Pink, 5.0f, 0.6f, 10.0f, 0.3f, -0.2f, 0.9f},
        {"brown noise, 8 copies", OscType::Noise, NoiseColour::Brown, 8.0f, 1.0f, 10.0f, 0.7f, 0.4f, 1.0f},
        {"white noise, 7 copies, no spread", OscType::Noise, NoiseColour::White, 7.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f},
    };
    const WideKernelSwitch restore;
    for (const bool wide : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (wide ? ", wide" : ""));
            setWideKernelsEnabled(wide);
            Patch p;
            p.osc[0].enabled = 1;
            p.osc[0].type = c.type;
            p.osc[0].shape = c.shape;
            p.osc[0].position = 0.4f;
            p.osc[0].pan = c.pan;
            p.osc[0].level = c.level;
            p.osc[0].ratio = c.ratio;
            p.osc[0].index = c.index;
            p.osc[0].grit = c.grit;
            p.unison = {c.unisonVoices, c.detune, c.spread, c.blend};
            const float pitch[kOscCount] = {};
            // Pitch offsets are all zero. The setup must send oscillator 0 to the stacked road
            // with one copy per unison voice, so that the span below goes through the stacked
            // path.
            const VoiceRenderSetup setup = makeVoiceRenderSetup(p, pitch, 0, 96000.0, 48000.0);
            ASSERT_EQ(setup.road[0], OscRoad::Stacked);
            ASSERT_EQ(setup.copies, static_cast<int>(c.unisonVoices));

            OscState general, span;
            general.phase = span.phase = c.phase;
            general.fmPhase = span.fmPhase = c.phase;
            for (int j = 1; j < kUnisonCopies; ++j)
                general.unisonPhase[j] = span.unisonPhase[j] = c.phase + 0.07 * j;
            // Both states start from one random seed, so noise copies draw the same sequence on
            // both roads.
            general.randomState = span.randomState = 0x9e3779b97f4a7c15ull;
            const float sources[kModSourceCount] = {};
            // 0.0f + x gives +0 for x = −0, so the detune handed to both roads never carries a
            // negative sign on zero.
            const float detune = 0.0f + c.detune;
            for (int n : {32, 5, 1, 27, 13, 32}) {  // eights, fours and single samples
                float expectedL[kStackedSpan], expectedR[kStackedSpan], expectedPeak = 0.0f;
                for (int k = 0; k < n; ++k) {
                    float l = 0.0f, r = 0.0f;
                    // The general road renders one sample per call, and each call must succeed for
                    // the comparison to stand.
                    ASSERT_TRUE(renderGeneralOscillator(p, 0, general, c.level, sources, setup, c.base, detune, l, r));
                    expectedL[k] = 0.0f + l;  // a chunk's buffers start at +0
                    expectedR[k] = 0.0f + r;
                    // The expected peak is the largest absolute left or right sample over the run,
                    // taken from the values before the +0 adjustment.
                    expectedPeak = std::max(expectedPeak, std::max(std::fabs(l), std::fabs(r)));
                }
                float left[kStackedSpan] = {}, right[kStackedSpan] = {}, peak = 0.0f;
                double factor[kUnisonCopies];
                // Per-copy detune factors are computed from the same detune the general road takes
                // and passed to the span, which takes no detune of its own.
                stackedDetuneFactors(p, setup, detune, factor);
                // Renders n samples onto the +0 buffers and raises peak. The state must then match
                // the general road's after the same n samples.
                tickStackedOscillator(p, 0, span, c.level, setup, c.base, factor, n, left, right, peak);
                for (int k = 0; k < n; ++k) {
                    ASSERT_TRUE(sameBits(expectedL[k], left[k])) << k << ": " << expectedL[k] << " vs " << left[k];
                    ASSERT_TRUE(sameBits(expectedR[k], right[k])) << k << ": " << expectedR[k] << " vs " << right[k];
                }
                EXPECT_TRUE(sameBits(expectedPeak, peak)) << expectedPeak << " vs " << peak;
                expectSameState(general, span);
            }
        }
}

// Two to four voices' runs of one FM oscillator side by side: each voice must get the bits of its
// own run, also where some of them need the wide wrap or cannot take the lanes at all.
TEST(StackedOscillator, VoicesSideBySideGiveEachTheBitsOfTheirOwnRuns)
{
    struct Case {
        const char* what;
        float unisonVoices;
        std::vector<double> base;  // Hz at 96 kHz, one a voice
        float ratio = 2.0f;
        int grit = 0;
        double phaseB = 0.6;  // voice 1's carrier phase
    };
    const Case cases[] = {
        {"2 copies each", 2.0f, {220.0, 330.0}},
        {"2 copies, one modulator above half a cycle", 2.0f, {220.0, 30000.0}, 2.0f},
        {"2 copies, both modulators wide", 2.0f, {26000.0, 30000.0}, 2.0f},
        {"3 copies: one voice after the other", 3.0f, {220.0, 330.0}},
        {"2 copies, grit: copy by copy", 2.0f, {220.0, 330.0}, 2.0f, 1},
        {"2 copies, a phase out of range", 2.0f, {220.0, 330.0}, 2.0f, 0, 1.5},
        {"four voices, 2 copies", 2.0f, {220.0, 330.0, 415.0, 97.0}},
        {"four voices, all modulators wide", 2.0f, {26000.0, 30000.0, 24500.0, 29000.0}},
        {"four voices, one modulator wide: in pairs", 2.0f, {220.0, 330.0, 30000.0, 97.0}},
        {"four voices, a phase out of range", 2.0f, {220.0, 330.0, 415.0, 97.0}, 2.0f, 0, 1.5},
        {"three voices: a pair and one", 2.0f, {220.0, 330.0, 415.0}},
        {"four voices, 5 copies: one after the other", 5.0f, {220.0, 330.0, 415.0, 97.0}},
    };
    const WideKernelSwitch restore;
    for (const bool wide : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (wide ? ", wide" : ""));
            setWideKernelsEnabled(wide);
            Patch p;
            p.osc[0].enabled = 1;
            p.osc[0].type = OscType::Fm;
            p.osc[0].pan = 0.2f;
            p.osc[0].ratio = c.ratio;
            p.osc[0].index = 2.5f;
            p.osc[0].grit = c.grit;
            p.unison = {c.unisonVoices, 15.0f, 0.5f, 1.0f};
            const float pitch[kOscCount] = {};
            const VoiceRenderSetup setup = makeVoiceRenderSetup(p, pitch, 0, 96000.0, 48000.0);
            ASSERT_EQ(setup.road[0], OscRoad::Stacked);
            double factor[kUnisonCopies];
            stackedDetuneFactors(p, setup, 15.0f, factor);

            const int voices = static_cast<int>(c.base.size());
            // Each voice's state is duplicated: alone for separate renders, together for the joint
            // render.
            OscState alone[kFmUnisonVoices], together[kFmUnisonVoices];
            for (int h = 0; h < voices; ++h) {
                // Voice 1 takes phaseB, which two cases set to 1.5, outside [0, 1). The other
                // voices start at 0.3 + 0.17 h.
                const double phase = h == 1 ? c.phaseB : 0.3 + 0.17 * h;
                alone[h].phase = together[h].phase = phase;
                alone[h].fmPhase = together[h].fmPhase = 0.1 + 0.2 * h;
                for (int j = 1; j < kUnisonCopies; ++j)
                    alone[h].unisonPhase[j] = together[h].unisonPhase[j] = 0.05 * j + 0.3 * h;
            }
            // States carry across runs of 32, 7 and 32 samples, so each run starts where the
            // previous one ended on both sides.
            for (int n : {32, 7, 32}) {
                float aloneL[kFmUnisonVoices][kStackedSpan] = {}, aloneR[kFmUnisonVoices][kStackedSpan] = {};
                float alonePeak[kFmUnisonVoices] = {};
                // Each voice rendered alone through tickStackedOscillator is the reference for the
                // joint render.
                for (int h = 0; h < voices; ++h)
                    tickStackedOscillator(p, 0, alone[h], 0.8f, setup, c.base[h], factor, n, aloneL[h], aloneR[h],
                                          alonePeak[h]);
                float runL[kFmUnisonVoices][kStackedSpan] = {}, runR[kFmUnisonVoices][kStackedSpan] = {};
                float runPeak[kFmUnisonVoices] = {};
                StackedVoiceRun runs[kFmUnisonVoices];
                for (int h = 0; h < voices; ++h)
                    runs[h] = {&together[h], c.base[h], runL[h], runR[h], &runPeak[h]};
                tickStackedFmVoices(p, 0, 0.8f, setup, factor, n, runs, voices);
                for (int h = 0; h < voices; ++h) {
                    SCOPED_TRACE(testing::Message() << "voice " << h << ", run of " << n);
                    // The buffers are compared whole, including samples past n, so the tails must
                    // stay equal on both sides.
                    EXPECT_EQ(std::memcmp(aloneL[h], runL[h], sizeof aloneL[h]), 0);
                    EXPECT_EQ(std::memcmp(aloneR[h], runR[h], sizeof aloneR[h]), 0);
                    EXPECT_TRUE(sameBits(alonePeak[h], runPeak[h]));
                    expectSameState(alone[h], together[h]);
                }
            }
        }
}

// In these cases, classifyOscillators gives Simple without unison and Stacked for unison FM or
// noise. It gives General when unison detune or the oscillator's pitch is routed, when the
// oscillator is synced, or for noise on oscillator 0 while a slot is in use.
TEST(StackedOscillator, RoadOfUnisonNoiseAndFm)
{
    struct Case {
        const char* what;
        int osc, type;
        float unisonVoices;
        bool detuneRouted, slotUsed, pitchRouted;
        float sync;
        OscRoad road;
    };
    const Case cases[] = {
        {"FM without unison", 0, OscType::Fm, 1.0f, false, false, false, 0.0f, OscRoad::Simple},
        {"FM, unison 2", 0, OscType::Fm, 2.0f, false, false, false, 0.0f, OscRoad::Stacked},
        {"noise, unison 8", 3, OscType::Noise, 8.0f, false, false, false, 0.0f, OscRoad::Stacked},
        {"FM, unison 3 with a routed detune", 0, OscType::Fm, 3.0f, true, false, false, 0.0f, OscRoad::General},
        {"FM, unison 3 with a routed pitch", 2, OscType::Fm, 3.0f, false, false, true, 0.0f, OscRoad::General},
        {"FM, unison 3, synced", 0, OscType::Fm, 3.0f, false, false, false, 0.5f, OscRoad::General},
        // Oscillator 0's random state feeds the sample-and-hold of every used slot.
        {"noise 0, unison 2, a slot in use", 0, OscType::Noise, 2.0f, false, true, false, 0.0f, OscRoad::General},
        {"noise 1, unison 2, a slot in use", 1, OscType::Noise, 2.0f, false, true, false, 0.0f, OscRoad::Stacked},
        {"FM 0, unison 2, a slot in use", 0, OscType::Fm, 2.0f, false, true, false, 0.0f, OscRoad::Stacked},
        {"noise 0 without unison, a slot in use", 0, OscType::Noise, 1.0f, false, true, false, 0.0f, OscRoad::Simple},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Patch p;
        p.osc[c.osc].enabled = 1;
        p.osc[c.osc].type = c.type;
        p.osc[c.osc].sync = c.sync;
        p.unison.voices = c.unisonVoices;
        if (c.detuneRouted)
            p.route[ModDest::UnisonDetune][0] = {ModSource::Env2, 0.5f};
        if (c.slotUsed)
            p.route[ModDest::FilterCutoff][0] = {ModSource::Slot1 + 2, 0.5f};
        if (c.pitchRouted)
            p.route[ModDest::OscPitch + c.osc][1] = {ModSource::Macro1, 0.0f};
        OscRoad road[kOscCount];
        bool routed[kOscCount];
        // routed is filled alongside the roads but not checked here.
        classifyOscillators(p, road, routed);
        EXPECT_EQ(static_cast<int>(road[c.osc]), static_cast<int>(c.road));
    }
}

// A level at the silence cut, a negative level or a NaN level must leave the span untouched:
// phase, modulator phase and peak keep their values and the buffers stay zero.
TEST(StackedOscillator, SilentLevelLeavesEverythingAlone)
{
    Patch p;
    p.osc[0].enabled = 1;
    p.osc[0].type = OscType::Fm;
    p.unison = {4.0f, 10.0f, 0.5f, 1.0f};
    const float pitch[kOscCount] = {};
    const VoiceRenderSetup setup = makeVoiceRenderSetup(p, pitch, 0, 48000.0, 48000.0);
    // 0.00004 is the level the render list also drops, just below the 0.00005 it still lists.
    for (const float level : {0.00004f, -1.0f, static_cast<float>(kNan)}) {
        OscState state;
        state.phase = 0.3;
        float left[kStackedSpan] = {}, right[kStackedSpan] = {}, peak = 0.0f;
        double factor[kUnisonCopies];
        // Factors are computed as for a sounding oscillator, so only the level decides that
        // nothing is ticked.
        stackedDetuneFactors(p, setup, 10.0f, factor);
        tickStackedOscillator(p, 0, state, level, setup, 440.0, factor, kStackedSpan, left, right, peak);
        EXPECT_EQ(state.phase, 0.3);
        EXPECT_EQ(state.fmPhase, 0.0);
        EXPECT_EQ(peak, 0.0f);
        for (int k = 0; k < kStackedSpan; ++k)
            ASSERT_EQ(left[k], 0.0f);
    }
}

}  // namespace
}  // namespace vantik
