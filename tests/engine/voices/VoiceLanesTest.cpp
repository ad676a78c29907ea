// The vector lanes of the voice render (voices side by side in fast chunks, table reads side by side
// in chunks) must give the bits of the render without them: mix, meters and voice states.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/kernels/WideKernels.h"
#include "tests/engine/voices/VoiceRig.h"
#include "tests/engine/kernels/WideKernelSwitch.h"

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

using test::WideKernelSwitch;

struct Case {
    const char* what;
    int voices;                // notes started at once
    bool init = false;         // Init patch, else one wavetable oscillator
    int releaseCall = -1;      // every other voice released before this call, so voices end mid-chunk
    bool steal = false;        // the last voice is stolen, so it fades its held output
    bool slotToFxMix = false;  // slot 1 read by an effect mix: slots tick inside fast chunks
    bool moveCutoff = false;   // the cutoff changes between calls: smoothing and coefficient skips
    bool nanInput = false;     // a voice's filter state is poisoned: one lane resets
    // Below 0: envelope 1 decays slowly to 0.6 and the others are the patch's (Init: slow releases). Else all four
    // envelopes decay at once to this sustain and reach a level that no step changes mid-chunk.
    float sustain = -1.0f;
    int retriggerCall = -1;   // the fourth voice starts again before this call
    bool envToFxMix = false;  // envelope 3 read by an effect mix
    // Above 0: FM and noise oscillators (grit among them) beside wavetable and analog ones, with
    // this many unison voices.
    float mixedUnison = 0.0f;
};

// Wavetable, analog, FM and noise oscillators in one voice.
void addMixedOscillators(Patch& p, float unison)
{
    const OscSettings table = p.osc[0];
    const struct {
        int type, shape;
        float ratio, index;
        int grit;
        float pan;
    } extra[] = {
        {OscType::Fm, 0, 2.0f, 1.5f, 0, 0.2f},
        {OscType::Noise, NoiseColour::Pink, 1, 0, 0, -0.4f},
        {OscType::Analog, 2, 1, 0, 0, 0.0f},
        {OscType::Fm, 0, 3.0f, 4.0f, 1, -0.3f},
        {OscType::Fm, 0, 0.5f, 7.0f, 0, 0.6f},
        {OscType::Noise, NoiseColour::Brown, 1, 0, 0, 0.1f},
        {OscType::Noise, NoiseColour::White, 1, 0, 0, 0.0f},
    };
    int n = 1;
    for (const auto& e : extra) {
        OscSettings& o = p.osc[n++];
        o = table;
        o.type = e.type;
        o.shape = e.shape;
        o.ratio = e.ratio;
        o.index = e.index;
        o.grit = e.grit;
        o.pan = e.pan;
        o.pitch = static_cast<float>(3 * n);
        o.level = 0.3f;
    }
    p.unison = {unison, 14.0f, 0.6f, 1.0f};
}

// A double's bits as two floats, for the bit comparison.
void pushBits(std::vector<float>& out, double x)
{
    float halves[2];
    std::memcpy(halves, &x, sizeof x);
    out.insert(out.end(), halves, halves + 2);
}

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
    p.env[0] = {0.002f, 0.05f, 0.6f, 0.0005f};
    if (c.sustain >= 0.0f)
        for (int e = 0; e < kEnvCount; ++e)
            p.env[e] = {0.001f * static_cast<float>(e + 1), 0.0f, c.sustain, 0.0005f * static_cast<float>(e + 1)};
    if (c.slotToFxMix)
        p.route[ModDest::Fx1Mix][0] = {ModSource::Slot1, 0.5f};
    if (c.envToFxMix)
        p.route[ModDest::Fx1Mix][1] = {ModSource::Env3, 0.5f};
    if (c.mixedUnison > 0.0f)
        addMixedOscillators(p, c.mixedUnison);
    rig.engine->renderOptions.voiceLanes = lanes;
    rig.engine->renderOptions.entryLanes = lanes;
    rig.settle();
    for (int v = 0; v < c.voices; ++v)
        rig.play(v, 40 + 5 * v, 60 + 3 * v);

    Outcome out;
    for (int call = 0; call < 12; ++call) {
        if (call == c.retriggerCall)
            rig.play(3, 47, 90);
        if (call == c.releaseCall)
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
                          static_cast<float>(voice.osc[0].phase)});
        for (const OscState& osc : voice.osc) {
            pushBits(out.state, osc.phase);
            pushBits(out.state, osc.fmPhase);
            for (const double phase : osc.unisonPhase)
                pushBits(out.state, phase);
            out.state.insert(out.state.end(), {osc.gritFeedback, osc.brown, osc.pink[0], osc.pink[5]});
            pushBits(out.state, static_cast<double>(osc.randomState));
        }
        for (const EnvState& env : voice.env)
            out.state.insert(out.state.end(), {static_cast<float>(env.stage), static_cast<float>(env.level),
                                               static_cast<float>(env.level - static_cast<float>(env.level))});
    }
    return out;
}

