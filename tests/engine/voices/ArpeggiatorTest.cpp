/*
 * Tests the engine's arpeggiator and step sequencer in two ways. The pattern tests call
 * arpNextNote directly and record which voices each call started. The gate tests render one sample
 * at a time, or call arpTick directly, and time the gate from arpGateOpen and arpTimer. ArpEngine
 * loads the held keys into heldNotes and steps the engine. notesOf reduces each step to one
 * comparable number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "tests/engine/host/EngineHostFixture.h"

namespace vantik {
namespace {

using namespace hosttest;

// A key that is held before the walk begins; ArpEngine pushes it into heldNotes with a true flag.
struct Held {
    int note;
    int velocity;
};

// Builds a sine patch with the given arp mode and octave count, and a polyphony of 32.
Patch arpPatch(int mode, int octaves = 1)
{
    Patch p = sinePatch();
    p.arp.mode = mode;
    p.arp.oct = octaves;
    p.global.polyphony = 32;
    return p;
}

// The defaulted == lets EXPECT_EQ compare whole Steps note by note and velocity by velocity.
struct Played {
    int note;
    int velocity;
    bool operator==(const Played&) const = default;
};
using Step = std::vector<Played>;  // the notes one step started, in start order

// e is bound to host.engine in the initializer, which works only because host is declared first
// and so is constructed first.
struct ArpEngine {
    EngineHost host;
    Engine& e;
    explicit ArpEngine(const std::vector<Held>& held) : e(*host.engine)
    {
        // The host is prepared before the held keys are pushed, so the keys go into a ready
        // engine.
        host.prepare(48000.0, 512);
        for (const Held& h : held)
            e.heldNotes.push_back({h.note, h.velocity, true});
    }
    Step next(const Patch& p)
    {
        // Any voice whose startStamp is above the counter read here was started by this
        // arpNextNote call, whichever slot it uses. Sorting by stamp turns slot order into start
        // order.
        const std::uint32_t before = e.voiceCounter;
        e.arpNextNote(p);
        std::vector<const Voice*> started;
        for (const Voice& v : e.voices)
            if (v.active && v.startStamp > before)
                started.push_back(&v);
        std::sort(started.begin(), started.end(),
                  [](const Voice* a, const Voice* b) { return a->startStamp < b->startStamp; });
        Step step;
        for (const Voice* v : started)
            step.push_back({v->note, v->velocity});
        return step;
    }
    // Calls next once per step; the tests show that each call with keys held advances arpStep by
    // one.
    std::vector<Step> walk(const Patch& p, int steps)
    {
        std::vector<Step> out;
        for (int s = 0; s < steps; ++s)
            out.push_back(next(p));
        return out;
    }
};

// A step that started one voice gives its pitch. Any other step gives minus its size, so a rest
// reads 0 and a two-note step reads -2.
std::vector<int> notesOf(const std::vector<Step>& steps)
{
    std::vector<int> notes;
    for (const Step& s : steps)
        notes.push_back(s.size() == 1 ? s[0].note : -static_cast<int>(s.size()));
    return notes;
}

TEST(Arpeggiator, ModesWalkTheSortedNotesAndOctaves)
{
    struct Case {
        const char* what;
        int mode;
        int octaves;
        std::vector<Held> held;
        std::vector<int> expected;
    };
    // Up over 2 octaves with keys 64 and 60 sorts to 60, 64 and adds 72, 76. Keys 60 and 72 give
    // 60, 72, 72, 84, and the repeated 72 plays once. Key 120 over 3 octaves gives 120, 127, 127,
    // which merges to 120, 127.
    const Case cases[] = {
        {"up, 2 octaves", ArpMode::Up, 2, {{64, 100}, {60, 100}}, {60, 64, 72, 76, 60, 64}},
        {"octave duplicates merge", ArpMode::Up, 2, {{60, 100}, {72, 100}}, {60, 72, 84, 60}},
        {"up, 4 octaves", ArpMode::Up, 4, {{60, 100}}, {60, 72, 84, 96, 60}},
        {"octaves 7 act as 4", ArpMode::Up, 7, {{60, 100}}, {60, 72, 84, 96, 60}},
        {"octaves 0 act as 1", ArpMode::Up, 0, {{62, 100}, {60, 100}}, {60, 62, 60}},
        {"transpositions clamp at 127", ArpMode::Up, 3, {{120, 100}}, {120, 127, 120, 127}},
        {"down", ArpMode::Down, 1, {{60, 100}, {64, 100}, {67, 100}}, {67, 64, 60, 67, 64}},
        {"down, 2 octaves", ArpMode::Down, 2, {{60, 100}, {64, 100}}, {76, 72, 64, 60, 76}},
        {"up-down", ArpMode::UpDown, 1, {{60, 100}, {64, 100}, {67, 100}}, {60, 64, 67, 64, 60, 64, 67}},
        {"up-down over one note", ArpMode::UpDown, 1, {{60, 100}}, {60, 60, 60}},
        {"up-down, 2 octaves", ArpMode::UpDown, 2, {{60, 100}, {64, 100}}, {60, 64, 72, 76, 72, 64, 60, 64}},
        {"unknown mode plays up", 9, 1, {{67, 100}, {60, 100}}, {60, 67, 60}},
        {"negative mode plays up", -3, 1, {{67, 100}, {60, 100}}, {60, 67, 60}},
    };
    for (const Case& c : cases) {
        ArpEngine arp(c.held);
        EXPECT_EQ(notesOf(arp.walk(arpPatch(c.mode, c.octaves), int(c.expected.size()))), c.expected) << c.what;
        // The step counter equals the number of steps taken, so no step is skipped or counted
        // twice.
        EXPECT_EQ(arp.e.arpStep, int(c.expected.size())) << c.what;
    }
}

TEST(Arpeggiator, StepCounterWrapsAtItsLimit)
{
    // Up over three notes: index 4095 % 3 = 0 is followed by 0 again after the wrap.
    ArpEngine arp({{60, 100}, {64, 100}, {67, 100}});
    // Two steps from 4095 leave the counter at 1, so it goes 4095, 0, 1 and wraps at 4096.
    arp.e.arpStep = 4095;
    EXPECT_EQ(notesOf(arp.walk(arpPatch(ArpMode::Up), 2)), (std::vector<int>{60, 60}));
    EXPECT_EQ(arp.e.arpStep, 1);
}

TEST(Arpeggiator, RandomModeStaysInTheListAndRepeatsAcrossEngines)
{
    const std::vector<Held> held = {{60, 100}, {64, 100}, {67, 100}};
    // Two separate engines give the same random walk, so the sequence depends only on each
    // engine's own starting state.
    ArpEngine a(held), b(held);
    const std::vector<int> first = notesOf(a.walk(arpPatch(ArpMode::Random, 2), 200));
    EXPECT_EQ(first, notesOf(b.walk(arpPatch(ArpMode::Random, 2), 200)));
    // Three keys over 2 octaves: every one of the six notes appears and none from outside them.
    EXPECT_EQ(std::set<int>(first.begin(), first.end()), (std::set<int>{60, 64, 67, 72, 76, 79}));
    EXPECT_EQ(a.e.arpStep, 200);
}

TEST(Arpeggiator, NotesTakeTheVelocityOfTheLastHeldKeyOfTheirPitchClass)
{
    struct Case {
        std::vector<Held> held;
        int octaves;
        std::vector<Step> expected;
    };
    // Keys 60 and 72 share a pitch class, so both use 40 from 72, the last one held. Key 72 in the
    // second case is a transposition of 60 and so takes 90.
    const Case cases[] = {
        {{{60, 90}, {72, 40}}, 2, {{{60, 40}}, {{72, 40}}, {{84, 40}}, {{60, 40}}}},
        {{{60, 90}, {67, 50}}, 2, {{{60, 90}}, {{67, 50}}, {{72, 90}}, {{79, 50}}}},
        {{{120, 30}}, 3, {{{120, 30}}, {{127, 100}}}},  // 127 is no held pitch class
    };
    for (const Case& c : cases) {
        ArpEngine arp(c.held);
        EXPECT_EQ(arp.walk(arpPatch(ArpMode::Up, c.octaves), int(c.expected.size())), c.expected);
    }
}

TEST(Sequencer, StepsPlayTheirOffsetsAndVelocitiesAndRestsUseUpTheirCount)
{
    Patch p = arpPatch(ArpMode::Sequence);
    p.arp.steps = 4;
    const int semi[4] = {0, 3, 5, 12};
    const int on[4] = {1, 1, 0, 1};
    const float vel[4] = {0.01f, 0.02f, 0.9f, 1.5f};
    for (int i = 0; i < 4; ++i) {
        p.seqSemi[i] = semi[i];
        p.seqOn[i] = on[i];
        p.seqVel[i] = vel[i];
    }
    // Both keys sound on every step that is on, each moved up by that step's offset. The fifth
    // step wraps back to step 0.
    ArpEngine arp({{60, 90}, {120, 70}});
    const std::vector<Step> expected = {
        {{60, 90}, {120, 70}},    // 127 x 0.01 rounds to 1: the keys' own velocities
        {{63, 3}, {123, 3}},      // 127 x 0.02 rounds to 3
        {},                       // step 2 is a rest
        {{72, 127}, {127, 127}},  // above 1 counts as 127; 132 clamps to 127
        {{60, 90}, {120, 70}},
    };
    EXPECT_EQ(arp.walk(p, 5), expected);
    EXPECT_EQ(arp.e.arpStep, 5);
}

TEST(Sequencer, LengthIsClampedAndRoundsHalvesAwayFromZero)
{
    struct Case {
        int steps;
        float velocity;            // of every step
        std::vector<int> offsets;  // the notes above 60 of consecutive steps
        int expectedVelocity;
    };
    // Steps 0 acts as 1, so every step repeats offset 0. Steps 40 acts as 16, and steps 2
    // alternates offsets 0 and 1.
    const Case cases[] = {
        {0, 0.5f, {0, 0, 0}, 64},    // one step; 63.5 rounds to 64
        {40, 1.0f, {0, 1, 2}, 127},  // 16 steps
        {2, -0.5f, {0, 1, 0}, 90},   // below 0 counts as 0, which keeps the key's velocity
    };
    for (const Case& c : cases) {
        Patch p = arpPatch(ArpMode::Sequence);
        p.arp.steps = c.steps;
        // Each of the kSeqSteps steps gets offset i, so the note that plays shows which step ran.
        for (int i = 0; i < kSeqSteps; ++i) {
            p.seqSemi[i] = i;
            p.seqOn[i] = 1;
            p.seqVel[i] = c.velocity;
        }
        ArpEngine arp({{60, 90}});
        for (int offset : c.offsets) {
            const Step s = arp.next(p);
            ASSERT_EQ(s.size(), 1u);
            EXPECT_EQ(s[0], (Played{60 + offset, c.expectedVelocity})) << c.steps;
        }
    }
}

TEST(Arpeggiator, EmptyHeldListIsSilentAndHoldsTheCounter)
{
    ArpEngine arp({});
    arp.e.arpStep = 7;
    // Every mode with nothing held starts no voice and leaves the counter at 7.
    for (int mode : {int(ArpMode::Up), int(ArpMode::Sequence), int(ArpMode::Random)}) {
        EXPECT_TRUE(arp.next(arpPatch(mode)).empty());
        EXPECT_EQ(arp.e.arpStep, 7);
    }
}

// Gate lengths in samples: open ceil(rate / r x g), closed ceil(rate / r x (1 - g)).
TEST(Arpeggiator, GateOpensAndClosesAfterWholeSampleSteps)
{
    struct Case {
        double sampleRate;
        float rate;
        float gate;
        int open;
        int closed;
    };
    // 48000 / 8 x 0.5 = 3000. 48000 / 32 x 0.5 = 750. Rate 0.1 acts as 0.25: 48000 / 0.25 x 0.5 =
    // 96000. 44100 / 3 x 0.25 = 3675, and x 0.75 = 11025.
    const Case cases[] = {
        {48000.0, 8.0f, 0.5f, 3000, 3000},   {48000.0, 40.0f, 0.5f, 750, 750},  // rate 40 acts as 32
        {48000.0, 0.1f, 0.5f, 96000, 96000}, {44100.0, 3.0f, 0.25f, 3675, 11025},
        {44100.0, 7.0f, 0.5f, 3150, 3150},   {1001.0, 32.0f, 0.75f, 24, 8},  // 23.46 and 7.82 round up
    };
    for (const Case& c : cases) {
        EngineHost host;
        host.prepare(c.sampleRate, 512);
        Patch p = arpPatch(ArpMode::Up);
        p.arp.rate = c.rate;
        p.arp.gate = c.gate;
        // One-sample blocks show each sample's gate state; the driver splits longer blocks the same way.
        std::vector<int> changes;
        int last = 0;
        float l, r;
        // The length covers the first tick, one open span, one closed span, a second open span and
        // one sample more, so at least three changes are recorded.
        const int length = 1 + c.open + c.closed + c.open + 1;
        for (int i = 0; i < length; ++i) {
            host.render(&l, &r, 1, p, nullptr, 0);
            // Records the index of each sample where the gate state flips.
            if (host.engine->arpGateOpen != last) {
                changes.push_back(i);
                last = host.engine->arpGateOpen;
            }
        }
        ASSERT_GE(changes.size(), 3u) << c.rate;
        EXPECT_EQ(changes[0], 1) << c.rate;  // after a reset the first tick comes at the second sample
        EXPECT_EQ(changes[1] - changes[0], c.open) << c.rate << " " << c.gate;
        EXPECT_EQ(changes[2] - changes[1], c.closed) << c.rate << " " << c.gate;
    }
}

TEST(Arpeggiator, GateOutsideItsRangeActsAsTheNearestLimit)
{
    // Calls arpTick four times and keeps the rounded-up arpTimer after each call, which gives the
    // open and closed lengths in turn.
    auto gateTimes = [](float gate) {
        EngineHost host;
        host.prepare(48000.0, 512);
        Patch p = arpPatch(ArpMode::Up);
        p.arp.rate = 8.0f;
        p.arp.gate = gate;
        std::vector<int> opens;
        for (int i = 0; i < 4; ++i) {
            host.engine->arpTick(p);
            opens.push_back(int(std::ceil(host.engine->arpTimer)));
        }
        return opens;
    };
    // 0.02 times like 0.08, 1.0 like 0.96, and NaN like the lower limit 0.08.
    EXPECT_EQ(gateTimes(0.02f), gateTimes(0.08f));
    EXPECT_EQ(gateTimes(1.0f), gateTimes(0.96f));
    EXPECT_EQ(gateTimes(std::nanf("")), gateTimes(0.08f));
    // 48000 / 8 x 0.96 = 5760 samples open.
    EXPECT_EQ(gateTimes(0.96f)[0], 5760);
}

// The arpeggiator plays whether or not keys are held: a key joins at the next opening of the gate.
TEST(Arpeggiator, ClockRunsFreeAndNewKeysJoinAtTheNextStep)
{
    EngineHost host;
    host.prepare(48000.0, 512);
    Patch p = arpPatch(ArpMode::Up);
    p.arp.rate = 8.0f;
    p.arp.gate = 0.5f;
    // 4000 samples with no events: the clock runs with no key held.
    renderBlocks(host, p, {}, 4000);  // gate opened at 1 with nothing held, closes at 3001
    EXPECT_EQ(activeVoices(*host.engine), 0);
    // Key at 4000 (gate closed): nothing sounds until the gate opens again at 6001.
    float l[2001], r[2001];
    // At offset 0 the key lands on sample 4000, inside the closed span.
    const EngineEvent key = noteOn(0, 60);
    // These 2001 samples cover 4000 to 6000, and the gate stays closed through all of them.
    host.render(l, r, 2001, p, &key, 1);
    EXPECT_FALSE(anyVoicePlaying(*host.engine, 60));
    // The next sample is 6001, where the gate opens and the held key starts.
    host.render(l, r, 1, p, nullptr, 0);
    EXPECT_TRUE(anyVoicePlaying(*host.engine, 60));
}

}  // namespace
}  // namespace vantik
