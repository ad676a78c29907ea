// Voices with oscillators on the general road run ahead over chunks: their modulation sources
// first, then one oscillator after another, table reads and FM reads of several samples side by
// side; voices on the list road take their chunk's oscillators and run only their sources ahead. Every output bit, phase and meter must be what the sample-by-sample order gives, on both
// kernel roads.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/kernels/WideKernels.h"
#include "tests/engine/kernels/WideKernelSwitch.h"
#include "tests/engine/voices/VoiceRig.h"

namespace vantik {
namespace {

using test::WideKernelSwitch;
using voicetest::RigRender;
using voicetest::sameBits;
using voicetest::VoiceRig;

enum Mod : unsigned {
    Vibrato = 1,         // pitch from an LFO
    Sweep = 2,           // position from envelope 2 and an LFO
    Tremolo = 4,         // level from an LFO, deep enough to fall silent at times
    AutoPan = 8,         // pan from an LFO
    WheelPosition = 16,  // position from macro 1, which the modulation wheel moves
    IndexSweep = 32,     // FM index from envelope 2 and an LFO, through the upper clamp
    FilterSweep = 64,    // both filters' cutoffs and resonances from the envelopes and LFOs, with drive
};

// Which of the modulated oscillators are FM.
enum class Fm {
    None,
    Pair,  // oscillators 0 and 1, the second at a ratio whose modulator steps pass half a cycle
    Grit,  // the pair with grit
};

struct Case {
    const char* what;
    unsigned mods;
    float unisonVoices;
    int hires;
    float release = 0.3f;     // short: voices end inside a chunk
    int listOscillators = 0;  // plain wavetables beside the modulated ones
    bool noiseFirst = false;  // a modulated noise oscillator 0 beside a sample-and-hold slot
    float glide = 0.0f;
    bool detuneRouted = false;  // unison detune from an LFO
    bool wheelMoves = false;    // the modulation wheel moves while the chord is held
    Fm fm = Fm::None;
    int filter1 = FilterType::SvfLowPass;
    int filter2 = -1;  // none
    int route = FilterRouting::Serial;
    bool filterMoves = false;  // the filter settings move while the chord is held
    float pd = 0.0f;           // phase distortion on every oscillator
    float sync = 0.0f;         // hard sync on every oscillator
};

Patch aheadPatch(const Case& c)
{
    Patch p;
    const int modulated = 3;
    for (int n = 0; n < modulated + c.listOscillators; ++n) {
        OscSettings& o = p.osc[n];
        o.enabled = 1;
        o.type = n % 2 == 0 ? OscType::Wavetable : OscType::Analog;
        o.shape = n % 2 == 0 ? 4 + 3 * n : 1 + n % 5;
        o.position = 0.35f + 0.1f * static_cast<float>(n);
        o.level = 0.3f;
        o.pitch = static_cast<float>(n % 3) * 7.0f;
        o.pan = -0.5f + 0.25f * static_cast<float>(n);
        o.pd = c.pd;
        o.sync = c.sync;
    }
    if (c.fm != Fm::None)
        for (int n = 0; n < 2; ++n) {
            OscSettings& o = p.osc[n];
            o.type = OscType::Fm;
            o.ratio = n == 0 ? 2.0f : 31.0f;
            o.index = n == 0 ? 2.2f : 0.8f;
            o.pitch = n == 0 ? 0.0f : 24.0f;
            o.grit = c.fm == Fm::Grit ? 1 : 0;
        }
    for (int n = 0; n < modulated; ++n) {
        if ((c.mods & Vibrato) != 0)
            p.route[ModDest::OscPitch + n][0] = {ModSource::Slot1, 0.02f};
        if ((c.mods & Sweep) != 0) {
            p.route[ModDest::OscPosition + n][0] = {ModSource::Env2, 0.3f};
            p.route[ModDest::OscPosition + n][1] = {ModSource::Slot2, 0.25f};
        }
        if ((c.mods & Tremolo) != 0)
            p.route[ModDest::OscLevel + n][0] = {ModSource::Slot3, -1.0f};
        if ((c.mods & AutoPan) != 0)
            p.route[ModDest::OscPan + n][0] = {ModSource::Slot2, 0.6f};
        if ((c.mods & WheelPosition) != 0)
            p.route[ModDest::OscPosition + n][2] = {ModSource::Macro1, 0.5f};
        if ((c.mods & IndexSweep) != 0) {
            p.route[ModDest::OscFmIndex + n][0] = {ModSource::Env2, 1.5f};
            p.route[ModDest::OscFmIndex + n][1] = {ModSource::Slot2, 1.2f};
        }
    }
    if (c.noiseFirst) {
        p.osc[0].type = OscType::Noise;
        p.osc[0].shape = 1;
        p.mod[3].shape = LfoShape::SampleHold;
        p.route[ModDest::OscLevel + 0][1] = {ModSource::Slot4, 0.2f};
    }
    if (c.detuneRouted)
        p.route[ModDest::UnisonDetune][0] = {ModSource::Slot1, 0.3f};
    // Fast slots, so each moves through its whole range within the render.
    p.mod[0].rate = 31.0f;
    p.mod[1].rate = 17.0f;
    p.mod[2].rate = 40.0f;
    p.mod[3].rate = 37.0f;
    p.unison = {c.unisonVoices, 14.0f, 0.6f, 0.9f};
    p.global.hires = c.hires;
    p.global.glide = c.glide;
    p.filter.cutoff = 3000.0f;
    p.filter.res = 0.25f;
    p.filter.type = c.filter1;
    if (c.filter2 >= 0) {
        p.filter.filter2On = 1;
        p.filter.filter2Type = c.filter2;
        p.filter.route = c.route;
        p.filter.filter2Cutoff = 900.0f;
        p.filter.filter2Res = 0.3f;
    }
    if ((c.mods & FilterSweep) != 0) {
        p.filter.env = 30.0f;
        p.filter.drive = 0.4f;
        p.route[ModDest::FilterCutoff][0] = {ModSource::Slot1, 0.4f};
        p.route[ModDest::FilterRes][0] = {ModSource::Slot2, 0.5f};
        p.route[ModDest::Filter2Cutoff][0] = {ModSource::Slot3, 0.6f};
        p.route[ModDest::Filter2Res][0] = {ModSource::Env2, 0.4f};
    }
    p.env[0] = {0.002f, 0.05f, 0.6f, c.release};
    p.env[1] = {0.01f, 0.2f, 0.3f, 0.2f};
    return p;
}

// The end of a render: voice 2 takes a new note, then the chord is released; the phases of the
// voices still sounding and the meters go into out.
void finishRender(VoiceRig& rig, int newNote, RigRender& out)
{
    rig.play(2, newNote, 90);
    rig.renderCalls(4, 149, out.left, out.right);
    for (int v = 0; v < 6; ++v)
        rig.engine->releaseVoice(v);
    rig.renderCalls(6, 149, out.left, out.right);
    out.takeSoundingPhases(rig, 6);
    for (int n = 0; n < kOscCount; ++n)
        out.meters.push_back(rig.meters[MeterIndex::OscPeak + n]);
    for (int m = 0; m < kModSourceCount; ++m)
        out.meters.push_back(rig.meters[MeterIndex::SourceValue + m]);
    out.meters.push_back(rig.meters[MeterIndex::Cutoff]);
    out.chunks = rig.engine->renderStats.aheadChunks;
}

// Every bit of a render ahead against the plain one, which runs no chunk ahead and is audible.
void expectSameRender(const RigRender& ahead, const RigRender& plain, bool allEnd)
{
    EXPECT_EQ(plain.chunks, 0u);
    EXPECT_TRUE(sameBits(ahead.left, plain.left));
    EXPECT_TRUE(sameBits(ahead.right, plain.right));
    EXPECT_EQ(ahead.phases, plain.phases);
    EXPECT_TRUE(sameBits(ahead.meters, plain.meters));
    EXPECT_EQ(ahead.activeAtEnd, plain.activeAtEnd);
    if (allEnd) {
        EXPECT_EQ(plain.activeAtEnd, 0);
    }
    float peak = 0.0f;
    for (const float x : plain.left)
        peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.01f);
}

RigRender render(const Case& c, bool ahead)
{
    VoiceRig rig(96000.0, 48000.0);
    rig.patch = aheadPatch(c);
    rig.engine->renderOptions.generalAhead = ahead;
    rig.settle();
    const int notes[] = {40, 52, 59, 64, 71, 83};
    for (int v = 0; v < 6; ++v)
        rig.play(v, notes[v], 50 + 12 * v);
    RigRender out;
    rig.renderCalls(24, 149, out.left, out.right);  // every slot's phase wraps at least once
    if (c.filterMoves) {
        // The smoothed filter controls glide from sample to sample inside the chunks.
        rig.patch.filter.cutoff = 700.0f;
        rig.patch.filter.res = 0.7f;
        rig.patch.filter.drive = 0.8f;
        rig.patch.filter.filter2Cutoff = 2400.0f;
        rig.patch.filter.filter2Res = 0.1f;
        rig.renderCalls(12, 149, out.left, out.right);
    }
    if (c.wheelMoves) {
        // Chunks wait for the wheel to arrive (a few thousand samples), then run ahead again.
        rig.engine->modWheel = 0.7f;
        rig.renderCalls(60, 149, out.left, out.right);
    }
    finishRender(rig, 62, out);  // a glide from the old pitch, where there is one
    return out;
}

TEST(AheadChunks, GiveTheBitsOfTheSampleBySampleOrder)
{
    const Case cases[] = {
        {"vibrato and sweep, unison 3, cubic", Vibrato | Sweep, 3.0f, 1},
        {"vibrato and sweep, unison 1", Vibrato | Sweep, 1.0f, 0},
        {"sweep, unison 8, linear", Sweep, 8.0f, 0},
        {"tremolo falling silent, unison 2", Tremolo | Sweep, 2.0f, 1},
        {"auto-pan, unison 4", AutoPan | Vibrato, 4.0f, 0},
        {"auto-pan, unison 1", AutoPan, 1.0f, 1},
        {"position from the wheel, which moves", WheelPosition | Vibrato, 3.0f, 1, 0.3f, 0, false, 0.0f, false, true},
        {"voices ending inside chunks", Vibrato | Sweep, 3.0f, 1, 0.0005f},
        {"beside list oscillators", Sweep, 3.0f, 1, 0.3f, 2},
        {"beside list oscillators, linear", Vibrato, 2.0f, 0, 0.3f, 3},
        {"modulated noise first with sample-and-hold", Sweep | Tremolo, 3.0f, 1, 0.3f, 1, true},
        {"modulated noise first, unison 1, auto-pan", Sweep | AutoPan, 1.0f, 0, 0.3f, 0, true},
        {"with glide", Vibrato | Sweep, 3.0f, 1, 0.3f, 0, false, 0.05f},
        {"routed detune", Sweep, 4.0f, 1, 0.3f, 0, false, 0.0f, true},
        {.what = "FM, routed index, unison 1", .mods = IndexSweep, .unisonVoices = 1.0f, .hires = 0, .fm = Fm::Pair},
        {.what = "FM, routed pitch and index, unison 3",
         .mods = Vibrato | IndexSweep,
         .unisonVoices = 3.0f,
         .hires = 1,
         .fm = Fm::Pair},
        {.what = "FM, tremolo falling silent, unison 8",
         .mods = Tremolo | Vibrato,
         .unisonVoices = 8.0f,
         .hires = 0,
         .fm = Fm::Pair},
        {.what = "FM, auto-pan, unison 2",
         .mods = AutoPan | IndexSweep,
         .unisonVoices = 2.0f,
         .hires = 1,
         .fm = Fm::Pair},
        {.what = "FM, voices ending inside chunks",
         .mods = Vibrato | IndexSweep,
         .unisonVoices = 5.0f,
         .hires = 0,
         .release = 0.0005f,
         .fm = Fm::Pair},
        {.what = "FM beside list oscillators, routed detune",
         .mods = Vibrato,
         .unisonVoices = 4.0f,
         .hires = 0,
         .listOscillators = 2,
         .detuneRouted = true,
         .fm = Fm::Pair},
        {.what = "FM with grit, unison 2",
         .mods = Vibrato | IndexSweep,
         .unisonVoices = 2.0f,
         .hires = 0,
         .fm = Fm::Grit},
        {.what = "swept ladder into a swept band-pass",
         .mods = Vibrato | FilterSweep,
         .unisonVoices = 3.0f,
         .hires = 1,
         .filter1 = FilterType::LadderLowPass,
         .filter2 = FilterType::SvfBandPass},
        {.what = "swept filters in parallel, settings moving, voices ending inside chunks",
         .mods = Sweep | FilterSweep,
         .unisonVoices = 2.0f,
         .hires = 0,
         .release = 0.0005f,
         .filter1 = FilterType::SvfHighPass,
         .filter2 = FilterType::LadderBandPass,
         .route = FilterRouting::Parallel,
         .filterMoves = true},
        {.what = "swept state-variable band-pass alone, settings moving",
         .mods = Vibrato | FilterSweep,
         .unisonVoices = 2.0f,
         .hires = 1,
         .filter1 = FilterType::SvfBandPass,
         .filterMoves = true},
        {.what = "swept state-variable filters in series, voices ending inside chunks",
         .mods = Sweep | FilterSweep,
         .unisonVoices = 3.0f,
         .hires = 0,
         .release = 0.0005f,
         .filter1 = FilterType::SvfLowPass,
         .filter2 = FilterType::SvfHighPass},
        {.what = "swept state-variable filters in parallel, settings moving",
         .mods = AutoPan | FilterSweep,
         .unisonVoices = 1.0f,
         .hires = 1,
         .filter1 = FilterType::SvfHighPass,
         .filter2 = FilterType::SvfBandPass,
         .route = FilterRouting::Parallel,
         .filterMoves = true},
        {.what = "phase distortion, vibrato and sweep, unison 3, cubic",
         .mods = Vibrato | Sweep,
         .unisonVoices = 3.0f,
         .hires = 1,
         .pd = 0.35f},
        {.what = "phase distortion on unmodulated oscillators too, unison 8",
         .mods = Tremolo,
         .unisonVoices = 8.0f,
         .hires = 0,
         .listOscillators = 2,
         .pd = 0.9f},
        {.what = "hard sync, vibrato, unison 4", .mods = Vibrato, .unisonVoices = 4.0f, .hires = 0, .sync = 0.4f},
        {.what = "hard sync with phase distortion, unison 1, voices ending inside chunks",
         .mods = Sweep | AutoPan,
         .unisonVoices = 1.0f,
         .hires = 1,
         .release = 0.0005f,
         .pd = 0.2f,
         .sync = 0.8f},
        {.what = "hard sync on unmodulated oscillators too, routed detune, unison 3",
         .mods = Tremolo,
         .unisonVoices = 3.0f,
         .hires = 0,
         .listOscillators = 2,
         .detuneRouted = true,
         .sync = 0.15f},
        {.what = "filter settings moving beside list oscillators",
         .mods = Vibrato,
         .unisonVoices = 2.0f,
         .hires = 0,
         .listOscillators = 2,
         .filter1 = FilterType::LadderHighPass,
         .filter2 = FilterType::SvfLowPass,
         .filterMoves = true},
    };
    const WideKernelSwitch restore;
    for (const bool wide : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (wide ? ", wide kernels" : ""));
            setWideKernelsEnabled(wide);
            const RigRender ahead = render(c, true);
            EXPECT_GT(ahead.chunks, 0u);
            expectSameRender(ahead, render(c, false), c.release < 0.01f);
        }
}

