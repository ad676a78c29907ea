// Beside an oscillator on the general road, a chunk renders the list and the stacked (unison FM
// and noise) oscillators ahead. Their runs go across voices, the same oscillator of several voices
// side by side: every output bit and every oscillator state must be what the voice-by-voice runs
// give, on both kernel roads.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/kernels/WideKernels.h"
#include "engine/oscillators/VoiceRenderSetup.h"
#include "tests/engine/kernels/WideKernelSwitch.h"
#include "tests/engine/voices/VoiceRig.h"

namespace vantik {
namespace {

using test::WideKernelSwitch;
using voicetest::sameBits;
using voicetest::VoiceRig;

struct Stacked {
    int type;       // OscType::Fm or OscType::Noise
    int shape = 0;  // noise colour
    float ratio = 2.0f;
    int grit = 0;
    float level = 0.3f;
};

struct Case {
    const char* what;
    float unisonVoices;
    std::vector<Stacked> stacked;
    int voices;
    float release = 0.3f;  // short: voices end inside chunks, one after another
};

// A routed wavetable keeps the chunks to the list; one plain wavetable is the list.
Patch stackedPatch(const Case& c)
{
    Patch p;
    for (int n = 0; n < 2; ++n) {
        OscSettings& o = p.osc[n];
        o.enabled = 1;
        o.type = OscType::Wavetable;
        o.shape = 3 + 4 * n;
        o.position = 0.3f;
        o.level = 0.3f;
    }
    p.route[ModDest::OscPitch + 1][0] = {ModSource::Env2, 0.3f};
    for (std::size_t j = 0; j < c.stacked.size(); ++j) {
        const Stacked& s = c.stacked[j];
        OscSettings& o = p.osc[2 + j];
        o.enabled = 1;
        o.type = s.type;
        o.shape = s.shape;
        o.position = 0.2f + 0.15f * static_cast<float>(j);
        o.level = s.level;
        o.ratio = s.ratio;
        o.index = 1.4f + 0.5f * static_cast<float>(j);
        o.grit = s.grit;
        o.pitch = static_cast<float>(j % 3) * 5.0f;
        o.pan = -0.5f + 0.3f * static_cast<float>(j);
    }
    p.unison = {c.unisonVoices, 16.0f, 0.6f, 1.0f};
    p.filter.cutoff = 3000.0f;
    p.env[0] = {0.002f, 0.05f, 0.6f, c.release};
    p.env[1] = {0.01f, 0.2f, 0.3f, 0.2f};
    return p;
}

struct Outcome {
    std::vector<float> left, right;
    std::vector<OscState> states;  // every voice's, sounding or not
    std::uint64_t chunks = 0;
};

Outcome render(const Case& c, bool acrossVoices)
{
    VoiceRig rig(96000.0, 48000.0);
    rig.patch = stackedPatch(c);
    rig.engine->renderOptions.entryLanes = acrossVoices;
    rig.settle();
    for (int v = 0; v < c.voices; ++v)
        rig.play(v, 40 + 5 * v, 50 + 9 * v);
    Outcome out;
    rig.renderCalls(4, 173, out.left, out.right);
    // Releases spread over the calls, so voices end while others go on.
    for (int call = 0; call < 6; ++call) {
        for (int v = call; v < c.voices; v += 3)
            rig.engine->releaseVoice(v);
        rig.renderCalls(1, 173, out.left, out.right);
    }
    rig.renderCalls(4, 173, out.left, out.right);
    for (int v = 0; v < c.voices; ++v)
        for (const OscState& s : rig.voice(v).osc)
            out.states.push_back(s);
    out.chunks = rig.engine->renderStats.chunks;
    return out;
}

TEST(StackedRuns, AcrossVoicesGiveEachVoiceTheBitsOfItsOwnRuns)
{
    const Stacked fm{OscType::Fm};
    const Stacked wideFm{OscType::Fm, 0, 31.0f};  // modulator steps past half a cycle at the top notes
    const Stacked gritFm{OscType::Fm, 0, 3.0f, 1};
    const Stacked silentFm{OscType::Fm, 0, 2.0f, 0, 0.0f};
    const Stacked white{OscType::Noise, NoiseColour::White};
    const Stacked pink{OscType::Noise, NoiseColour::Pink};
    const Stacked brown{OscType::Noise, NoiseColour::Brown};
    const Case cases[] = {
        {"FM, 2 copies, 8 voices", 2.0f, {fm, fm}, 8},
        {"FM, 2 copies, 5 voices ending inside chunks", 2.0f, {fm, wideFm}, 5, 0.0005f},
        {"FM, 3 copies, 7 voices", 3.0f, {fm, wideFm}, 7},
        {"FM, 8 copies, 6 voices ending inside chunks", 8.0f, {fm}, 6, 0.0005f},
        {"FM with grit beside a silent one, 3 voices", 2.0f, {gritFm, silentFm, fm}, 3},
        {"noise colours, 8 voices ending inside chunks", 2.0f, {white, pink, brown}, 8, 0.0005f},
        {"noise, 5 voices", 4.0f, {pink, brown}, 5},
        {"one voice", 2.0f, {fm, white}, 1, 0.0005f},
        {"FM and noise, 6 copies, 7 voices ending inside chunks", 6.0f, {brown, fm, white, wideFm}, 7, 0.0005f},
    };
    const WideKernelSwitch restore;
    for (const bool wide : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (wide ? ", wide kernels" : ""));
            setWideKernelsEnabled(wide);
            OscRoad road[kOscCount];
            bool routed[kOscCount];
            classifyOscillators(stackedPatch(c), road, routed);
            ASSERT_EQ(road[1], OscRoad::General);
            for (std::size_t j = 0; j < c.stacked.size(); ++j)
                ASSERT_EQ(road[2 + j], OscRoad::Stacked) << j;

            const Outcome across = render(c, true);
            const Outcome each = render(c, false);
            EXPECT_GT(across.chunks, 0u);
            EXPECT_TRUE(sameBits(across.left, each.left));
            EXPECT_TRUE(sameBits(across.right, each.right));
            ASSERT_EQ(across.states.size(), each.states.size());
            for (std::size_t k = 0; k < each.states.size(); ++k)
                EXPECT_EQ(std::memcmp(&across.states[k], &each.states[k], sizeof(OscState)), 0)
                    << "voice " << k / kOscCount << " oscillator " << k % kOscCount;
        }
}

}  // namespace
}  // namespace vantik
