// Voices with oscillators on the general road still render their lists ahead in chunks; the
// ticked oscillators follow sample by sample. Every output bit, phase and oscillator state must be
// what the plain sample-by-sample render gives, on both kernel roads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/kernels/WideKernels.h"
#include "engine/oscillators/VoiceRenderSetup.h"
#include "tests/engine/voices/VoiceRig.h"
#include "tests/engine/kernels/WideKernelSwitch.h"

namespace vantik {
namespace {

using voicetest::RigRender;
using voicetest::sameBits;
using voicetest::VoiceRig;

using test::WideKernelSwitch;

enum class General { FmUnison, NoiseUnison, RoutedWavetable, SyncedAnalog, DistortedWavetable };

struct Case {
    const char* what;
    General general;
    int listOscillators;  // wavetable and analog in turn, before and after the general one
    float unisonVoices;
    int hires;
    int filterType;
    float release;  // short: voices end inside a chunk
    bool entryLanes;
    // An unmodulated unison FM oscillator first and a noise one last, which render ahead beside the
    // general one.
    bool stacked = false;
};

Patch mixedPatch(const Case& c)
{
    Patch p;
    for (int n = 0; n <= c.listOscillators; ++n) {
        OscSettings& o = p.osc[n];
        o.enabled = 1;
        o.type = n % 2 == 0 ? OscType::Wavetable : OscType::Analog;
        o.shape = n % 2 == 0 ? 3 + n : n % 7;
        o.position = 0.2f + 0.07f * static_cast<float>(n);
        o.level = 0.3f;
        o.pitch = static_cast<float>(n % 3) * 7.0f - 7.0f;
        o.pan = -0.6f + 0.2f * static_cast<float>(n);
    }
    // The general oscillator sits between list oscillators. Unison FM and noise alone render ahead
    // in chunks of their own; a routed level keeps them on the general road.
    const int g = c.listOscillators / 2;
    OscSettings& o = p.osc[g];
    switch (c.general) {
    case General::FmUnison:
        o.type = OscType::Fm;
        o.index = 1.6f;
        o.ratio = 2.0f;
        p.route[ModDest::OscLevel + g][0] = {ModSource::Env2, 0.2f};
        break;
    case General::NoiseUnison:
        o.type = OscType::Noise;
        o.shape = 1;
        p.route[ModDest::OscLevel + g][0] = {ModSource::Env2, 0.2f};
        break;
    case General::RoutedWavetable:
        p.route[ModDest::OscPitch + g][0] = {ModSource::Env2, 0.3f};
        break;
    case General::SyncedAnalog:
        o.type = OscType::Analog;
        o.sync = 0.4f;
        break;
    case General::DistortedWavetable:
        o.pd = 0.5f;
        break;
    }
    if (c.stacked) {
        p.osc[0].type = OscType::Fm;
        p.osc[0].index = 2.3f;
        p.osc[0].ratio = 3.0f;
        OscSettings& noise = p.osc[c.listOscillators + 1];
        noise.enabled = 1;
        noise.level = 0.3f;
        noise.type = OscType::Noise;
        noise.shape = 2;
        noise.pan = 0.4f;
    }
    p.unison = {c.unisonVoices, 15.0f, 0.7f, 1.0f};
    p.global.hires = c.hires;
    p.filter.type = c.filterType;
    p.filter.cutoff = 2500.0f;
    p.filter.res = 0.3f;
    p.filter.key = 0.4f;
    p.env[0] = {0.002f, 0.05f, 0.6f, c.release};
    return p;
}

RigRender render(const Case& c, bool chunks)
{
    VoiceRig rig(96000.0, 48000.0);
    rig.patch = mixedPatch(c);
    rig.engine->renderOptions.chunks = chunks;
    rig.engine->renderOptions.entryLanes = c.entryLanes;
    rig.settle();
    const int notes[] = {45, 52, 60, 64, 71};
    for (int v = 0; v < 5; ++v)
        rig.play(v, notes[v], 60 + 10 * v);
    RigRender out;
    rig.renderCalls(6, 173, out.left, out.right);
    for (int v = 0; v < 5; ++v)
        rig.engine->releaseVoice(v);
    rig.renderCalls(6, 173, out.left, out.right);
    out.takeSoundingPhases(rig, 5);
    for (int n = 0; n < kOscCount; ++n)
        out.meters.push_back(rig.meters[MeterIndex::OscPeak + n]);
    out.chunks = rig.engine->renderStats.chunks;
    return out;
}

TEST(ListChunks, GiveTheBitsOfTheSampleBySampleRender)
{
    const Case cases[] = {
        {"FM with unison 2", General::FmUnison, 6, 2.0f, 0, FilterType::LadderLowPass, 0.3f, true},
        {"noise with unison 3", General::NoiseUnison, 5, 3.0f, 0, FilterType::SvfLowPass, 0.3f, true},
        {"routed wavetable, unison 1", General::RoutedWavetable, 4, 1.0f, 0, FilterType::SvfLowPass, 0.3f, true},
        {"synced analog, cubic reads", General::SyncedAnalog, 4, 1.0f, 1, FilterType::SvfLowPass, 0.3f, true},
        {"synced analog, cubic reads, unison 4", General::SyncedAnalog, 4, 4.0f, 1, FilterType::SvfLowPass, 0.3f, true},
        {"distorted wavetable, unison 4", General::DistortedWavetable, 3, 4.0f, 0, FilterType::SvfBandPass, 0.3f, true},
        {"one list oscillator", General::FmUnison, 1, 2.0f, 0, FilterType::SvfLowPass, 0.3f, true},
        {"voices ending inside chunks", General::NoiseUnison, 6, 2.0f, 0, FilterType::LadderLowPass, 0.0005f, true},
        {"without entry lanes", General::FmUnison, 6, 2.0f, 0, FilterType::SvfLowPass, 0.3f, false},
        {"without entry lanes, unison 1", General::RoutedWavetable, 5, 1.0f, 0, FilterType::SvfLowPass, 0.3f, false},
        {"stacked beside FM, unison 3", General::FmUnison, 5, 3.0f, 0, FilterType::SvfLowPass, 0.3f, true, true},
        {"stacked beside noise, ending inside chunks", General::NoiseUnison, 4, 2.0f, 0, FilterType::LadderLowPass,
         0.0005f, true, true},
        {"stacked beside synced analog, cubic reads", General::SyncedAnalog, 4, 2.0f, 1, FilterType::SvfLowPass, 0.3f,
         true, true},
        {"stacked, without entry lanes", General::DistortedWavetable, 3, 5.0f, 0, FilterType::SvfBandPass, 0.0005f,
         false, true},
    };
    const WideKernelSwitch restore;
    for (const bool wide : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (wide ? ", wide kernels" : ""));
            setWideKernelsEnabled(wide);
            if (c.stacked) {
                OscRoad road[kOscCount];
                bool routed[kOscCount];
                classifyOscillators(mixedPatch(c), road, routed);
                EXPECT_EQ(road[0], OscRoad::Stacked);
                EXPECT_EQ(road[c.listOscillators + 1], OscRoad::Stacked);
            }
            const RigRender chunked = render(c, true);
            const RigRender plain = render(c, false);
            // Cubic reads on the wide kernels keep a list-only patch sample by sample.
            if (c.hires != 0 && wide)
                EXPECT_EQ(chunked.chunks, 0u);
            else
                EXPECT_GT(chunked.chunks, 0u);
            EXPECT_EQ(plain.chunks, 0u);
            EXPECT_TRUE(sameBits(chunked.left, plain.left));
            EXPECT_TRUE(sameBits(chunked.right, plain.right));
            EXPECT_EQ(chunked.phases, plain.phases);
            EXPECT_EQ(chunked.activeAtEnd, plain.activeAtEnd);
            if (c.release < 0.01f) {
                EXPECT_EQ(plain.activeAtEnd, 0);
            }
            const float peak = *std::max_element(plain.left.begin(), plain.left.end());
            ASSERT_GT(peak, 0.01f);
            // A chunk's list peaks are weighed with the chunk's largest envelope 1: at or a little
            // above the per-sample meter.
            for (int n = 0; n < kOscCount; ++n) {
                EXPECT_GE(chunked.meters[n], plain.meters[n] * (1.0f - 1e-6f)) << n;
                EXPECT_LE(chunked.meters[n], plain.meters[n] * 1.1f) << n;
            }
        }
}

}  // namespace
}  // namespace vantik
