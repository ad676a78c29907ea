// The events held back while a whole-patch change ends the old patch: handed to the new patch in their order,
// all at its first sample, and never lost or reordered when they outgrow the room.

#include "plugin/HeldBackEvents.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using vantik::EngineEvent;
using vantik::EventType;

EngineEvent noteAt(int pos, int note, int type = EventType::NoteOn)
{
    EngineEvent e;
    e.samplePos = pos;
    e.type = type;
    e.note = note;
    e.velocity = 100;
    return e;
}

std::vector<int> notesOf(HeldBackEvents::Events events)
{
    std::vector<int> notes;
    for (int i = 0; i < events.count; ++i)
        notes.push_back(events.first[i].note);
    return notes;
}

TEST(HeldBackEvents, HandedOverInOrderAtTheFirstSampleBeforeThePartsOwn)
{
    HeldBackEvents held;
    held.allocate();
    const EngineEvent fadeOut[] = {noteAt(3, 60), noteAt(90, 60, EventType::NoteOff), noteAt(120, 64)};
    ASSERT_TRUE(held.hold(fadeOut, 2));
    ASSERT_TRUE(held.hold(fadeOut + 2, 1));
    const EngineEvent part[] = {noteAt(7, 67), noteAt(30, 64, EventType::NoteOff)};

    const auto events = held.releaseBefore(part, 2);
    EXPECT_EQ(notesOf(events), (std::vector<int>{60, 60, 64, 67, 64}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(events.first[i].samplePos, 0);
    EXPECT_EQ(events.first[3].samplePos, 7);
    EXPECT_EQ(events.first[4].samplePos, 30);
    EXPECT_TRUE(held.empty());

    // Nothing held: the part's own events, untouched.
    const auto plain = held.releaseBefore(part, 2);
    EXPECT_EQ(plain.first, part);
    EXPECT_EQ(plain.count, 2);
}

TEST(HeldBackEvents, EventsBeyondTheRoomAreRefusedWholeSoTheyCanGoOnInOrder)
{
    HeldBackEvents held;
    held.allocate();
    std::vector<EngineEvent> many;
    for (int i = 0; i < HeldBackEvents::kCapacity; ++i)
        many.push_back(noteAt(i, i % 128));
    ASSERT_TRUE(held.hold(many.data(), HeldBackEvents::kCapacity - 1));
    const EngineEvent more[] = {noteAt(0, 1), noteAt(1, 2)};
    EXPECT_FALSE(held.hold(more, 2));
    const auto events = held.releaseBefore(more, 2);
    ASSERT_EQ(events.count, HeldBackEvents::kCapacity + 1);
    EXPECT_EQ(events.first[HeldBackEvents::kCapacity - 2].note, (HeldBackEvents::kCapacity - 2) % 128);
    EXPECT_EQ(events.first[HeldBackEvents::kCapacity - 1].note, 1);
    EXPECT_EQ(events.first[HeldBackEvents::kCapacity].note, 2);

    // Before the first prepare there is no room at all, and the events go on as they come.
    HeldBackEvents unprepared;
    EXPECT_FALSE(unprepared.hold(more, 2));
    EXPECT_EQ(unprepared.releaseBefore(more, 2).first, more);
}
}  // namespace