// Voices whose every oscillator is on the list road (or a plain noise or FM one) take whole
// chunks ahead: the chunk holds their oscillators, and only the sources are ticked ahead before
// the filters run voice by voice.
struct ListCase {
    const char* what;
    unsigned slots = 0;  // ListSlot bits
    int filter1 = FilterType::LadderLowPass;
    bool staggered = false;   // the chord's notes start on different samples
    float release = 0.3f;     // short: voices end inside a chunk
    bool ticked = false;      // plain FM and noise oscillators beside the tables
    bool noiseFirst = false;  // oscillator 0 is a plain noise beside the sample-and-hold slot
    float unisonVoices = 1.0f;
    float glide = 0.0f;
    bool fastLowPass = true;
    bool voiceLanes = true;  // off: the fast low-pass runs sample by sample inside chunks
    bool expectAhead = true;
};

enum ListSlot : unsigned {
    CutoffLfo = 1,   // cutoff and resonance from two sine slots
    HeldCutoff = 2,  // cutoff from a sample-and-hold slot
    Filter2Lfo = 4,  // a second filter, its cutoff from a triangle slot
};

Patch listPatch(const ListCase& c)
{
    Patch p;
    for (int n = 0; n < 3; ++n) {
        OscSettings& o = p.osc[n];
        o.enabled = 1;
        o.type = n % 2 == 0 ? OscType::Wavetable : OscType::Analog;
        o.shape = n % 2 == 0 ? 4 + 3 * n : 2 + n;
        o.position = 0.3f + 0.2f * static_cast<float>(n);
        o.level = 0.3f;
        o.pitch = static_cast<float>(n) * 7.0f;
        o.pan = -0.4f + 0.4f * static_cast<float>(n);
    }
    if (c.ticked) {
        p.osc[3] = p.osc[0];
        p.osc[3].type = OscType::Fm;
        p.osc[3].ratio = 2.0f;
        p.osc[3].index = 2.5f;
        p.osc[4] = p.osc[3];
        p.osc[4].type = OscType::Noise;
        p.osc[4].shape = NoiseColour::Pink;
    }
    if (c.noiseFirst) {
        p.osc[0].type = OscType::Noise;
        p.osc[0].shape = NoiseColour::Pink;
    }
    if ((c.slots & CutoffLfo) != 0) {
        p.route[ModDest::FilterCutoff][0] = {ModSource::Slot1, 0.4f};
        p.route[ModDest::FilterRes][0] = {ModSource::Slot2, 0.5f};
        p.filter.env = 24.0f;
    }
    if ((c.slots & HeldCutoff) != 0) {
        p.mod[3].shape = LfoShape::SampleHold;
        p.route[ModDest::FilterCutoff][1] = {ModSource::Slot4, 0.3f};
    }
    if ((c.slots & Filter2Lfo) != 0) {
        p.mod[2].shape = LfoShape::Triangle;
        p.filter.filter2On = 1;
        p.filter.filter2Type = FilterType::SvfBandPass;
        p.filter.filter2Cutoff = 1200.0f;
        p.filter.filter2Res = 0.3f;
        p.route[ModDest::Filter2Cutoff][0] = {ModSource::Slot3, 0.6f};
    }
    p.mod[0].rate = 31.0f;
    p.mod[1].rate = 17.0f;
    p.mod[2].rate = 40.0f;
    p.mod[3].rate = 37.0f;
    p.unison = {c.unisonVoices, 14.0f, 0.6f, 0.9f};
    p.global.glide = c.glide;
    p.filter.type = c.filter1;
    p.filter.cutoff = 2500.0f;
    p.filter.res = 0.3f;
    p.env[0] = {0.002f, 0.05f, 0.6f, c.release};
    p.env[1] = {0.01f, 0.2f, 0.3f, 0.2f};
    return p;
}

