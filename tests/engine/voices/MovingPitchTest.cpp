// While the pitch wheel, the unison detune, a glide or the modulation wheel moves, chunks still run
// ahead, their table reads stepping each sample's frequency: every output bit, phase and voice
// state must be what the sample-by-sample render gives, on both kernel roads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/kernels/WideKernels.h"
#include "patch/FactoryPreset.h"
#include "tests/engine/kernels/WideKernelSwitch.h"
#include "tests/engine/voices/VoiceRig.h"

namespace vantik {
namespace {

using test::WideKernelSwitch;
using voicetest::RigRender;
using voicetest::sameBits;
using voicetest::VoiceRig;

enum class Motion {
    Wheel,     // the pitch wheel swept up and down, and left at rest to settle
    ModWheel,  // the mod wheel swept, with macro 1 on an oscillator's pitch
    Detune,    // "unison.detune" changed every call
    Glide,     // voices gliding legato from note to note
};

struct Case {
    const char* what;
    Motion motion;
    int program = -1;  // a factory program, or -1 for the patch below
    float unisonVoices = 3.0f;
    int hires = 0;
    bool general = false;    // oscillator 2 on the general road (pitch from an LFO)
    bool fm = false;         // oscillator 1 a plain FM one
    float shortRelease = 0;  // a release short enough that voices end inside chunks
    bool wideSweep = false;  // a bend of 24 semitones, so entries change mip level mid-chunk
};

Patch casePatch(const Case& c)
{
    if (c.program > 0)
        return getFactoryPresets()[static_cast<std::size_t>(c.program - 1)].patch;
    Patch p;
    for (int n = 0; n < 4; ++n) {
        OscSettings& o = p.osc[n];
        o.enabled = 1;
        o.type = n % 2 == 0 ? OscType::Wavetable : OscType::Analog;
        o.shape = n % 2 == 0 ? 4 + 3 * n : 1 + n;
        o.position = 0.3f + 0.15f * static_cast<float>(n);
        o.level = 0.35f;
        o.pitch = static_cast<float>(n % 3) * 7.0f;
        o.pan = -0.4f + 0.3f * static_cast<float>(n);
    }
    if (c.fm) {
        p.osc[1].type = OscType::Fm;
        p.osc[1].ratio = 3.0f;
        p.osc[1].index = 1.5f;
        p.osc[3].type = OscType::Noise;
        p.osc[3].shape = 2;
    }
    if (c.general)
        p.route[ModDest::OscPitch + 2][0] = {ModSource::Slot1, 0.03f};
    if (c.motion == Motion::ModWheel)
        p.route[ModDest::OscPitch + 3][0] = {ModSource::Macro1, 0.02f};
    p.mod[0].rate = 23.0f;
    p.unison = {c.unisonVoices, 12.0f, 0.6f, 0.9f};
    p.global.hires = c.hires;
    p.global.bend = c.wideSweep ? 24 : 2;
    p.filter.cutoff = 2500.0f;
    p.filter.res = 0.3f;
    p.env[0] = {0.002f, 0.05f, 0.6f, c.shortRelease > 0.0f ? c.shortRelease : 0.3f};
    return p;
}

// A chord held while the case's control moves, the release and the phases still sounding after.
RigRender render(const Case& c, bool movingAhead)
{
    VoiceRig rig(96000.0, 48000.0);
    rig.patch = casePatch(c);
    if (c.motion == Motion::Glide)
        rig.patch.global.glide = 0.02f;
    rig.engine->renderOptions.movingAhead = movingAhead;
    rig.settle();
    const int notes[] = {43, 55, 60, 64, 71, 79};
    for (int v = 0; v < 6; ++v)
        rig.play(v, notes[v], 60 + 10 * v);
    RigRender out;
    rig.renderCalls(4, 149, out.left, out.right);
    for (int step = 0; step < 24; ++step) {
        const double x = std::sin(0.5 * step);
        switch (c.motion) {
        case Motion::Wheel:
            rig.engine->pitchWheel = step < 20 ? static_cast<int>(8191.0 * x) : 0;
            break;
        case Motion::ModWheel:
            rig.engine->modWheel = static_cast<float>(0.5 + 0.5 * x);
            break;
        case Motion::Detune:
            rig.patch.unison.detune = static_cast<float>(20.0 + 18.0 * x);
            break;
        case Motion::Glide:
            if (step % 6 == 0)
                for (int v = 0; v < 6; ++v)
                    rig.engine->startVoice(v, notes[v] + (step % 12 == 0 ? 5 : -2), 80, true, rig.patch, false);
            break;
        }
        rig.renderCalls(1, 149 + 40 * (step % 3), out.left, out.right);
    }
    for (int v = 0; v < 6; ++v)
        rig.engine->releaseVoice(v);
    rig.renderCalls(8, 149, out.left, out.right);
    out.takeSoundingPhases(rig, 6);
    out.chunks = rig.engine->renderStats.aheadChunks;
    for (int v = 0; v < 6; ++v)
        out.phases.push_back(rig.voice(v).pitch);
    return out;
}

TEST(MovingPitch, ChunksRunAheadGiveTheBitsOfTheSampleBySampleRender)
{
    const Case cases[] = {
        {"wheel, unison 3", Motion::Wheel},
        {"wheel, unison 1, with FM", Motion::Wheel, -1, 1.0f, 0, false, true},
        {"wheel, unison 8, general oscillator", Motion::Wheel, -1, 8.0f, 0, true},
        {"wheel, cubic reads", Motion::Wheel, -1, 3.0f, 1},
        {"wheel over two octaves, mip levels change", Motion::Wheel, -1, 4.0f, 0, false, false, 0.0f, true},
        {"wheel, voices ending inside chunks", Motion::Wheel, -1, 3.0f, 0, true, false, 0.002f},
        {"mod wheel on a pitch", Motion::ModWheel, -1, 2.0f, 0, true},
        {"detune, unison 5, with FM", Motion::Detune, -1, 5.0f, 0, false, true},
        {"detune, unison 4, general oscillator", Motion::Detune, -1, 4.0f, 0, true},
        {"glide, unison 3", Motion::Glide},
        {"glide, voices ending inside chunks", Motion::Glide, -1, 2.0f, 0, true, false, 0.002f},
        {"program 119, wheel", Motion::Wheel, 119},
        {"program 119, detune", Motion::Detune, 119},
        {"program 10, wheel", Motion::Wheel, 10},
        {"program 10, mod wheel", Motion::ModWheel, 10},
        {"program 33, detune", Motion::Detune, 33},
        {"program 33, glide", Motion::Glide, 33},
    };
    for (const bool wide : {false, true}) {
        const WideKernelSwitch kernels;
        setWideKernelsEnabled(wide);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (wide ? ", wide" : ", scalar"));
            const RigRender moving = render(c, true);
            const RigRender plain = render(c, false);
            EXPECT_GT(moving.chunks, plain.chunks);
            EXPECT_TRUE(sameBits(moving.left, plain.left));
            EXPECT_TRUE(sameBits(moving.right, plain.right));
            EXPECT_EQ(moving.phases, plain.phases);
            EXPECT_EQ(moving.activeAtEnd, plain.activeAtEnd);
            float peak = 0.0f;
            for (const float x : plain.left)
                peak = std::max(peak, std::fabs(x));
            EXPECT_GT(peak, 0.01f);
        }
    }
}

}  // namespace
}  // namespace vantik
