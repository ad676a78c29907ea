// The vector lanes of the voice render (voices side by side in fast chunks, table reads side by side
// in chunks) must give the bits of the render without them: mix, meters and voice states.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/kernels/WideKernels.h"
#include "tests/engine/voices/VoiceRig.h"

namespace vantik::voicetest {
namespace {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int firstBitDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameBits(a[i], b[i]))
            return static_cast<int>(i);
    return -1;
}

struct WideSwitch {
    const bool before = wideKernelsEnabled();
    ~WideSwitch() { setWideKernelsEnabled(before); }
};

struct Case {
    const char* what;
    int voices;        // notes started at once
    bool init;         // Init patch, else one wavetable oscillator
    bool releaseHalf;  // every other voice released after the first call, so voices end mid-chunk
    bool steal;        // the last voice is stolen, so it fades its held output
    bool slotToFxMix;  // slot 1 read by an effect mix: slots tick inside fast chunks
    bool moveCutoff;   // the cutoff changes between calls: smoothing and coefficient skips
    bool nanInput;     // a voice's filter state is poisoned: one lane resets
};

// Renders the case with the lanes on or off; returns the mix, the meters of every call and the
// voices' states at the end.
struct Outcome {
    std::vector<float> left, right, meters, state;
};

Outcome renderCase(const Case& c, bool lanes)
{
    VoiceRig rig(96000.0, 48000.0);
    Patch& p = rig.patch;
    p = c.init ? makeInitPatch() : VoiceRig::singleOscillator(OscType::Wavetable, 1);
    p.filter.type = FilterType::SvfLowPass;
    p.filter.cutoff = 880.0f;
    p.filter.res = 0.3f;
    p.filter.key = 0.3f;
    p.env[0] = {0.002f, 0.05f, 0.6f, 0.004f};
    if (c.slotToFxMix)
        p.route[ModDest::Fx1Mix][0] = {ModSource::Slot1, 0.5f};
    rig.engine->renderOptions.voiceLanes = lanes;
    rig.engine->renderOptions.entryLanes = lanes;
    rig.settle();
    for (int v = 0; v < c.voices; ++v)
        rig.play(v, 40 + 5 * v, 60 + 3 * v);

    Outcome out;
    for (int call = 0; call < 12; ++call) {
        if (call == 1 && c.releaseHalf)
            for (int v = 0; v < c.voices; v += 2)
                rig.engine->releaseVoice(v);
        if (call == 2 && c.steal)
            rig.play(c.voices - 1, 90, 110, true);
        if (call == 3 && c.moveCutoff)
            p.filter.cutoff = 2400.0f;
        if (call == 4 && c.nanInput)
            rig.voice(1).svf1[0].stored2 = std::numeric_limits<float>::infinity();
        rig.render(250);
        out.left.insert(out.left.end(), rig.left.begin(), rig.left.end());
        out.right.insert(out.right.end(), rig.right.begin(), rig.right.end());
        for (int m = 0; m < MeterIndex::ActiveVoices; ++m)
            if (m != MeterIndex::Clip)
                out.meters.push_back(rig.meters[m]);
        out.meters.push_back(static_cast<float>(rig.meters.activeVoices()));
    }
    for (int v = 0; v < kVoiceCount; ++v) {
        const Voice& voice = rig.voice(v);
        out.state.insert(out.state.end(),
                         {static_cast<float>(voice.active), voice.stealFade, voice.lastOut[0], voice.lastOut[1],
                          voice.svf1[0].stored1, voice.svf1[0].stored2, voice.svf1[1].stored1, voice.svf1[1].stored2,
                          static_cast<float>(voice.env[0].level), static_cast<float>(voice.env[3].level),
                          static_cast<float>(voice.osc[0].phase)});
    }
    return out;
}

TEST(VoiceLanes, GiveTheBitsOfTheRenderWithoutThem)
{
    const Case cases[] = {
        {"one voice", 1, false, false, false, false, false, false},
        {"three voices, Init", 3, true, false, false, false, false, false},
        {"sixteen voices", 16, false, false, false, false, false, false},
        {"nine voices ending mid-chunk", 9, true, true, false, false, false, false},
        {"a stolen voice fading out", 6, false, false, true, false, false, false},
        {"a slot read by an effect mix", 5, true, false, false, true, false, false},
        {"a moving cutoff", 7, false, false, false, false, true, false},
        {"a filter state gone infinite", 4, false, false, false, false, false, true},
        {"everything at once, 32 voices", 32, true, true, true, true, true, true},
    };
    const WideSwitch restore;
    for (bool wide : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (wide ? ", wide kernels" : ""));
            setWideKernelsEnabled(wide);
            const Outcome with = renderCase(c, true);
            const Outcome without = renderCase(c, false);
            EXPECT_EQ(firstBitDifference(with.left, without.left), -1);
            EXPECT_EQ(firstBitDifference(with.right, without.right), -1);
            EXPECT_EQ(firstBitDifference(with.meters, without.meters), -1);
            EXPECT_EQ(firstBitDifference(with.state, without.state), -1);
        }
}

}  // namespace
}  // namespace vantik::voicetest