RigRender renderList(const ListCase& c, bool ahead)
{
    VoiceRig rig(96000.0, 48000.0);
    rig.patch = listPatch(c);
    rig.engine->renderOptions.generalAhead = ahead;
    rig.engine->renderOptions.fastLowPass = c.fastLowPass;
    rig.engine->renderOptions.voiceLanes = c.voiceLanes;
    rig.settle();
    const int notes[] = {41, 53, 60, 65, 72, 84};
    RigRender out;
    for (int v = 0; v < 6; ++v) {
        rig.play(v, notes[v], 60 + 10 * v);
        if (c.staggered)
            rig.renderCalls(1, 13 + 7 * v, out.left, out.right);
    }
    rig.renderCalls(24, 149, out.left, out.right);  // every slot's phase wraps at least once
    finishRender(rig, 63, out);
    return out;
}

TEST(AheadChunks, OfListRoadVoicesGiveTheBitsOfTheSampleBySampleOrder)
{
    const ListCase cases[] = {
        {.what = "chord on one sample, slots in step", .slots = CutoffLfo},
        {.what = "staggered chord", .slots = CutoffLfo, .staggered = true},
        {.what = "sample-and-hold, unison 3", .slots = CutoffLfo | HeldCutoff, .unisonVoices = 3.0f},
        {.what = "staggered sample-and-hold, second filter",
         .slots = HeldCutoff | Filter2Lfo,
         .filter1 = FilterType::SvfHighPass,
         .staggered = true},
        {.what = "voices ending inside chunks", .slots = CutoffLfo, .release = 0.0005f},
        {.what = "FM and noise beside the tables, unison 4",
         .slots = CutoffLfo | HeldCutoff,
         .ticked = true,
         .unisonVoices = 4.0f},
        {.what = "FM and noise ending inside chunks, staggered",
         .slots = HeldCutoff,
         .staggered = true,
         .release = 0.0005f,
         .ticked = true,
         .unisonVoices = 2.0f},
        {.what = "noise first beside sample-and-hold", .slots = HeldCutoff, .noiseFirst = true},
        {.what = "with glide", .slots = CutoffLfo, .glide = 0.05f},
        {.what = "plain low-pass, fast path off",
         .filter1 = FilterType::SvfLowPass,
         .staggered = true,
         .fastLowPass = false},
        {.what = "plain low-pass, fast path on",
         .filter1 = FilterType::SvfLowPass,
         .ticked = true,
         .unisonVoices = 3.0f,
         .expectAhead = false},
        {.what = "plain low-pass, fast path on without voice lanes",
         .filter1 = FilterType::SvfLowPass,
         .staggered = true,
         .voiceLanes = false,
         .expectAhead = false},
    };
    const WideKernelSwitch restore;
    for (const bool wide : {false, true})
        for (const ListCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (wide ? ", wide kernels" : ""));
            setWideKernelsEnabled(wide);
            const RigRender ahead = renderList(c, true);
            EXPECT_EQ(ahead.chunks > 0, c.expectAhead);
            expectSameRender(ahead, renderList(c, false), c.release < 0.01f);
        }
}

}  // namespace
}  // namespace vantik
