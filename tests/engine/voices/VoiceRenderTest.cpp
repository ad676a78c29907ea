/*
 * Checks the voice render through VoiceRig, from single helpers up to full engine runs. The
 * helpers covered are the velocity curve, the steal-fade factor and the unison copies of stacked
 * and ticked oscillators. The full runs cover silence with no voices, the level threshold, chunk
 * scheduling, glide, steals, meters and non-finite settings. Several tests render one patch in two
 * fresh rigs that differ in a single choice, such as list road against general road or chunks
 * against sample by sample. They compare the output, phases and meters within a tolerance scaled
 * by the peak. peakOf and largestDifference reduce buffers for those bounds. WideKernelSwitch puts
 * the kernel setting back after loops that call setWideKernelsEnabled.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/UnisonSpread.h"
#include "engine/voices/VelocityCurve.h"
#include "engine/oscillators/VoiceOscillators.h"
#include "engine/oscillators/VoiceRenderSetup.h"
#include "engine/kernels/WideKernels.h"
#include "tests/engine/voices/VoiceRig.h"
#include "tests/engine/kernels/WideKernelSwitch.h"

namespace vantik {
namespace {

using voicetest::VoiceRig;

// Largest absolute sample, or 0 for an empty buffer.
float peakOf(const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max(p, std::fabs(v));
    return p;
}

// Walks over a's length and indexes b with the same positions, so b must be at least as long as a.
float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float d = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

using test::WideKernelSwitch;

// A depth-0 cell on the oscillator's level row: the sound is the same, but the oscillator counts
// as modulated and leaves the render list for the general road.
void routeAtDepthZero(Patch& p, int osc) { p.route[ModDest::OscLevel + osc][0] = {ModSource::Env1, 0.0f}; }

// The gain blends toward the curve by the sensitivity s: (1 − s) + s × curve(v). With s = 0.5 and
// velocity 64 this gives 0.5 + 0.5 × curve(64). Inputs are clamped: velocity to 0..127,
// sensitivity to 0..1, and a NaN sensitivity gives a gain of 1, as with sensitivity 0.
TEST(VoiceRender, VelocityGainFollowsTheCurveScaledBySensitivity)
{
    struct Case {
        int velocity;
        float sensitivity;
        float gain;
    };
    // 0.98 × (v/127)^1.6 + 0.02: velocity 0 gives the 0.02 floor and 127 gives exactly 1.
    const auto curve = [](double v) { return static_cast<float>(0.98 * std::pow(v / 127.0, 1.6) + 0.02); };
    const Case cases[] = {
        {0, 1.0f, 0.02f},
        {0, 0.0f, 1.0f},
        {127, 1.0f, 1.0f},
        {127, 0.3f, 1.0f},
        {127, 0.0f, 1.0f},
        {64, 1.0f, curve(64)},
        {64, 0.5f, 0.5f + 0.5f * curve(64)},
        {1, 1.0f, curve(1)},
        // Out-of-range inputs are clamped.
        {-5, 1.0f, 0.02f},
        {300, 1.0f, 1.0f},
        {0, 2.0f, 0.02f},
        {0, -1.0f, 1.0f},
        {0, std::nanf(""), 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "velocity " << c.velocity << " sensitivity " << c.sensitivity);
        EXPECT_NEAR(velocityGain(c.velocity, c.sensitivity), c.gain, 1e-6f);
    }
    // Checked exactly, not just to within 1e-6: full velocity and zero sensitivity must both give
    // a gain of exactly 1.
    EXPECT_EQ(velocityGain(127, 0.7f), 1.0f);
    EXPECT_EQ(velocityGain(33, 0.0f), 1.0f);
}

TEST(VoiceRender, StealFadeFactorGivesTheSameFadeTimeAtEveryRate)
{
    struct Case {
        double rate;
        // Worked case at 48000 Hz: ln(10000) ≈ 9.21, and 9.21 × 0.0012 × 48000 ≈ 530.5, which
        // rounds to 531.
        int samplesToFloor;  // samples until the weight is 0.0001 or less: ln(1e4) x 1.2 ms x rate
    };
    const Case cases[] = {{44100.0, 488}, {48000.0, 531}, {96000.0, 1061}, {192000.0, 2122}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const float mul = stealFadeFactor(c.rate);
        // A 1.2 ms time constant per sample, so the fade lasts the same time at any rate while the
        // number of samples scales with the rate.
        EXPECT_EQ(mul, static_cast<float>(std::exp(-1.0 / (0.0012 * c.rate))));
        float w = 1.0f;
        int n = 0;
        while (w > 0.0001f) {
            w *= mul;
            ++n;
        }
        EXPECT_NEAR(n, c.samplesToFloor, 1);
    }
}

TEST(VoiceRender, NoVoiceGivesSilenceAndPublishesTheMacros)
{
    struct Case {
        int count;
    };
    // Zero and negative counts are handled too: they give silence and still publish the macros.
    const Case cases[] = {{64}, {1}, {0}, {-3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        VoiceRig rig;
        rig.patch = makeInitPatch();
        rig.patch.macro[0] = 0.5f;
        rig.patch.macro[1] = -0.3f;
        rig.patch.macro[2] = 1.5f;
        rig.patch.macro[7] = 0.25f;
        rig.engine->modWheel = 0.4f;
        rig.engine->modWheelSmoothed = 0.4f;
        for (int m = 0; m < 8; ++m)
            rig.meters[MeterIndex::SourceValue + m] = 7.0f;  // left alone without a voice
        // renderCounter must change even when nothing sounds and nothing is rendered.
        const std::uint32_t counter = rig.engine->renderCounter;

        rig.render(c.count);

        EXPECT_EQ(peakOf(rig.left), 0.0f);
        EXPECT_EQ(peakOf(rig.right), 0.0f);
        EXPECT_NE(rig.engine->renderCounter, counter);
        for (int m = 0; m < 8; ++m)
            EXPECT_EQ(rig.meters[MeterIndex::SourceValue + m], 7.0f);
        // The 0.9 matches macro 1's 0.5 plus the smoothed wheel's 0.4. The -0.3 is clamped to 0
        // and the 1.5 to 1.
        const float macros[8] = {0.9f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f};
        for (int m = 0; m < 8; ++m)
            EXPECT_NEAR(rig.meters[MeterIndex::SourceValue + ModSource::Macro1 + m], macros[m], 1e-6f) << m;
        for (int n = 0; n < kOscCount; ++n)
            EXPECT_EQ(rig.meters[MeterIndex::OscPeak + n], 0.0f);
        EXPECT_EQ(rig.meters[MeterIndex::Cutoff], 1000.0f);
        EXPECT_EQ(rig.meters.activeVoices(), 0);
    }
}

TEST(VoiceRender, RenderCounterWrapsPastZero)
{
    VoiceRig rig;
    // From the top of the range the next value is 1, not 0.
    rig.engine->renderCounter = 0xFFFFFFFFu;
    rig.render(4);
    EXPECT_EQ(rig.engine->renderCounter, 1u);
}

TEST(VoiceRender, OscillatorBelowTheLevelThresholdStaysSilentAndStill)
{
    struct Case {
        const char* road;
        int type;
        bool routed;
        float level;
        bool sounds;
    };
    // The threshold lies between 0.00004, where the oscillator is silent on every road, and
    // 0.0001, where it sounds.
    const Case cases[] = {
        {"list", OscType::Wavetable, false, 0.00004f, false}, {"general", OscType::Wavetable, true, 0.00004f, false},
        {"simple FM", OscType::Fm, false, 0.00004f, false},   {"general FM", OscType::Fm, true, 0.00004f, false},
        {"list", OscType::Wavetable, false, 0.0001f, true},   {"general", OscType::Wavetable, true, 0.0001f, true},
        {"simple FM", OscType::Fm, false, 0.0001f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.road << " level " << c.level);
        VoiceRig rig;
        rig.patch = VoiceRig::singleOscillator(c.type);
        rig.patch.osc[0].level = c.level;
        if (c.routed)
            routeAtDepthZero(rig.patch, 0);
        rig.settle();
        rig.play(0, 60);
        // Phase captured after the note starts. A silent oscillator must not be ticked, so its
        // phase must not move.
        const double phase = rig.voice(0).osc[0].phase;
        rig.render(256);
        EXPECT_EQ(peakOf(rig.left) > 0.0f, c.sounds);
        EXPECT_EQ(rig.voice(0).osc[0].phase != phase, c.sounds);
        EXPECT_EQ(rig.meters[MeterIndex::OscPeak] > 0.0f, c.sounds);
    }
}

// The same oscillator through its render list and through the general road (forced by a depth-0
// route cell) gives the same samples, up to the order of the gain products.
TEST(VoiceRender, ListRoadMatchesGeneralRoad)
{
    struct Case {
        const char* what;
        int type, shape;
        float position;
        int octave;
        float fine, pan;
        float unisonVoices, blend, detune, spread;
        int hires;
    };
    // Position, octave, fine tune, pan, unison and cubic reads are all covered. "Collapsed" has
    // unison 4 with blend 0.
    const Case cases[] = {
        {"wavetable crossfade", OscType::Wavetable, 5, 0.5f, 0, 0.0f, 0.0f, 1.0f, 1.0f, 8.0f, 0.4f, 0},
        {"analog saw, pitched", OscType::Analog, 0, 0.0f, 1, 7.0f, -0.4f, 1.0f, 1.0f, 8.0f, 0.4f, 0},
        {"analog supersaw", OscType::Analog, 4, 0.3f, -1, -20.0f, 0.6f, 1.0f, 1.0f, 8.0f, 0.4f, 0},
        {"unison 3", OscType::Wavetable, 2, 0.25f, 0, 0.0f, 0.3f, 3.0f, 0.5f, 20.0f, 1.0f, 0},
        {"unison 8", OscType::Analog, 1, 0.7f, 0, 3.0f, 0.0f, 8.0f, 1.0f, 40.0f, 0.8f, 0},
        {"unison 4 collapsed", OscType::Wavetable, 9, 0.1f, 0, 0.0f, 0.0f, 4.0f, 0.0f, 30.0f, 0.5f, 0},
        {"cubic", OscType::Wavetable, 12, 0.9f, 0, 0.0f, 0.1f, 1.0f, 1.0f, 8.0f, 0.4f, 1},
        {"cubic unison 5", OscType::Analog, 6, 0.5f, 0, 0.0f, 0.0f, 5.0f, 0.7f, 25.0f, 0.6f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> out[2][2];
        std::vector<double> phases[2];
        float oscPeak[2];
        for (int road = 0; road < 2; ++road) {
            VoiceRig rig(96000.0, 48000.0);
            Patch& p = rig.patch;
            p = VoiceRig::singleOscillator(c.type, c.shape);
            p.osc[0].position = c.position;
            p.osc[0].octave = c.octave;
            p.osc[0].fine = c.fine;
            p.osc[0].pan = c.pan;
            p.unison = {c.unisonVoices, c.detune, c.spread, c.blend};
            p.global.hires = c.hires;
            p.filter.cutoff = 6000.0f;
            p.filter.res = 0.4f;
            if (road == 1)
                routeAtDepthZero(p, 0);
            // Chunks are off in both runs, so the road is the only difference between them.
            rig.engine->renderOptions.chunks = false;
            rig.settle();
            rig.play(0, 57);
            rig.play(1, 64, 80);
            rig.renderCalls(6, 200, out[road][0], out[road][1]);
            for (int v = 0; v < 2; ++v) {
                phases[road].push_back(rig.voice(v).osc[0].phase);
                // Every copy's phase is collected, including copies beyond the unison count; those
                // must match too.
                for (int j = 1; j < kUnisonCopies; ++j)
                    phases[road].push_back(rig.voice(v).osc[0].unisonPhase[j]);
            }
            oscPeak[road] = rig.meters[MeterIndex::OscPeak];
        }
        const float peak = peakOf(out[0][0]);
        ASSERT_GT(peak, 0.05f);
        // Only the order of the gain products differs, so the bound is 1e-6 of the output peak.
        EXPECT_LE(largestDifference(out[0][0], out[1][0]), 1e-6f * peak);
        EXPECT_LE(largestDifference(out[0][1], out[1][1]), 1e-6f * peak);
        EXPECT_NEAR(oscPeak[0], oscPeak[1], 2e-6f * oscPeak[0]);
        for (std::size_t k = 0; k < phases[0].size(); ++k)
            EXPECT_NEAR(phases[0][k], phases[1][k], 1e-9) << k;
    }
}

// Chunked rendering (oscillators ahead, the single-precision low-pass) against the plain
// sample-by-sample render of the same voices.
TEST(VoiceRender, ChunkedRenderMatchesSampleBySample)
{
    struct Case {
        const char* what;
        bool init;
        float unisonVoices;
        int filterType;
        int hires;
        float resonance;
        // Zero tolerance, used for the ladder and band-pass cases, demands equal samples.
        float tolerance;       // of the peak: only the single-precision low-pass rounds differently
        bool stacked = false;  // FM and noise oscillators with the unison beside the tables
        bool restart = false;  // the voices end mid-chunk and start again: the noise goes on from where it stopped
    };
    const Case cases[] = {
        {"Init patch", true, 1.0f, FilterType::SvfLowPass, 0, 0.1f, 2e-6f},
        {"Init patch, resonant", true, 1.0f, FilterType::SvfLowPass, 0, 0.9f, 3e-6f},
        {"Init patch, cubic", true, 1.0f, FilterType::SvfLowPass, 1, 0.3f, 2e-6f},
        {"unison 4 wavetables", false, 4.0f, FilterType::SvfLowPass, 0, 0.2f, 2e-6f},
        {"ladder: chunks without the fast path", true, 1.0f, FilterType::LadderLowPass, 0, 0.5f, 0.0f},
        {"band-pass", false, 3.0f, FilterType::SvfBandPass, 0, 0.5f, 0.0f},
        {"unison 4 FM and noise beside tables", false, 4.0f, FilterType::SvfLowPass, 0, 0.2f, 2e-6f, true},
        {"unison 8 FM and noise, resonant", false, 8.0f, FilterType::SvfLowPass, 1, 0.9f, 3e-6f, true},
        {"unison 3 FM and noise, ladder: chunks without the fast path", false, 3.0f, FilterType::LadderLowPass, 0, 0.5f,
         0.0f, true},
        {"unison 5 FM and noise ending mid-chunk, started again, ladder", false, 5.0f, FilterType::LadderLowPass, 0,
         0.5f, 0.0f, true, true},
        {"unison 2 FM and noise ending mid-chunk, started again", false, 2.0f, FilterType::SvfLowPass, 0, 0.3f, 2e-6f,
         true, true},
    };
    const WideKernelSwitch restore;
    for (bool wide : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (wide ? ", wide kernels" : ""));
            setWideKernelsEnabled(wide);
            // The wide chunk kernel sums each group before it adds it: last-bit differences.
            const float tolerance = wide ? std::max(c.tolerance, 1e-6f) : c.tolerance;
            std::vector<float> out[2][2];
            float oscPeak[2][kOscCount];
            std::uint64_t chunks[2];
            for (int plain = 0; plain < 2; ++plain) {
                VoiceRig rig(96000.0, 48000.0);
                Patch& p = rig.patch;
                if (c.init) {
                    p = makeInitPatch();
                } else {
                    p = VoiceRig::singleOscillator(OscType::Wavetable, 7);
                    p.osc[1] = p.osc[0];
                    p.osc[1].type = OscType::Analog;
                    p.osc[1].pitch = 7.0f;
                    p.osc[1].pan = 0.5f;
                }
                if (c.stacked) {
                    p.osc[2] = p.osc[0];
                    p.osc[2].type = OscType::Fm;
                    p.osc[2].ratio = 2.0f;
                    p.osc[2].index = 3.0f;
                    p.osc[3] = p.osc[2];
                    p.osc[3].type = OscType::Noise;
                    p.osc[3].shape = NoiseColour::Pink;
                    p.osc[3].level = 0.3f;
                    p.unison.blend = 1.0f;
                    p.unison.detune = 18.0f;
                }
                p.unison.voices = c.unisonVoices;
                p.filter.type = c.filterType;
                p.filter.res = c.resonance;
                p.filter.cutoff = 3000.0f;
                p.filter.key = 0.5f;
                p.global.hires = c.hires;
                // Run 0 renders in chunks and run 1 sample by sample.
                rig.engine->renderOptions.chunks = plain == 0;
                rig.settle();
                rig.play(0, 48);
                rig.play(1, 60, 90);
                rig.play(2, 67, 40);
                rig.renderCalls(8, 250, out[plain][0], out[plain][1]);
                if (c.restart) {
                    // The short release is set just before the voices are released, so they die
                    // within the following calls; the next assertion checks this.
                    p.env[0].r = 0.002f;
                    for (int v = 0; v < 3; ++v)
                        rig.engine->releaseVoice(v);
                    rig.renderCalls(14, 250, out[plain][0], out[plain][1]);
                    for (int v = 0; v < 3; ++v)
                        ASSERT_FALSE(rig.voice(v).active) << v;
                    // New notes on the same voices. The noise continues from its stopped state in
                    // both runs, so the outputs must still agree.
                    rig.play(0, 50);
                    rig.play(1, 57, 70);
                    rig.play(2, 69, 100);
                    rig.renderCalls(6, 250, out[plain][0], out[plain][1]);
                }
                for (int n = 0; n < kOscCount; ++n)
                    oscPeak[plain][n] = rig.meters[MeterIndex::OscPeak + n];
                chunks[plain] = rig.engine->renderStats.chunks;
            }
            EXPECT_GT(chunks[0], 0u);
            // The plain run must not have used a chunk at all, or the comparison would prove
            // nothing.
            EXPECT_EQ(chunks[1], 0u);
            const float peak = peakOf(out[1][0]);
            ASSERT_GT(peak, 0.05f);
            EXPECT_LE(largestDifference(out[0][0], out[1][0]), tolerance * peak);
            EXPECT_LE(largestDifference(out[0][1], out[1][1]), tolerance * peak);
            // A chunk's oscillator peak is weighed with envelope 1 of each later sample of the chunk,
            // so the chunked meter reads at or a little above the per-sample one.
            for (int n = 0; n < kOscCount; ++n) {
                EXPECT_GE(oscPeak[0][n], oscPeak[1][n] * (1.0f - 1e-6f)) << n;
                // The chunked meter may read up to 10% above the per-sample one, never more.
                EXPECT_LE(oscPeak[0][n], oscPeak[1][n] * 1.1f) << n;
            }
        }
}

TEST(VoiceRender, ChunksRunWhilePitchIsSteadyAndStopWhileItMoves)
{
    VoiceRig rig;
    rig.patch = VoiceRig::singleOscillator();
    rig.settle();
    rig.play(0, 60);
    // Chunks are 32 samples long and a short tail counts as a chunk. With the pitch steady, 100
    // samples give 4.
    rig.render(100);  // 32 + 32 + 32 + 4
    EXPECT_EQ(rig.engine->renderStats.chunks, 4u);

    // A moved wheel: the bend glides, sample by sample, until the smoothing stands still.
    rig.engine->pitchWheel = 4096;
    const std::uint64_t before = rig.engine->renderStats.chunks;
    rig.render(256);
    EXPECT_EQ(rig.engine->renderStats.chunks, before);
    // At most 400 calls of 256 samples to wait for the bend smoothing to stand still and chunks to
    // return.
    for (int i = 0; i < 400 && rig.engine->renderStats.chunks == before; ++i)
        rig.render(256);
    EXPECT_GT(rig.engine->renderStats.chunks, before);
    EXPECT_NEAR(rig.engine->bendSmoothed, 1.0f, 1e-4f);
}

TEST(VoiceRender, GlideRunsAheadWithTheListFollowingThePitchThenListChunksResume)
{
    VoiceRig rig;
    rig.patch = VoiceRig::singleOscillator();
    rig.patch.global.glide = 0.01f;
    rig.settle();
    rig.play(0, 60);
    rig.engine->startVoice(0, 72, 100, true, rig.patch, false);  // legato: glides from 60
    const std::uint64_t chunks = rig.engine->renderStats.chunks;
    const std::uint64_t ahead = rig.engine->renderStats.aheadChunks;
    const std::uint64_t builds = rig.engine->renderStats.listBuilds;
    rig.render(64);
    EXPECT_EQ(rig.engine->renderStats.chunks, chunks);  // no chunk of the list at a fixed pitch
    // 64 samples are two 32-sample chunks rendered ahead while the pitch moves, with at most one
    // list build per chunk.
    EXPECT_EQ(rig.engine->renderStats.aheadChunks, ahead + 2);
    // The list is tuned once per chunk; its reads step the gliding pitch sample by sample.
    EXPECT_LE(rig.engine->renderStats.listBuilds, builds + 2);
    EXPECT_GT(rig.voice(0).pitch, 60.0);
    EXPECT_LT(rig.voice(0).pitch, 72.0);

    // Once the glide has arrived the pitch is the note again and the render returns to chunks.
    for (int i = 0; i < 100; ++i)
        rig.render(512);
    EXPECT_EQ(rig.voice(0).pitch, 72.0);
    const std::uint64_t settled = rig.engine->renderStats.chunks;
    rig.render(512);
    // With a steady pitch, 512 samples are 16 chunks of 32.
    EXPECT_EQ(rig.engine->renderStats.chunks, settled + 16);
}

// With unison voices set but the blend at 0 only one copy is built; its cached key must then
// match, or the list is rebuilt on every sample.
TEST(VoiceRender, RenderListIsBuiltOncePerCallWhenUnisonCollapses)
{
    struct Case {
        float voices, blend;
    };
    // Blend 0 and 0.0005 both count as collapsed: both are at or below the 0.001 used below.
    const Case cases[] = {{4.0f, 0.0f}, {4.0f, 0.0005f}, {4.0f, 1.0f}, {1.0f, 0.0f}};
    std::vector<float> collapsed[2];
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.voices << " voices, blend " << c.blend);
        VoiceRig rig;
        rig.patch = VoiceRig::singleOscillator();
        rig.patch.osc[1] = rig.patch.osc[0];
        rig.patch.osc[1].type = OscType::Fm;  // general with unison on: the render runs sample by sample
        rig.patch.osc[1].index = 1.0f;
        rig.patch.unison.voices = c.voices;
        rig.patch.unison.blend = c.blend;
        rig.engine->renderOptions.chunks = false;
        rig.settle();
        rig.play(0, 60);
        const std::uint64_t builds = rig.engine->renderStats.listBuilds;
        std::vector<float> l, r;
        rig.renderCalls(10, 128, l, r);
        // One build per call, whatever the unison settings, even though an oscillator on the
        // general road keeps the render sample by sample.
        EXPECT_EQ(rig.engine->renderStats.listBuilds - builds, 10u);
        if (c.blend <= 0.001f)
            collapsed[c.voices > 1.0f ? 0 : 1] = l;
    }
    // Collapsed unison sounds exactly like no unison.
    EXPECT_EQ(collapsed[0], collapsed[1]);
}

// Two engines that differ only in what the voice held when its new note started.
struct StealPair {
    VoiceRig stolen;
    VoiceRig fresh;

    // Both the render rate and the output rate are set to the given rate in both rigs. Each rig
    // gets the same single-oscillator patch and is settled before use.
    explicit StealPair(double rate) : stolen(rate, rate), fresh(rate, rate)
    {
        for (VoiceRig* rig : {&stolen, &fresh}) {
            rig->patch = VoiceRig::singleOscillator();
            rig->settle();
        }
    }
};

TEST(VoiceRender, StolenVoiceFadesItsHeldOutputOut)
{
    const double rates[] = {48000.0, 96000.0};
    for (double rate : rates) {
        SCOPED_TRACE(rate);
        StealPair pair(rate);
        Voice& v = pair.stolen.voice(0);
        v.active = true;
        // Planted output for the held sound. With steal set, the new note must carry it as a
        // fading offset.
        v.lastOut[0] = 0.4f;
        v.lastOut[1] = -0.2f;
        pair.stolen.play(0, 60, 100, true);
        pair.fresh.play(0, 60, 100, false);
        EXPECT_EQ(v.stealFade, 1.0f);

        const int n = 3000;
        pair.stolen.render(n);
        pair.fresh.render(n);
        const float mul = stealFadeFactor(rate);
        float w = 1.0f;
        // The difference from the fresh rig is the held value times a weight. The weight starts at
        // 1 on the first sample and is multiplied by the fade factor each sample. Once it is
        // 0.0001 or less, the held part drops to exactly 0.
        for (int s = 0; s < n; ++s) {
            const float held = w > 0.0001f ? w : 0.0f;
            ASSERT_NEAR(pair.stolen.left[s] - pair.fresh.left[s], 0.4f * held, 1e-6f) << s;
            ASSERT_NEAR(pair.stolen.right[s] - pair.fresh.right[s], -0.2f * held, 1e-6f) << s;
            if (w > 0.0001f)
                w *= mul;
        }
    }
}

TEST(VoiceRender, SecondStealDuringAFadeFadesFromWhatWasPlaying)
{
    VoiceRig rig;
    rig.patch = VoiceRig::singleOscillator(OscType::Analog, 0);
    rig.patch.env[0].a = 0.001f;
    rig.settle();
    rig.play(0, 48);
    // 2000 samples with a 1 ms attack leave the first note clearly audible when the first steal
    // happens.
    rig.render(2000);
    rig.play(0, 55, 100, true);  // first steal: a fade starts from the first note
    rig.render(24);
    // The first fade is still running (weight above 0.01) when the second steal comes.
    ASSERT_GT(rig.voice(0).stealFade, 0.01f);
    const float lastL = rig.left.back();
    const float lastR = rig.right.back();
    ASSERT_GT(std::fabs(lastL), 1e-3f);

    // A copy of the engine in which the second note starts with nothing held shows what the
    // held output adds.
    VoiceRig quiet;
    quiet.patch = rig.patch;
    quiet.settle();
    // The copy gets every voice and the same voiceCounter, so the second note starts with
    // identical stamps and state in both rigs.
    for (int v = 0; v < kVoiceCount; ++v)
        quiet.voice(v) = rig.voice(v);
    quiet.engine->voiceCounter = rig.engine->voiceCounter;

    rig.play(0, 62, 100, true);  // second steal while the first fade still runs
    quiet.play(0, 62, 100, true);
    // Zeroing the fade removes the held output, so the difference between the rigs is exactly what
    // the rig's voice holds.
    quiet.voice(0).stealFade = 0.0f;
    EXPECT_EQ(rig.voice(0).stealFade, 1.0f);
    // The held output is the last sample actually played, the faded first note plus the new note,
    // not the first note's value from before.
    EXPECT_EQ(rig.voice(0).heldOut[0], lastL);
    EXPECT_EQ(rig.voice(0).heldOut[1], lastR);

    rig.render(1);
    quiet.render(1);
    // On the first sample the held part enters at full weight, so the difference equals the last
    // played sample.
    EXPECT_NEAR(rig.left[0] - quiet.left[0], lastL, 1e-6f);
    EXPECT_NEAR(rig.right[0] - quiet.right[0], lastR, 1e-6f);
}

TEST(VoiceRender, LoudestVoicePublishesSourcesAndCutoffLaterIndexWinningTies)
{
    struct Case {
        float level3, level7;
        int winner;
    };
    const Case cases[] = {{0.5f, 0.5f, 7}, {0.6f, 0.5f, 3}, {0.5f, 0.6f, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level3 << " vs " << c.level7);
        VoiceRig rig;
        rig.patch = VoiceRig::singleOscillator();
        rig.patch.filter.cutoff = 1000.0f;
        // Full key tracking: note 72 is an octave above 60, so voice 7 doubles the 1000 Hz cutoff
        // to 2000 Hz.
        rig.patch.filter.key = 1.0f;
        rig.patch.env[0].s = 0.5f;
        rig.settle();
        rig.play(3, 60);
        rig.play(7, 72);
        for (int v : {3, 7}) {
            rig.voice(v).env[0] = {EnvStage::Sustain, v == 3 ? c.level3 : c.level7};
            // Envelope 2 values of 0.25 and 0.75 mark which voice published the sources.
            rig.voice(v).env[1] = {EnvStage::Sustain, v == 3 ? 0.25f : 0.75f};
        }
        // With sustain 0, both voices fall from their levels at the same rate, so the loudness
        // order after one sample is the one planted.
        rig.patch.env[0].s = 0.0f;  // both levels move toward 0 at the same rate
        rig.render(1);
        const float cutoff = c.winner == 7 ? 2000.0f : 1000.0f;
        EXPECT_NEAR(rig.meters[MeterIndex::Cutoff], cutoff, 0.01f);
        EXPECT_NEAR(rig.meters[MeterIndex::SourceValue + ModSource::Env2], c.winner == 7 ? 0.75f : 0.25f, 0.01f);
        EXPECT_EQ(rig.meters.activeVoices(), 2);
    }
}

TEST(VoiceRender, UnisonNoiseCopiesAlternateSign)
{
    struct Case {
        int copies;
        float spread;
    };
    // Two copies spread hard apart, then three and four copies at the centre.
    const Case cases[] = {{2, 1.0f}, {3, 0.0f}, {4, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copies);
        Patch p = VoiceRig::singleOscillator(OscType::Noise, NoiseColour::White);
        p.unison = {static_cast<float>(c.copies), 10.0f, c.spread, 1.0f};
        const float pan0 = 0.0f;
        float zeros[kOscCount] = {};
        VoiceRenderSetup setup = makeVoiceRenderSetup(p, zeros, 0, 48000.0, 48000.0);
        ASSERT_EQ(setup.road[0], OscRoad::Stacked);
        ASSERT_EQ(setup.copies, c.copies);
        // Both states are default-constructed, so the stacked copies and the single tick start
        // from equal noise state.
        OscState stacked, single;
        float sources[kModSourceCount] = {};
        for (int s = 0; s < 16; ++s) {
            float l = 0.0f, r = 0.0f;
            ASSERT_TRUE(renderGeneralOscillator(p, 0, stacked, 1.0f, sources, setup, 440.0, 10.0f, l, r));
            float y = 0.0f;
            // A plain single tick of the same settings gives the sample each copy is built from.
            oscTick(plainOscSettings(p.osc[0]), single, 440.0, 48000.0, setup.bandLimit, false, y);
            if (c.copies == 2) {
                // Panned hard apart, the copies cancel in mono.
                EXPECT_NEAR(l + r, 0.0f, 1e-6f);
                EXPECT_NEAR(l, y / std::sqrt(2.0f), 1e-6f);
            } else {
                // Copies at the centre: the sum is the first sample when the count is odd, 0 when even.
                const float centre = static_cast<float>(panGains(pan0).left);
                // The copies alternate sign and are scaled by 1/√copies. Three copies at the
                // centre leave one sample: centre gain × y / √3. Four cancel to 0.
                const float expected = c.copies % 2 == 1 ? centre * y / std::sqrt(static_cast<float>(c.copies)) : 0.0f;
                EXPECT_NEAR(l, expected, 1e-6f);
            }
        }
    }
}

// Unison copies of a ticked oscillator run from their own phases; the state they borrow returns
// to where the first copy left it, so the first copy sounds as it would alone.
TEST(VoiceRender, TickedUnisonCopiesLeaveTheFirstCopysStateAlone)
{
    struct Case {
        const char* what;
        int type;
        float sync;
        int grit;
    };
    const Case cases[] = {
        {"FM", OscType::Fm, 0.0f, 0},
        {"FM with grit", OscType::Fm, 0.0f, 1},
        {"synced saw", OscType::Analog, 0.6f, 0},
    };
    // The wavetable bank is built before the setups and renders below use it.
    wt::Bank::instance().ensureBuilt();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Patch p = VoiceRig::singleOscillator(c.type, 0);
        p.osc[0].sync = c.sync;
        p.osc[0].grit = c.grit;
        p.osc[0].index = 2.0f;
        p.osc[0].ratio = 1.5f;
        // Three copies with no detune and no spread, so each copy's phase steps at exactly 440 Hz.
        p.unison = {3.0f, 0.0f, 0.0f, 1.0f};
        float pitch[kOscCount] = {};
        const VoiceRenderSetup stacked = makeVoiceRenderSetup(p, pitch, 0, 48000.0, 48000.0);
        Patch alone = p;
        alone.unison.voices = 1.0f;
        const VoiceRenderSetup single = makeVoiceRenderSetup(alone, pitch, 0, 48000.0, 48000.0);
        ASSERT_EQ(stacked.copies, 3);
        ASSERT_EQ(single.copies, 1);

        OscState a, b;
        // Copies start 0.013 apart so their phases can be told apart and traced.
        for (int j = 0; j < kUnisonCopies; ++j)
            a.unisonPhase[j] = b.unisonPhase[j] = 0.013 * j;
        float sources[kModSourceCount] = {};
        constexpr int n = 300;
        for (int s = 0; s < n; ++s) {
            float l = 0.0f, r = 0.0f;
            ASSERT_TRUE(renderGeneralOscillator(p, 0, a, 1.0f, sources, stacked, 440.0, 0.0f, l, r));
            ASSERT_TRUE(renderGeneralOscillator(alone, 0, b, 1.0f, sources, single, 440.0, 0.0f, l, r));
        }
        // Exact equality: rendering the other copies must leave the shared state where the single
        // copy left it.
        EXPECT_EQ(a.phase, b.phase);
        EXPECT_EQ(a.syncPhase, b.syncPhase);
        EXPECT_EQ(a.fmPhase, b.fmPhase);
        EXPECT_EQ(a.gritFeedback, b.gritFeedback);
        if (c.sync == 0.0f) {
            // Each copy's own phase advanced at the (undetuned) frequency.
            for (int j = 1; j < 3; ++j) {
                double expected = 0.013 * j;
                for (int s = 0; s < n; ++s) {
                    // Per-sample step of 440/48000, wrapped into [0, 1) the same way the phase
                    // does.
                    expected += 440.0 / 48000.0;
                    if (expected >= 1.0)
                        expected -= std::floor(expected);
                }
                EXPECT_NEAR(a.unisonPhase[j], expected, 1e-12) << j;
            }
        }
        // Copy 5 is past the count of 3 and keeps its start value exactly.
        EXPECT_EQ(a.unisonPhase[5], 0.013 * 5);  // copies beyond the count stand still
    }
}

// The level moves sample by sample, the pitch once per call: a move of the level ends where it would in any other
// split of the same samples into calls.
TEST(VoiceRender, OscillatorLevelFollowsPerSampleAndPitchPerCall)
{
    struct Case {
        int count;
        double rate;
    };
    const Case cases[] = {{192, 48000.0}, {64, 96000.0}, {1, 48000.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " at " << c.rate);
        VoiceRig rig(c.rate, 48000.0);
        rig.patch = VoiceRig::singleOscillator();
        rig.patch.osc[0].level = 0.2f;
        rig.patch.osc[0].pitch = 0.0f;
        rig.render(c.count);  // first call: the smoothing takes the settings
        EXPECT_EQ(rig.engine->oscLevelSmoothed[0], 0.2f);
        rig.patch.osc[0].level = 0.8f;
        rig.patch.osc[0].pitch = -12.0f;
        rig.render(c.count);
        // k is the share of the gap closed over count samples with a 4 ms time constant. For
        // example, 192 samples at 48000 Hz is one time constant, so k ≈ 0.632 and the level ≈ 0.2
        // + 0.6 × 0.632 ≈ 0.579.
        const float k = 1.0f - std::exp(-static_cast<float>(c.count) / static_cast<float>(0.004 * c.rate));
        EXPECT_NEAR(rig.engine->oscLevelSmoothed[0], 0.2f + 0.6f * k, 1e-6f);
        EXPECT_NEAR(rig.engine->oscPitchSmoothed[0], -12.0f * k, 1e-5f);

        VoiceRig split(c.rate, 48000.0);
        split.patch = rig.patch;
        split.patch.osc[0].level = 0.2f;
        split.render(c.count);
        split.patch.osc[0].level = 0.8f;
        // The same samples in calls of at most 16 must end on the exact same smoothed level.
        for (int done = 0; done < c.count; done += 16)
            split.render(std::min(16, c.count - done));
        EXPECT_EQ(split.engine->oscLevelSmoothed[0], rig.engine->oscLevelSmoothed[0]);
    }
}

TEST(VoiceRender, VoiceEndsWhenTheAmpEnvelopeHasDiedAway)
{
    VoiceRig rig;
    rig.patch = VoiceRig::singleOscillator();
    // A 2 ms release lets the amp envelope die away well within the 2000 samples after the
    // release.
    rig.patch.env[0] = {0.001f, 0.05f, 0.8f, 0.002f};
    rig.settle();
    rig.play(0, 60);
    rig.render(2000);
    ASSERT_TRUE(rig.voice(0).active);
    rig.engine->releaseVoice(0);
    rig.render(2000);
    EXPECT_FALSE(rig.voice(0).active);
    // The voice ends with its amp level at exactly 0, and its last output sample is exactly 0.
    EXPECT_EQ(rig.voice(0).env[0].level, 0.0f);
    EXPECT_EQ(rig.left.back(), 0.0f);
    // After clearing the meters, the next render must report no active voice.
    rig.meters.clear();
    rig.render(16);
    EXPECT_EQ(rig.meters.activeVoices(), 0);
}

TEST(VoiceRender, NonFiniteSettingsDoNotReachTheMix)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    struct Case {
        const char* what;
        void (*apply)(Patch&, float);
        float value;
    };
    // Each case makes one setting NaN or infinite. The unison detune case also sets 4 voices, so
    // the detune is actually used.
    const Case cases[] = {
        {"cutoff", [](Patch& p, float x) { p.filter.cutoff = x; }, nan},
        {"cutoff inf", [](Patch& p, float x) { p.filter.cutoff = x; }, inf},
        {"resonance", [](Patch& p, float x) { p.filter.res = x; }, nan},
        {"level", [](Patch& p, float x) { p.osc[0].level = x; }, nan},
        {"pitch", [](Patch& p, float x) { p.osc[0].pitch = x; }, nan},
        {"fine", [](Patch& p, float x) { p.osc[0].fine = x; }, inf},
        {"pan", [](Patch& p, float x) { p.osc[0].pan = x; }, nan},
        {"position", [](Patch& p, float x) { p.osc[0].position = x; }, nan},
        {"unison voices", [](Patch& p, float x) { p.unison.voices = x; }, nan},
        {"unison detune",
         [](Patch& p, float x) {
             p.unison.voices = 4.0f;
             p.unison.detune = x;
         },
         nan},
        {"glide", [](Patch& p, float x) { p.global.glide = x; }, nan},
        {"velocity sensitivity", [](Patch& p, float x) { p.global.velSens = x; }, nan},
        {"tune", [](Patch& p, float x) { p.global.tune = x; }, inf},
        {"route depth",
         [](Patch& p, float x) {
             p.route[ModDest::OscPitch][0] = {ModSource::Env1, x};
         },
         nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VoiceRig rig;
        rig.patch = makeInitPatch();
        rig.settle();
        // Applied after settle, so the bad value arrives through the render rather than at setup.
        c.apply(rig.patch, c.value);
        rig.play(0, 60);
        rig.play(1, 67);
        std::vector<float> l, r;
        rig.renderCalls(4, 256, l, r);
        for (std::size_t s = 0; s < l.size(); ++s) {
            ASSERT_TRUE(std::isfinite(l[s]) && std::isfinite(r[s])) << s;
        }
        for (int m = 0; m < MeterIndex::Count; ++m) {
            // ActiveVoices and Clip are left out of the finiteness check.
            if (m != MeterIndex::ActiveVoices && m != MeterIndex::Clip) {
                EXPECT_TRUE(std::isfinite(rig.meters[m])) << m;
            }
        }
    }
}

}  // namespace
}  // namespace vantik
