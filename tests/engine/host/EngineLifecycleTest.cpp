/*
 * Checks the EngineHost lifecycle from construction on: the defaults, how prepare and
 * setSampleRate filter the rate and block size, and how prepare sizes the buffers from them. It
 * also checks what release, reset and clearHeldSound each leave behind for later renders. Each
 * test builds its own host, so no state crosses tests, and prepare must come before any render
 * that is expected to sound. Renders go through the fixture's renderBlocks or straight to render.
 * The last two tests check that render hands back the caller's SSE control register, and that
 * FloatModeGuard sets flush-to-zero and denormals-are-zero only while it lives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <xmmintrin.h>

#include "engine/common/FloatModeGuard.h"
#include "tests/engine/host/EngineHostFixture.h"

namespace vantik {
namespace {

using namespace hosttest;

TEST(EngineLifecycle, ConstructionLeavesAnUnpreparedEngineAndClearedMeters)
{
    EngineHost host;
    const Engine& e = *host.engine;
    EXPECT_FALSE(e.prepared);
    EXPECT_TRUE(e.voices.empty());
    EXPECT_EQ(e.sampleRate, 48000.0);
    EXPECT_EQ(e.maxBlock, 512);
    EXPECT_EQ(e.voiceCounter, 1u);
    EXPECT_EQ(e.arpRandom, 0xC0FFEEu);
    // Meter slots 0 to 50 must start at zero, while the Cutoff meter starts at 1000, so Cutoff has
    // to sit past index 50 or these two checks would conflict.
    for (int i = 0; i <= 50; ++i)
        EXPECT_EQ(host.meters[i], 0.0f) << i;
    EXPECT_EQ(host.meters.clip(), 0);
    EXPECT_EQ(host.meters[MeterIndex::Cutoff], 1000.0f);
    EXPECT_EQ(host.meters.activeVoices(), 0);
}

TEST(EngineLifecycle, PrepareTakesOnlyUsableRatesAndClampsTheBlock)
{
    struct Case {
        double rate;
        int block;
        double expectedRate;
        int expectedBlock;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Rates that are negative, not finite or at most 1000 fall back to 48000, while 1000.5 is
    // kept, so the floor is exclusive; rates above 768000 clamp to it. Blocks clamp to 16..8192,
    // e.g. 10 becomes 16 and 100000 becomes 8192, and the block is clamped even when the rate is
    // rejected.
    const Case cases[] = {
        {500.0, 10, 48000.0, 16},     {96000.0, 100000, 96000.0, 8192}, {1000.0, 16, 48000.0, 16},
        {1000.5, 8192, 1000.5, 8192}, {44100.0, 512, 44100.0, 512},     {-44100.0, -5, 48000.0, 16},
        {nan, 64, 48000.0, 64},       {inf, 64, 48000.0, 64},           {5.0e6, 64, 768000.0, 64},
    };
    for (const Case& c : cases) {
        EngineHost host;
        host.prepare(c.rate, c.block);
        const Engine& e = *host.engine;
        EXPECT_EQ(e.sampleRate, c.expectedRate) << c.rate;
        EXPECT_EQ(e.maxBlock, c.expectedBlock) << c.block;
        EXPECT_TRUE(e.prepared);
        ASSERT_EQ(e.voices.size(), 32u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(e.voices.data()) % 32, 0u);
        // Mix and decimator scratch hold four times the block plus 32, e.g. 4 × 512 + 32 = 2080
        // for a 512 block.
        const size_t scratch = 4 * static_cast<size_t>(c.expectedBlock) + 32;
        EXPECT_EQ(e.mixLeft.size(), scratch);
        EXPECT_EQ(e.mixRight.size(), scratch);
        EXPECT_EQ(e.decimators[0].intermediate.size(), scratch);
        EXPECT_EQ(e.decimators[1].intermediate.size(), scratch);
        // Held-note and arp lists must reserve at least 128 entries up front.
        EXPECT_GE(e.heldNotes.capacity(), 128u);
        EXPECT_GE(e.arpSounding.capacity(), 128u);
    }
}

TEST(EngineLifecycle, EffectLinesAreSizedForThePreparedRate)
{
    struct Case {
        double rate;
        int chorus;
        int delay;
        int reverb[8];
    };
    // The chorus sizes fit rate × 0.05 + 16 (48000 gives 2416) and the delay sizes fit rate × 2 +
    // 16 (48000 gives 96016). At 2000 Hz all but the last reverb line stop at 80 instead of
    // scaling down.
    const Case cases[] = {
        {48000.0, 2416, 96016, {1117, 1259, 1381, 1499, 1607, 1741, 1867, 1987}},
        {44100.0, 2221, 88216, {1026, 1156, 1268, 1377, 1476, 1599, 1715, 1825}},
        {96000.0, 4816, 192016, {2234, 2518, 2762, 2998, 3214, 3482, 3734, 3974}},
        {2000.0, 116, 4016, {80, 80, 80, 80, 80, 80, 80, 82}},
    };
    for (const Case& c : cases) {
        EngineHost host;
        host.prepare(c.rate, 512);
        for (const FxSlotState& slot : host.engine->fx.slot) {
            EXPECT_EQ(slot.chorus.line[0].size(), size_t(c.chorus)) << c.rate;
            EXPECT_EQ(slot.chorus.line[1].size(), size_t(c.chorus)) << c.rate;
            EXPECT_EQ(slot.delay.line[0].size(), size_t(c.delay)) << c.rate;
            EXPECT_EQ(slot.delay.line[1].size(), size_t(c.delay)) << c.rate;
            for (int k = 0; k < 8; ++k)
                EXPECT_EQ(slot.reverb.line[k].size(), size_t(c.reverb[k])) << c.rate << " line " << k;
        }
    }
}

TEST(EngineLifecycle, EverySlotOwnsItsLines)
{
    EngineHost host;
    host.prepare(48000.0, 512);
    const FxState& fx = host.engine->fx;
    // Every pair of slots is compared, so no two slots may share a chorus, delay or reverb buffer.
    for (int a = 0; a < kFxSlotCount; ++a)
        for (int b = a + 1; b < kFxSlotCount; ++b) {
            EXPECT_NE(fx.slot[a].chorus.line[0].data(), fx.slot[b].chorus.line[0].data());
            EXPECT_NE(fx.slot[a].delay.line[0].data(), fx.slot[b].delay.line[0].data());
            EXPECT_NE(fx.slot[a].reverb.line[0].data(), fx.slot[b].reverb.line[0].data());
        }
    std::printf("[ memory ] one engine prepared at 48000 Hz for 8192-sample blocks: ");
    // A second prepare on the same host is allowed; the printed sizes are only reported, nothing
    // is asserted on them.
    host.prepare(48000.0, 8192);
    std::printf("%zu bytes (effect lines %zu, record %zu)\n", host.engine->memoryBytes(), host.engine->fx.lineBytes(),
                sizeof(Engine));
}

TEST(EngineLifecycle, SetSampleRateChangesOnlyTheRate)
{
    struct Case {
        double rate;
        double expected;
    };
    // 800 and 1000 are rejected as in prepare and leave 48000, while 96000 is taken.
    const Case cases[] = {{800.0, 48000.0},
                          {1000.0, 48000.0},
                          {96000.0, 96000.0},
                          {std::numeric_limits<double>::quiet_NaN(), 48000.0},
                          {std::numeric_limits<double>::infinity(), 48000.0}};
    for (const Case& c : cases) {
        EngineHost host;
        host.prepare(48000.0, 512);
        // Whether or not the rate is taken, the buffers must stay as they were: the delay line
        // keeps its 48000 Hz size of 96016 even at 96000, the same pointers come back and maxBlock
        // stays 512.
        const float* delayLine = host.engine->fx.slot[0].delay.line[0].data();
        const float* mix = host.engine->mixLeft.data();
        host.setSampleRate(c.rate);
        EXPECT_EQ(host.engine->sampleRate, c.expected) << c.rate;
        EXPECT_EQ(host.engine->fx.slot[0].delay.line[0].size(), 96016u);
        EXPECT_EQ(host.engine->fx.slot[0].delay.line[0].data(), delayLine);
        EXPECT_EQ(host.engine->mixLeft.data(), mix);
        EXPECT_EQ(host.engine->maxBlock, 512);
    }
}

TEST(EngineLifecycle, LatencyFollowsTheQualitySetting)
{
    struct Case {
        int quality;
        int latency;
    };
    // A quality below 0 reports no latency, like 1x, and 5 reports the 4x figure of 69, so
    // out-of-range settings map to the nearest end.
    const Case cases[] = {{-1, 0}, {0, 0}, {1, 46}, {2, 69}, {5, 69}};
    EngineHost host;
    for (const Case& c : cases) {
        Patch p = makeInitPatch();
        p.global.quality = c.quality;
        EXPECT_EQ(host.latencyFor(p), c.latency) << c.quality;
    }
}

TEST(EngineLifecycle, UnpreparedOrReleasedEngineWritesSilenceAndAppliesNoEvents)
{
    EngineHost host;
    const Patch patch = sinePatch();
    const EngineEvent events[] = {noteOn(0, 60), controller(0, 1, 127), pitchWheel(3, 4000)};
    // The buffers start at 0.5 so that writing zeros can be told apart from not writing at all.
    std::vector<float> left(64, 0.5f), right(64, 0.5f);

    host.render(left.data(), right.data(), 64, patch, events, 3);
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(left[size_t(i)] == 0.0f && right[size_t(i)] == 0.0f) << i;
    // The mod wheel and pitch wheel events were passed, yet the unprepared render leaves both
    // values at zero.
    EXPECT_EQ(host.engine->modWheel, 0.0f);
    EXPECT_EQ(host.engine->pitchWheel, 0);

    host.prepare(48000.0, 512);
    // Only the first event, the note-on, is passed here, which gives exactly one voice.
    host.render(left.data(), right.data(), 64, patch, events, 1);
    EXPECT_EQ(activeVoices(*host.engine), 1);

    host.release();
    EXPECT_FALSE(host.engine->prepared);
    // release ends every voice but keeps the voice vector, which the marker write below relies on.
    EXPECT_EQ(activeVoices(*host.engine), 0);
    host.engine->voices[3].active = true;  // a marker: render must not touch the voices
    const std::uint32_t counter = host.engine->voiceCounter;
    std::fill(left.begin(), left.end(), 0.5f);
    host.meters[MeterIndex::PeakL] = 0.25f;
    host.render(left.data(), right.data(), 64, patch, events, 3);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(left[size_t(i)], 0.0f) << i;
    EXPECT_TRUE(host.engine->voices[3].active);
    EXPECT_EQ(host.engine->voiceCounter, counter);
    EXPECT_EQ(host.meters[MeterIndex::PeakL], 0.25f);  // the meters stay as they were
}

TEST(EngineLifecycle, PrepareAfterReleaseRestoresSoundWithoutANewDecimatorDesign)
{
    EngineHost host;
    host.prepare(48000.0, 512);
    host.release();
    // A marked tap survives the next prepare only if the stage is not designed again.
    host.engine->decimators[0].stageA.taps[0] = 0.125f;
    host.prepare(44100.0, 256);
    EXPECT_EQ(host.engine->decimators[0].stageA.taps[0], 0.125f);
    // Designing the stage again with its own beta undoes the marked tap, so the render below runs
    // through a proper filter.
    host.engine->decimators[0].stageA.design(HalfBandStage::kKaiserBeta);

    const Stereo out = renderBlocks(host, sinePatch(), {noteOn(0, 69)}, 2048);
    // With zero attack and the oscillator starting at its crest, sound at sample 0 shows the
    // engine plays again after the second prepare.
    EXPECT_EQ(firstAudible(out.left), 0);
}

TEST(EngineLifecycle, ZeroOrNegativeCountWritesNothing)
{
    EngineHost host;
    host.prepare(48000.0, 512);
    const EngineEvent on = noteOn(0, 60);
    float left[4] = {0.5f, 0.5f, 0.5f, 0.5f}, right[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    host.meters[MeterIndex::PeakL] = 0.75f;
    // Counts of zero and below must return before touching the buffers, the voices or the meters.
    for (int count : {0, -1, -512}) {
        host.render(left, right, count, sinePatch(), &on, 1);
        EXPECT_EQ(left[0], 0.5f);
        EXPECT_EQ(activeVoices(*host.engine), 0);
        EXPECT_EQ(host.meters[MeterIndex::PeakL], 0.75f);
    }
}

TEST(EngineLifecycle, ResetEndsNotesAndKeepsCounting)
{
    EngineHost host;
    host.prepare(48000.0, 512);
    // Controller 64 at 127 holds the sustain pedal and the pitch wheel is moved, so reset has both
    // to clear.
    renderBlocks(host, sinePatch(), {noteOn(0, 60), noteOn(0, 64), controller(0, 64, 127), pitchWheel(0, 500)}, 512);
    const std::uint32_t counter = host.engine->voiceCounter;
    // The counter starts at 1 and each note-on adds one, so two notes leave 3.
    EXPECT_EQ(counter, 3u);
    host.reset();
    const Engine& e = *host.engine;
    EXPECT_EQ(activeVoices(e), 0);
    EXPECT_FALSE(e.sustainPedal);
    EXPECT_EQ(e.pitchWheel, 0);
    EXPECT_TRUE(e.prepared);
    EXPECT_EQ(e.voiceCounter, counter);
    renderBlocks(host, sinePatch(), {noteOn(0, 60)}, 64);
    EXPECT_EQ(host.engine->voiceCounter, counter + 1);
    // reset keeps the counter, so the next note gets stamp 4 and lands in the first voice slot.
    EXPECT_EQ(host.engine->voices[0].startStamp, counter + 1);
}

// What clearHeldSound leaves: nothing of the sound so far (a delay and reverb tail stops at once, and a note played
// next sounds exactly as on a fresh engine), while a held note plays on.
TEST(EngineLifecycle, ClearHeldSoundStopsEveryTailAndLetsHeldNotesPlayOn)
{
    Patch patch = sinePatch();
    patch.global.quality = Quality::Oversample2x;
    patch.filter.type = FilterType::LadderLowPass;
    patch.filter.res = 0.5f;
    patch.filter.cutoff = 2000.0f;
    // Delay and reverb at non-zero mix, 2x quality and a resonant ladder filter leave state in
    // every stage that clearHeldSound has to wipe.
    patch.fx[0] = {FxType::Delay, 0.5f, 0.3f, 0.6f, 0.25f};
    patch.fx[1] = {FxType::Reverb, 0.5f, 0.8f, 0.3f, 0.25f};
    // Here note is a length of 4096 samples, not a note number; the reference plays note 57 for
    // that long on a fresh engine.
    const int note = 4096;

    EngineHost fresh;
    fresh.prepare(48000.0, 512);
    const Stereo expected = renderBlocks(fresh, patch, {noteOn(0, 57)}, note);

    EngineHost host;
    host.prepare(48000.0, 512);
    // Note 60 is released halfway through, then blocks run until every voice has ended, at most 64
    // of them.
    renderBlocks(host, patch, {noteOn(0, 60), noteOff(note / 2, 60)}, note);
    for (int b = 0; b < 64 && activeVoices(*host.engine) > 0; ++b)
        renderBlocks(host, patch, {}, 512);
    ASSERT_EQ(activeVoices(*host.engine), 0);
    // With no voice left, sound at sample 100 can only come from the effect tails.
    EXPECT_GT(std::fabs(renderBlocks(host, patch, {}, 512).left[100]), 1e-4f) << "the tail rings on";
    host.clearHeldSound();
    // A threshold of zero demands exact silence.
    EXPECT_EQ(firstAudible(renderBlocks(host, patch, {}, 2048).left, 0.0f), -1);
    const Stereo again = renderBlocks(host, patch, {noteOn(0, 57)}, note);
    // The result must equal the fresh render sample for sample, so no filter, decimator or effect
    // state may remain.
    for (int i = 0; i < note; ++i)
        ASSERT_EQ(again.left[size_t(i)], expected.left[size_t(i)]) << i;

    // Note 57 was never released, so this call must leave its voice sounding: it is still playing,
    // and sample 1000 is above 1e-3.
    host.clearHeldSound();
    const Stereo on = renderBlocks(host, patch, {}, 1024);
    EXPECT_TRUE(anyVoicePlaying(*host.engine, 57));
    EXPECT_GT(std::fabs(on.left[1000]), 1e-3f);
}

// The control register as the host's thread had it must come back after every render.
TEST(EngineLifecycle, RenderRestoresTheCallersFloatingPointModes)
{
    const std::uint32_t original = _mm_getcsr();
    // 0x8000 is the flush-to-zero bit and 0x0040 is denormals-are-zero; the four modes cover both
    // off, each one alone and both on.
    const std::uint32_t modes[] = {original & ~0x8040u, original | 0x8000u, (original & ~0x8000u) | 0x0040u,
                                   original | 0x8040u};
    EngineHost host;
    host.prepare(48000.0, 512);
    Patch patch = sinePatch();
    patch.fx[0] = {FxType::Reverb, 0.5f, 0.5f, 0.5f, 0.5f};
    for (std::uint32_t mode : modes) {
        _mm_setcsr(mode);
        renderBlocks(host, patch, {noteOn(0, 60)}, 1024);
        const std::uint32_t after = _mm_getcsr();
        // The original register is put back before the check, so a failure does not leave the rest
        // of the run in the tested mode.
        _mm_setcsr(original);
        EXPECT_EQ(after, mode);
    }
}

TEST(EngineLifecycle, FloatModeGuardFlushesDenormalsWhileItLives)
{
    const std::uint32_t original = _mm_getcsr();
    _mm_setcsr(original & ~0x8040u);
    // volatile stops the product from being folded at compile time, so it is computed under the
    // live mode.
    volatile float tiny = 1e-30f;
    volatile float scale = 1e-10f;
    {
        const FloatModeGuard guard;
        EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u);
        const float product = tiny * scale;  // 1e-40 is denormal: flushed to zero
        EXPECT_EQ(product, 0.0f);
    }
    // Both bits are clear again once the guard leaves scope, and the same product comes out as a
    // nonzero denormal.
    EXPECT_EQ(_mm_getcsr() & 0x8040u, 0u);
    const float product = tiny * scale;
    EXPECT_NE(product, 0.0f);
    _mm_setcsr(original);
}

}  // namespace
}  // namespace vantik
