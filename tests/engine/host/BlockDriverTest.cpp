/*
 * Tests how the host driver turns one block of timed events into engine actions. An event at
 * position n sounds from sample n. An event at or past the block's end is dropped together with
 * every event after it in the list. Positions that are negative or earlier than the current one
 * act at once, and events sharing a position apply in list order. Long host blocks are rendered in
 * pieces of the maximum block. The tests also cover wheels and controllers, the sustain pedal, the
 * arpeggiator's held list and release-all. Host wraps an EngineHost prepared at 48 kHz and exposes
 * its engine, so tests can inspect voices directly after each block.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/host/EngineHostFixture.h"

namespace vantik {
namespace {

using namespace hosttest;

// host is declared before e, so the engine exists by the time e is bound to it; reordering these
// two members would bind e too early.
struct Host {
    EngineHost host;
    Engine& e;
    explicit Host(int maxBlock = 512) : e(*host.engine) { host.prepare(48000.0, maxBlock); }
    // Takes events by value, so the data pointer handed to render stays valid for the whole call;
    // count sets both the output length and the block length.
    Stereo block(const Patch& p, std::vector<EngineEvent> events, int count)
    {
        Stereo out{std::vector<float>(size_t(count)), std::vector<float>(size_t(count))};
        host.render(out.left.data(), out.right.data(), count, p, events.data(), int(events.size()));
        return out;
    }
};

TEST(BlockDriver, AnEventAtSampleNSoundsFromSampleN)
{
    struct Case {
        int maxBlock;
        int count;
        int position;
    };
    // Cases with a maximum block of 16 place events inside a piece (700 = 16·43 + 12) and exactly
    // at a piece's start (16).
    const Case cases[] = {{512, 512, 0},   {512, 512, 1},  {512, 512, 37},    {512, 512, 511},
                          {16, 1024, 700}, {16, 1024, 16}, {8192, 8192, 8000}};
    for (const Case& c : cases) {
        Host h(c.maxBlock);
        const Stereo out = h.block(sinePatch(), {noteOn(c.position, 69, 127)}, c.count);
        EXPECT_EQ(firstAudible(out.left), c.position) << c.maxBlock << " " << c.position;
        EXPECT_EQ(firstAudible(out.right), c.position) << c.maxBlock << " " << c.position;
    }
}

TEST(BlockDriver, EventsAtOrPastTheEndAreDroppedWithEveryLaterEvent)
{
    struct Case {
        std::vector<EngineEvent> events;
        std::vector<int> sounding;  // notes that must play after the block
    };
    const Case cases[] = {
        {{noteOn(512, 60)}, {}},
        {{noteOn(512, 60), noteOn(3, 64)}, {}},
        {{noteOn(5, 60), noteOn(600, 62), noteOn(6, 64)}, {60}},
        {{noteOn(5, 60), noteOn(511, 64)}, {60, 64}},
    };
    for (const Case& c : cases) {
        Host h;
        h.block(sinePatch(), c.events, 512);
        EXPECT_EQ(activeVoices(h.e), int(c.sounding.size()));
        for (int note : c.sounding)
            EXPECT_TRUE(anyVoicePlaying(h.e, note)) << note;
        // The second block has no events, yet the voice count is unchanged: dropped events are not
        // held over.
        const Stereo next = h.block(sinePatch(), {}, 512);  // nothing is carried over
        EXPECT_EQ(activeVoices(h.e), int(c.sounding.size()));
    }
}

TEST(BlockDriver, LateOrNegativePositionsActAtOnce)
{
    struct Case {
        std::vector<EngineEvent> events;
        int firstSound;
        int voices;
    };
    const Case cases[] = {
        {{noteOn(-7, 60)}, 0, 1},
        {{noteOn(100, 60), noteOn(50, 64)}, 100, 2},
        {{noteOn(100, 60), noteOn(-1, 64), noteOff(100, 60)}, 100, 1},
    };
    for (const Case& c : cases) {
        Host h;
        const Stereo out = h.block(sinePatch(), c.events, 512);
        EXPECT_EQ(firstAudible(out.left), c.firstSound);
        // Counts voices that are active and not yet in release, so a released voice still fading
        // out is not counted.
        int notReleasing = 0;
        for (const Voice& v : h.e.voices)
            notReleasing += v.active && v.env[0].stage != EnvStage::Release;
        EXPECT_EQ(notReleasing, c.voices);
    }
}

TEST(BlockDriver, EventsAtOnePositionApplyInListOrderBeforeItsSample)
{
    Host h;
    // A one-sample block in which all four events share position 0 and take voices 0, 1 and 2 in
    // list order.
    h.block(sinePatch(), {noteOn(0, 60), noteOff(0, 60), noteOn(0, 64), noteOn(0, 67)}, 1);
    // 60 was released before its first sample: its envelope fell from 0 and the voice ended.
    EXPECT_EQ(h.e.voices[0].note, 60);
    EXPECT_FALSE(h.e.voices[0].active);
    EXPECT_EQ(h.e.voices[1].note, 64);
    EXPECT_EQ(h.e.voices[2].note, 67);
    // Start stamps follow list order even though both notes start on the same sample.
    EXPECT_LT(h.e.voices[1].startStamp, h.e.voices[2].startStamp);

    Host silent;
    const Stereo out = silent.block(sinePatch(), {noteOn(0, 60), noteOff(0, 60)}, 256);
    EXPECT_EQ(firstAudible(out.left, 0.0f), -1);
}

// A long host block is rendered in pieces of the maximum block at the same positions as a run of
// host blocks of that size: the outputs are identical.
TEST(BlockDriver, LongBlocksAreRenderedInPiecesOfTheMaximumBlock)
{
    // The delay, a raised EQ band and 4× oversampling all carry state from one piece to the next,
    // so splitting at different points would show up in the output.
    Patch p = makeInitPatch();
    p.fx[0] = {FxType::Delay, 0.3f, 0.01f, 0.4f, 0.5f};
    p.eq.g[3] = 4.0f;
    p.global.quality = Quality::Oversample4x;
    const std::vector<EngineEvent> events = {noteOn(0, 60), noteOn(0, 67)};
    Host whole(16), pieces(16);
    const Stereo a = renderBlocks(whole.host, p, events, 4096, 4096);
    const Stereo b = renderBlocks(pieces.host, p, events, 4096, 16);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    // Sound at samples 2000–2001, so the equality is not just two silent buffers.
    EXPECT_GT(std::fabs(a.left[2000]) + std::fabs(a.left[2001]), 0.0f);
}

TEST(BlockDriver, WheelsAndIgnoredControllers)
{
    struct Case {
        EngineEvent event;
        int pitchWheel;
        float modWheel;
    };
    // The pitch wheel is clamped to −8192..8191. Controller 1 sets the mod wheel to value/127,
    // clamped to 0..1. Controllers 7 and 11 are ignored. None of these events starts a voice or
    // presses the pedal.
    const Case cases[] = {
        {pitchWheel(0, -9000), -8192, 0.0f},       {pitchWheel(0, 9000), 8191, 0.0f},
        {pitchWheel(0, 100), 100, 0.0f},           {controller(0, 1, 127), 0, 1.0f},
        {controller(0, 1, 64), 0, 64.0f / 127.0f}, {controller(0, 1, 300), 0, 1.0f},
        {controller(0, 1, -5), 0, 0.0f},           {controller(0, 7, 100), 0, 0.0f},
        {controller(0, 11, 100), 0, 0.0f},         {{0, 9, 60, 100, 500, 1}, 0, 0.0f},  // unknown event type
        {{0, 0, 60, 100, 500, 1}, 0, 0.0f},
    };
    for (const Case& c : cases) {
        Host h;
        h.block(sinePatch(), {c.event}, 8);
        EXPECT_EQ(h.e.pitchWheel, c.pitchWheel) << c.event.type << " " << c.event.value;
        EXPECT_EQ(h.e.modWheel, c.modWheel) << c.event.type << " " << c.event.value;
        EXPECT_EQ(activeVoices(h.e), 0);
        EXPECT_FALSE(h.e.sustainPedal);
    }
}

TEST(BlockDriver, SustainPedalHoldsReleasedKeysUntilItGoesUp)
{
    Host h;
    Patch p = sinePatch();
    p.env[0].r = 3.0f;
    // Controller 64 at 64 presses the pedal, so the note-off at sample 3 leaves 60 sounding and
    // marks its voice sustained.
    h.block(p, {controller(0, 64, 64), noteOn(1, 60), noteOn(2, 64), noteOff(3, 60)}, 64);
    EXPECT_TRUE(h.e.sustainPedal);
    EXPECT_TRUE(anyVoicePlaying(h.e, 60));
    EXPECT_TRUE(h.e.voices[0].sustained);
    h.block(p, {controller(0, 64, 100)}, 64);  // a second press changes nothing
    EXPECT_TRUE(h.e.voices[0].sustained);
    // 63 counts as up: the sustained voice goes to release, while 64, whose key is still down,
    // keeps playing.
    h.block(p, {controller(0, 64, 63)}, 64);
    EXPECT_FALSE(h.e.sustainPedal);
    EXPECT_EQ(h.e.voices[0].env[0].stage, EnvStage::Release);
    EXPECT_FALSE(h.e.voices[0].sustained);
    EXPECT_TRUE(anyVoicePlaying(h.e, 64));  // its key is still down
}

TEST(BlockDriver, SustainPedalInArpeggiatorModeKeepsOnlyTheListEntries)
{
    Host h;
    Patch p = sinePatch();
    p.arp.mode = ArpMode::Up;
    // In arpeggiator mode, a key released under the pedal stays in the held list with held false
    // until the pedal goes up.
    h.block(p, {controller(0, 64, 127), noteOn(0, 60), noteOn(0, 64), noteOff(1, 60)}, 8);
    ASSERT_EQ(h.e.heldNotes.size(), 2u);
    EXPECT_FALSE(h.e.heldNotes[0].held);
    EXPECT_TRUE(h.e.heldNotes[1].held);
    h.block(p, {controller(0, 64, 0)}, 8);
    ASSERT_EQ(h.e.heldNotes.size(), 1u);
    EXPECT_EQ(h.e.heldNotes[0].note, 64);
}

TEST(BlockDriver, HeldListInArpeggiatorMode)
{
    Host h;
    Patch p = sinePatch();
    p.arp.mode = ArpMode::Up;
    std::vector<EngineEvent> events;
    for (int n = 0; n < 130; ++n)
        events.push_back(noteOn(0, n % 128 == n ? n : 0, 50));  // 128 distinct notes, then 0 again
    events.push_back(noteOn(0, 0, 99));                         // pressing a held note again only updates it
    h.block(p, events, 8);
    ASSERT_EQ(h.e.heldNotes.size(), 128u);
    EXPECT_EQ(h.e.heldNotes[0].velocity, 99);
    // The list is full: a new note is ignored; a velocity-0 note-on removes like a note-off.
    h.e.heldNotes.pop_back();
    // 500 comes back as note 127 in the freed place, the second 127 only updates its velocity, and
    // velocity 0 removes note 3.
    h.block(p, {noteOn(0, 500, 20), noteOn(0, 127, 20), noteOn(0, 3, 0)}, 8);
    EXPECT_EQ(h.e.heldNotes.size(), 127u);
    EXPECT_EQ(h.e.heldNotes.back().note, 127);  // 500 took the free place as 127; the second 127 updated it
    EXPECT_EQ(h.e.heldNotes.back().velocity, 20);
    for (const HeldNote& n : h.e.heldNotes)
        EXPECT_NE(n.note, 3);
}

TEST(BlockDriver, ReleaseEverythingByTypeOrController)
{
    // All notes off as an event type, and controllers 120 and 123: each must clear the same state.
    const EngineEvent releases[] = {allNotesOff(10), controller(10, 120, 0), controller(10, 123, 0)};
    for (const EngineEvent& release : releases) {
        Host h;
        Patch p = sinePatch();
        p.env[0].r = 2.0f;
        // The pedal is pressed and both wheels are moved, so the test can check that release-all
        // leaves them alone.
        h.block(p, {noteOn(0, 60), noteOn(0, 64), controller(0, 64, 127), controller(0, 1, 100), pitchWheel(0, 300)},
                8);
        Patch arp = p;
        arp.arp.mode = ArpMode::Up;
        h.block(arp, {noteOn(0, 72), noteOn(0, 76)}, 8);  // gate opens at sample 1: 72 sounds
        ASSERT_FALSE(h.e.arpSounding.empty());
        h.block(arp, {release}, 16);
        // Every voice still active after the release has to be in release, arpeggiated voices
        // included.
        for (const Voice& v : h.e.voices) {
            if (v.active) {
                EXPECT_EQ(v.env[0].stage, EnvStage::Release) << release.type << " " << release.controller;
            }
        }
        EXPECT_TRUE(h.e.heldNotes.empty());
        EXPECT_TRUE(h.e.arpSounding.empty());
        EXPECT_TRUE(h.e.sustainPedal);  // pedal and wheels keep their values
        EXPECT_EQ(h.e.pitchWheel, 300);
        EXPECT_EQ(h.e.modWheel, 100.0f / 127.0f);
    }
}

TEST(BlockDriver, SwitchingTheArpeggiatorOffReleasesItsNotesNextBlock)
{
    Host h;
    Patch arp = sinePatch();
    arp.arp.mode = ArpMode::UpDown;
    arp.env[0].r = 2.0f;
    h.block(arp, {noteOn(0, 60), noteOn(0, 64)}, 100);
    ASSERT_TRUE(anyVoicePlaying(h.e, 60));
    Patch off = arp;
    off.arp.mode = ArpMode::Off;
    // A one-sample block with the arpeggiator off is enough to release its voice and empty
    // arpSounding.
    h.block(off, {}, 1);
    EXPECT_FALSE(anyVoicePlaying(h.e, 60));
    EXPECT_TRUE(h.e.arpSounding.empty());
    EXPECT_EQ(h.e.heldNotes.size(), 2u);  // the keys are still down
}

// Every note ends, whatever the arpeggiator did between its note-on and its note-off.
TEST(BlockDriver, NoNoteIsLeftSounding)
{
    struct Block {
        int arpMode;
        std::vector<EngineEvent> events;
    };
    struct Case {
        const char* what;
        std::vector<Block> blocks;
    };
    // off, up and seq hold the raw mode values the Block entries take.
    const int off = ArpMode::Off, up = ArpMode::Up, seq = ArpMode::Sequence;
    const Case cases[] = {
        {"off", {{off, {noteOn(0, 60)}}, {off, {noteOff(0, 60)}}}},
        {"on", {{up, {noteOn(0, 60)}}, {up, {noteOff(0, 60)}}}},
        {"switched on while the note sounds", {{off, {noteOn(0, 60)}}, {up, {}}, {up, {noteOff(0, 60)}}}},
        {"switched on at the note-off", {{off, {noteOn(0, 60)}}, {seq, {noteOff(0, 60)}}}},
        {"switched off while the key is down, released, switched on again",
         {{up, {noteOn(0, 60)}}, {off, {}}, {off, {noteOff(0, 60)}}, {up, {}}}},
        {"switched off at the note-off, then on", {{up, {noteOn(0, 60)}}, {off, {noteOff(0, 60)}}, {up, {}}}},
        {"note above the range", {{off, {noteOn(0, 200)}}, {off, {noteOff(0, 200)}}}},
        {"note below the range", {{off, {noteOn(0, -3)}}, {off, {noteOff(0, -3)}}}},
        {"note above the range, arpeggiated", {{up, {noteOn(0, 130)}}, {up, {noteOff(0, 130)}}}},
        {"pedal over a switch",
         {{off, {controller(0, 64, 127), noteOn(0, 60), noteOff(1, 60)}}, {up, {controller(0, 64, 0)}}}},
        {"pedal up while off, then on",
         {{up, {controller(0, 64, 127), noteOn(0, 60), noteOff(1, 60)}}, {off, {controller(0, 64, 0)}}, {up, {}}}},
    };
    for (const Case& c : cases) {
        Host h;
        Patch p = sinePatch();
        // A short envelope and a fast arpeggiator rate, so each 0.1 s block (4800 samples) has
        // time for notes to start and end.
        p.env[0] = {0.001f, 0.05f, 0.8f, 0.02f};
        p.arp.rate = 16.0f;
        for (const Block& b : c.blocks) {
            p.arp.mode = b.arpMode;
            // The mode is set per block, so each case can switch the arpeggiator between blocks,
            // as the descriptions say.
            renderBlocks(h.host, p, b.events, 4800);
        }
        // One second at 48 kHz with no events, long enough for every release to finish.
        renderBlocks(h.host, p, {}, 48000);  // a second with no keys down
        EXPECT_EQ(activeVoices(h.e), 0) << c.what;
        EXPECT_TRUE(h.e.heldNotes.empty()) << c.what;
    }
}

}  // namespace
}  // namespace vantik