TEST(VoiceLanes, GiveTheBitsOfTheRenderWithoutThem)
{
    const Case cases[] = {
        {.what = "one voice", .voices = 1},
        {.what = "three voices, Init", .voices = 3, .init = true},
        {.what = "sixteen voices", .voices = 16},
        {.what = "nine voices ending mid-chunk", .voices = 9, .init = true, .releaseCall = 1},
        {.what = "a stolen voice fading out", .voices = 6, .steal = true},
        {.what = "a slot read by an effect mix", .voices = 5, .init = true, .slotToFxMix = true},
        {.what = "a moving cutoff", .voices = 7, .moveCutoff = true},
        {.what = "a filter state gone infinite", .voices = 4, .nanInput = true},
        {.what = "everything at once, 32 voices",
         .voices = 32,
         .init = true,
         .releaseCall = 1,
         .steal = true,
         .slotToFxMix = true,
         .moveCutoff = true,
         .nanInput = true},
        // Envelopes that reach a level no step changes, and leave it by a release or a new note.
        {.what = "envelopes settling mid-chunk", .voices = 5, .sustain = 0.45f},
        {.what = "settled envelopes released", .voices = 8, .init = true, .releaseCall = 8, .sustain = 0.7f},
        {.what = "a settled voice started again", .voices = 6, .sustain = 0.3f, .retriggerCall = 7},
        {.what = "sustain 1", .voices = 12, .releaseCall = 9, .sustain = 1.0f},
        {.what = "sustain 0", .voices = 13, .init = true, .releaseCall = 9, .sustain = 0.0f},
        {.what = "a settled envelope read by an effect mix",
         .voices = 10,
         .init = true,
         .sustain = 0.5f,
         .envToFxMix = true},
        {.what = "an envelope read by an effect mix", .voices = 11, .envToFxMix = true},
        {.what = "settled envelopes, moving cutoff, steal",
         .voices = 15,
         .steal = true,
         .moveCutoff = true,
         .sustain = 0.6f,
         .retriggerCall = 10},
        {.what = "FM and noise beside tables, one voice", .voices = 1, .mixedUnison = 1.0f},
        {.what = "FM and noise beside tables, six voices", .voices = 6, .mixedUnison = 1.0f},
        {.what = "unison 3 FM and noise, voices ending mid-chunk", .voices = 9, .releaseCall = 1, .mixedUnison = 3.0f},
        {.what = "unison 8 FM and noise, a steal", .voices = 5, .steal = true, .mixedUnison = 8.0f},
        {.what = "unison 5 FM and noise, 32 voices, settled and started again",
         .voices = 32,
         .releaseCall = 9,
         .sustain = 0.5f,
         .retriggerCall = 6,
         .mixedUnison = 5.0f},
        {.what = "unison 2 FM and noise, a moving cutoff", .voices = 7, .moveCutoff = true, .mixedUnison = 2.0f},
    };
    const WideKernelSwitch restore;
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
