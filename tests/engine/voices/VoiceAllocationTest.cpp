/*
 * Checks how the engine picks, steals, restarts and starts voices. Each test makes its own
 * EngineHost, prepared at 48000 Hz with 512-sample blocks. It then either plants voice fields
 * directly or sends note events through renderBlocks or handleEvent, and reads the engine's voice
 * array afterwards. findVoice is tested alone with a polyphony limit and hand-set voices. The
 * other tests go through the event path (note on, note off, mono glide) or call startVoice
 * directly to check start phases, clamping and start stamps.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/host/EngineHostFixture.h"

namespace vantik {
namespace {

using namespace hosttest;

// One voice to mark active before findVoice runs: its index in e.voices, the stage and level of
// envelope 1, and its startStamp.
struct VoiceSetup {
    int index;
    EnvStage stage;
    float level;
    std::uint32_t stamp;
};

// The expected index in each case follows one order. Below the limit, the lowest index that is not
// active wins. At or above the limit, the releasing voice with the lowest envelope 1 level wins.
// With no releasing voice, the smallest start stamp wins. Ties go to the lower index.
TEST(VoiceAllocation, FinderTakesFreeBelowTheLimitThenQuietestReleasingThenOldest)
{
    using S = EnvStage;
    struct Case {
        const char* what;
        int limit;
        std::vector<VoiceSetup> active;
        int expected;
    };
    // Worked cases. At limit 4 with stamps 7, 4, 5, 6, voice 1 (stamp 4) is taken. At limit 2,
    // stamps 0xFFFFFFF0 and 5 give voice 1, so the stamps are compared as unsigned; as signed
    // values the first would be the oldest.
    const Case cases[] = {
        {"nothing sounds", 8, {}, 0},
        {"first free voice below the limit", 8, {{0, S::Sustain, 0.8f, 1}, {1, S::Sustain, 0.8f, 2}}, 2},
        {"a hole is free", 8, {{0, S::Sustain, 0.8f, 1}, {2, S::Sustain, 0.8f, 2}}, 1},
        {"at the limit the oldest goes although voices are free",
         4,
         {{0, S::Sustain, 0.8f, 7}, {1, S::Sustain, 0.8f, 4}, {2, S::Decay, 0.8f, 5}, {3, S::Attack, 0.1f, 6}},
         1},
        {"at the limit the quietest releasing goes",
         4,
         {{0, S::Release, 0.5f, 1}, {1, S::Sustain, 0.8f, 2}, {2, S::Release, 0.3f, 3}, {3, S::Release, 0.4f, 4}},
         2},
        {"equal releasing levels: earlier voice",
         4,
         {{0, S::Sustain, 0.8f, 1}, {1, S::Release, 0.3f, 2}, {2, S::Sustain, 0.8f, 3}, {3, S::Release, 0.3f, 4}},
         1},
        {"releasing wins over a free voice at the limit", 2, {{5, S::Sustain, 0.8f, 1}, {9, S::Release, 0.9f, 2}}, 9},
        {"above the limit too", 1, {{4, S::Sustain, 0.8f, 3}, {6, S::Sustain, 0.8f, 2}}, 6},
        {"stamps compare unsigned", 2, {{0, S::Sustain, 0.8f, 0xFFFFFFF0u}, {1, S::Sustain, 0.8f, 5}}, 1},
        {"equal stamps: earlier voice", 2, {{3, S::Sustain, 0.8f, 9}, {1, S::Sustain, 0.8f, 9}}, 1},
    };
    for (const Case& c : cases) {
        // A new host for each case, so no voice marked active in an earlier case is still active
        // here.
        EngineHost host;
        host.prepare(48000.0, 512);
        Engine& e = *host.engine;
        for (const VoiceSetup& s : c.active) {
            Voice& v = e.voices[size_t(s.index)];
            v.active = true;
            v.env[0].stage = s.stage;
            v.env[0].level = s.level;
            v.startStamp = s.stamp;
        }
        // Only the active flag, envelope 1 stage and level, and startStamp are planted. Every
        // other voice field is as prepare left it.
        EXPECT_EQ(e.findVoice(c.limit), c.expected) << c.what;
    }
}

// Four held notes at polyphony 4: the fifth takes a sounding voice although 28 are free.
TEST(VoiceAllocation, PolyphonyLimitStealsFromPlayedNotes)
{
    // Voices 0 to 3 take the first four notes in order. Without a note off, note 67 takes the
    // oldest voice, 0. When 62 is released at sample 100, voice 1 is the only releasing voice, so
    // it is taken instead.
    struct Case {
        bool releaseSecond;  // note 62 released before the fifth note
        int expectedVoice;
    };
    const Case cases[] = {{false, 0}, {true, 1}};
    for (const Case& c : cases) {
        EngineHost host;
        host.prepare(48000.0, 512);
        Patch p = sinePatch();
        p.global.polyphony = 4;
        // A 2 s release keeps voice 1 releasing, and still active, when note 67 arrives at sample
        // 200.
        p.env[0].r = 2.0f;
        std::vector<EngineEvent> events = {noteOn(0, 60), noteOn(1, 62), noteOn(2, 64), noteOn(3, 65)};
        if (c.releaseSecond)
            events.push_back(noteOff(100, 62));
        events.push_back(noteOn(200, 67));
        renderBlocks(host, p, events, 512);
        const Engine& e = *host.engine;
        EXPECT_EQ(activeVoices(e), 4);
        EXPECT_EQ(e.voices[size_t(c.expectedVoice)].note, 67) << c.releaseSecond;
        // Voice 4 stays off: at the limit a sounding voice is taken even though free voices
        // remain.
        EXPECT_FALSE(e.voices[4].active);
        // The stolen voice was audible, so its sound is faded out.
        EXPECT_EQ(e.voices[size_t(c.expectedVoice)].stealFade > 0.0f, true);
    }
}

TEST(VoiceAllocation, SameNoteRetriggersInPlaceUnlessItIsReleasing)
{
    EngineHost host;
    host.prepare(48000.0, 512);
    Patch p = sinePatch();
    p.env[0].r = 2.0f;
    // Two note-ons of 60 in one block end on a single voice. The changed startStamp shows the
    // second note restarted voice 0 rather than taking another voice.
    renderBlocks(host, p, {noteOn(0, 60), noteOn(100, 60)}, 512);
    EXPECT_EQ(activeVoices(*host.engine), 1);
    EXPECT_EQ(host.engine->voices[0].startStamp, 3u);
    // Now voice 0 is releasing when 60 comes again, so the new note takes voice 1. The 2 s release
    // keeps voice 0 sounding alongside it.
    renderBlocks(host, p, {noteOff(0, 60), noteOn(100, 60)}, 512);
    EXPECT_EQ(activeVoices(*host.engine), 2);
    EXPECT_EQ(host.engine->voices[1].note, 60);
    EXPECT_EQ(host.engine->voices[0].env[0].stage, EnvStage::Release);
}

TEST(VoiceAllocation, MonoWithGlideContinuesTheVoiceLegato)
{
    struct Case {
        float glide;
        bool legato;
    };
    // Glide 0.5 continues legato. Glide 0 and the very small glide 0.0008 both restart the note.
    const Case cases[] = {{0.5f, true}, {0.0f, false}, {0.0008f, false}};
    for (const Case& c : cases) {
        EngineHost host;
        host.prepare(48000.0, 512);
        Patch p = sinePatch();
        p.global.polyphony = 1;
        p.global.glide = c.glide;
        p.env[0] = {0.01f, 0.05f, 0.7f, 0.3f};
        // 24000 samples at 48000 Hz is 0.5 s, well past the 0.01 s attack and 0.05 s decay, so
        // envelope 1 is in Sustain, as the assertion checks.
        renderBlocks(host, p, {noteOn(0, 60)}, 24000);
        const Voice before = host.engine->voices[0];
        ASSERT_EQ(before.env[0].stage, EnvStage::Sustain);
        const EngineEvent second = noteOn(0, 72);
        // handleEvent is called directly, so no sample renders between the second note and the
        // checks. With glide, the pitch therefore still equals the old value.
        host.engine->handleEvent(second, p);
        const Voice& v = host.engine->voices[0];
        EXPECT_EQ(activeVoices(*host.engine), 1) << c.glide;
        EXPECT_EQ(v.note, 72);
        if (c.legato) {
            EXPECT_EQ(v.env[0].stage, EnvStage::Sustain);  // the envelopes go on
            EXPECT_EQ(v.pitch, before.pitch);              // and the pitch glides from the old note
            EXPECT_EQ(v.osc[0].phase, before.osc[0].phase);
        } else {
            // Without glide the envelopes restart from Attack and the pitch jumps straight to the
            // new note.
            EXPECT_EQ(v.env[0].stage, EnvStage::Attack);
            EXPECT_EQ(v.pitch, 72.0);
        }
    }
}

TEST(VoiceAllocation, StartPhasesComeFromTheSettingOrTheVoicesGenerator)
{
    EngineHost host;
    host.prepare(48000.0, 512);
    Engine& e = *host.engine;
    Patch p = sinePatch();
    const float settings[] = {0.3f, 1.5f, -0.2f};
    // 1.5 is clamped to 0.999, just under one cycle, and -0.2 to 0. The 0.3 is written as a float
    // so it matches the phase stored from the float setting.
    const double expected[] = {0.3f, 0.999f, 0.0};
    for (int k = 0; k < 3; ++k)
        p.osc[k].phase = settings[k];
    e.startVoice(5, 60, 100, false, p, false);
    for (int k = 0; k < 3; ++k) {
        const OscState& o = e.voices[5].osc[k];
        EXPECT_EQ(o.phase, expected[k]) << k;
        // The FM phase starts at 0.37 times the main phase. Each unison copy j starts at the main
        // phase plus 0.013 × j, for example phase + 0.039 for copy 3.
        EXPECT_EQ(o.fmPhase, 0.37 * expected[k]) << k;
        EXPECT_EQ(o.unisonPhase[3], expected[k] + 0.013 * 3) << k;
    }

    p.osc[0].randomPhase = 1;
    e.startVoice(5, 60, 100, false, p, false);
    const double first = e.voices[5].osc[0].phase;
    e.startVoice(5, 60, 100, false, p, false);
    const double second = e.voices[5].osc[0].phase;
    // Two random starts on the same voice differ, so the engine's generator moves between starts.
    // The value still stays in [0, 1).
    EXPECT_NE(first, second);
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 1.0);
    EXPECT_EQ(e.voices[5].osc[1].phase, 0.999f);  // oscillators without random phase keep theirs

    // Another engine with the same history starts with the same phases.
    EngineHost other;
    other.prepare(48000.0, 512);
    // This engine repeats e's calls, one start without random phase and then one with it. Its
    // generator is therefore where e's was, and the random phase comes out equal.
    p.osc[0].randomPhase = 0;
    other.engine->startVoice(5, 60, 100, false, p, false);
    p.osc[0].randomPhase = 1;
    other.engine->startVoice(5, 60, 100, false, p, false);
    EXPECT_EQ(other.engine->voices[5].osc[0].phase, first);
}

TEST(VoiceAllocation, StartClampsNoteAndVelocityAndStampsTheVoice)
{
    struct Case {
        int note, velocity;
        int expectedNote, expectedVelocity;
    };
    // Notes and velocities are clamped to 0..127: 200 and 300 both become 127, and -4 and -9 both
    // become 0.
    const Case cases[] = {{200, 300, 127, 127}, {-4, -9, 0, 0}, {64, 90, 64, 90}};
    EngineHost host;
    host.prepare(48000.0, 512);
    Engine& e = *host.engine;
    for (const Case& c : cases) {
        const std::uint32_t counter = e.voiceCounter;
        // The same voice 2 is restarted in every case. Each start moves voiceCounter up by one and
        // stamps the voice with the new count.
        e.startVoice(2, c.note, c.velocity, false, sinePatch(), false);
        const Voice& v = e.voices[2];
        EXPECT_EQ(v.note, c.expectedNote);
        EXPECT_EQ(v.velocity, c.expectedVelocity);
        // The starting pitch is the clamped note as a double, with no glide or tuning applied.
        EXPECT_EQ(v.pitch, double(c.expectedNote));
        EXPECT_EQ(v.startStamp, counter + 1);
        EXPECT_TRUE(v.active);
        for (const EnvState& env : v.env)
            EXPECT_EQ(env.stage, EnvStage::Attack);
    }
}

}  // namespace
}  // namespace vantik
