// Entry lanes (and their AVX2 form for a whole list) against the scalar list render: the same
// buffers, peaks and phases to the bit, for lanes that share one voice's buffers and for lanes of
// separate voices.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/kernels/CpuFeatures.h"
#include "engine/oscillators/EntryLanes.h"
#include "tests/engine/kernels/RenderListRig.h"

namespace vantik {
namespace {

using rig::makeList;
using rig::OscAssignment;
using rig::Phases;
using rig::sameBits;
using rig::TestList;

// Renders the same entry list in three ways and requires identical bits from each.
// renderEntriesScalar renders the whole list, renderEntryLanes renders consecutive groups of up to
// kEntryLanes entries, and renderEntryListAvx2 runs where the CPU has AVX2. Every form adds into
// left and right buffers and updates per-oscillator peaks. Buffers therefore prefills all four
// arrays from a seeded generator, and each form gets an identical copy. placePhases moves start
// phases and increments to slow, last-point or special values before rendering. listFitsEntryLanes
// decides which lists the lane forms may take, and the last test checks which lists it rejects.
struct Buffers {
    std::vector<float> left, right, peakL, peakR;
    explicit Buffers(int seed)
        : left(kRenderMaxSpan), right(kRenderMaxSpan), peakL(kRenderOscillators), peakR(kRenderOscillators)
    {
        // Earlier oscillators' sums and peaks already in place.
        rig::Lcg rng(static_cast<std::uint64_t>(seed));
        for (float& x : left)
            x = static_cast<float>(rng.in(-0.5, 0.5));
        for (float& x : right)
            x = static_cast<float>(rng.in(-0.5, 0.5));
        for (float& x : peakL)
            x = static_cast<float>(rng.in(0.0, 0.3));
        for (float& x : peakR)
            x = static_cast<float>(rng.in(0.0, 0.3));
    }
};

// Compares element by element with sameBits and stops at the first mismatch. Both vectors come
// from Buffers, so they have the same size.
void expectSame(const std::vector<float>& a, const std::vector<float>& b, const char* what)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE(sameBits(a[i], b[i])) << what << " " << i << ": " << a[i] << " vs " << b[i];
}

// Each form advances every entry's phase, so the phases left behind must end on the same bits.
void expectSamePhases(const TestList& a, const TestList& b)
{
    for (int k = 0; k < a.count(); ++k)
        ASSERT_TRUE(sameBits(a.phases[static_cast<std::size_t>(k)], b.phases[static_cast<std::size_t>(k)])) << k;
}

// Where the phases start, beyond the rig's audio and wild ones.
enum class Start {
    Rig,        // as makeList gives them
    Slow,       // low in the cycle with small increments: no lane nears the table's end in a span
    LastPoint,  // at or just below the table's last point with small increments, so reads there and wraps
    Special,    // 1, -0, NaN, the last point, a tiny negative, just below 1; increments of 1, negative, NaN
};

void placePhases(TestList& list, Start start, std::uint64_t seed)
{
    // Seeded from the list's seed, so a given seed always places the same phases.
    rig::Lcg rng(seed + 100);
    // This is the phase of the table's last point, (size - 1) / size, one table step below 1.
    const double last = static_cast<double>(kRenderTableSize - 1) / kRenderTableSize;
    const double phases[] = {1.0,  -0.0,    std::numeric_limits<double>::quiet_NaN(),
                             last, -1e-300, std::nextafter(1.0, 0.0)};
    const double increments[] = {0.01, 1.0, -0.01, std::numeric_limits<double>::quiet_NaN(), 0.5, 0.0};
    for (int k = 0; k < list.count(); ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        RenderEntry& e = list.entries[i];
        switch (start) {
        case Start::Rig:
            break;
        case Start::Slow:
            list.phases[i] = rng.in(0.0, 0.5);
            e.increment = rng.in(0.0, 0.01);
            break;
        case Start::LastPoint:
            // Even lanes sit exactly on the last point. Odd lanes fall anywhere from one table
            // step below it up to 1.
            list.phases[i] = k % 2 == 0 ? last : rng.in(last - 1.0 / kRenderTableSize, 1.0);
            // The increment is at most half a table step per sample, so lanes stay around the last
            // point and some wrap within a span.
            e.increment = rng.in(0.0, 0.5 / kRenderTableSize);
            break;
        case Start::Special:
            // (i + seed) % 6 rotates the special values, so across seeds 1 to 6 every lane
            // position meets each of the six phases.
            list.phases[i] = phases[(i + seed) % 6];
            // One lane in two keeps a plain increment, so both reads of the phase meet these phases.
            e.increment = k % 2 == 0 ? rng.in(0.0, 0.01) : increments[(i + seed) % 6];
            break;
        }
    }
}

TEST(EntryLanes, OneListMatchesTheScalarListRenderInBothForms)
{
    struct Case {
        const char* layout;
        Phases phases;
        Start start;
    };
    // Letters: frames and crossfade of each entry (see RenderListRig.h), each entry its own oscillator:
    // every lane, no lane or some lanes crossfading ('z' has none, 'n' a NaN crossfade).
    const Case cases[] = {
        {"a", Phases::Audio, Start::Rig},
        {"ab", Phases::Audio, Start::Rig},
        {"abz", Phases::Wild, Start::Rig},
        {"abzn", Phases::Wild, Start::Rig},
        {"zzzz", Phases::Audio, Start::Rig},
        {"abcdzn", Phases::Wild, Start::Rig},
        {"nzbabzdc", Phases::Audio, Start::Rig},
        {"zazb", Phases::Audio, Start::Rig},
        {"zn", Phases::Wild, Start::Rig},
        {"zzz", Phases::Audio, Start::Slow},
        {"abcd", Phases::Audio, Start::Slow},
        {"azz", Phases::Audio, Start::Slow},
        {"zzzzz", Phases::Audio, Start::LastPoint},
        {"abcdab", Phases::Audio, Start::LastPoint},
        {"zbz", Phases::Audio, Start::LastPoint},
        {"zzzzzz", Phases::Audio, Start::Special},
        {"abcdab", Phases::Audio, Start::Special},
        {"zazbzc", Phases::Audio, Start::Special},
        // Longer than one block of eight: sums carried across blocks, blocks cut short.
        {"abcdzabcdz", Phases::Wild, Start::Rig},
        {"abzzcdabzzcdnabzzcdabzzcdz", Phases::Audio, Start::Rig},
        {"abcdabcdzzzzzzzzab", Phases::Audio, Start::LastPoint},
        {"zabcdzabcdzabcdzab", Phases::Audio, Start::Special},
    };
    // Every layout runs with spans of 1, 7 and kRenderMaxSpan, with six seeds each.
    for (const Case& c : cases)
        for (int n : {1, 7, kRenderMaxSpan})
            for (std::uint64_t seed = 1; seed <= 6; ++seed) {
                SCOPED_TRACE(testing::Message()
                             << c.layout << " n " << n << " seed " << seed << " start " << static_cast<int>(c.start));
                // PerEntry gives each entry its own oscillator, so each lane below points at a
                // peak slot of its own.
                TestList original = makeList(c.layout, seed, OscAssignment::PerEntry, c.phases);
                placePhases(original, c.start, seed);
                // The lane forms are compared only on lists this check accepts, so every case must
                // pass it first.
                ASSERT_TRUE(listFitsEntryLanes(original.data(), original.count(), false, false));
                // Copies of one placed list make every form start from the same phases and
                // increments.
                TestList scalarList = original;
                TestList laneList = original;
                // The same seed gives each form the same prefilled sums and peaks.
                Buffers scalar(static_cast<int>(seed));
                Buffers lanes(static_cast<int>(seed));
                renderEntriesScalar(scalarList.data(), scalarList.count(), n, false, scalar.left.data(),
                                    scalar.right.data(), scalar.peakL.data(), scalar.peakR.data());
                // Groups are kEntryLanes consecutive entries. The last group may be short, and m
                // tells renderEntryLanes how many lanes are filled.
                for (int first = 0; first < laneList.count(); first += kEntryLanes) {
                    EntryLane group[kEntryLanes];
                    const int m = std::min(kEntryLanes, laneList.count() - first);
                    for (int j = 0; j < m; ++j) {
                        const RenderEntry& e = laneList.entries[static_cast<std::size_t>(first + j)];
                        // Every lane in a group adds into the same left and right buffers, and
                        // each lane points at its own oscillator's peak slots.
                        group[j] = {&e, lanes.left.data(), lanes.right.data(), &lanes.peakL[e.oscillator],
                                    &lanes.peakR[e.oscillator]};
                    }
                    renderEntryLanes(group, m, n);
                }
                expectSame(scalar.left, lanes.left, "left");
                expectSame(scalar.right, lanes.right, "right");
                expectSame(scalar.peakL, lanes.peakL, "peak left");
                expectSame(scalar.peakR, lanes.peakR, "peak right");
                expectSamePhases(scalarList, laneList);
                // Without AVX2 the wide form is not run; the lane form has already been checked.
                if (!hasAvx2())
                    continue;
                // The wide form takes the whole list in one call and is compared with the scalar
                // result.
                TestList wideList = original;
                Buffers wide(static_cast<int>(seed));
                renderEntryListAvx2(wideList.data(), wideList.count(), n, wide.left.data(), wide.right.data(),
                                    wide.peakL.data(), wide.peakR.data());
                expectSame(scalar.left, wide.left, "wide left");
                expectSame(scalar.right, wide.right, "wide right");
                expectSame(scalar.peakL, wide.peakL, "wide peak left");
                expectSame(scalar.peakR, wide.peakR, "wide peak right");
                expectSamePhases(scalarList, wideList);
            }
}

TEST(EntryLanes, SingleEntriesOfSeveralVoicesMatchTheirOwnRenders)
{
    // Uses one to kEntryLanes voices, each with a one-entry list and buffers of its own, all
    // rendered in a single group.
    for (int voices = 1; voices <= kEntryLanes; ++voices)
        for (std::uint64_t seed = 1; seed <= 8; ++seed) {
            SCOPED_TRACE(testing::Message() << voices << " voices, seed " << seed);
            std::vector<TestList> scalarLists, laneLists;
            std::vector<Buffers> scalar, lanes;
            for (int v = 0; v < voices; ++v) {
                // Voice v takes letter v of "abzn" and a seed of its own; even seeds use Wild
                // phases.
                scalarLists.push_back(makeList(std::string(1, "abzn"[v]), seed * 10 + static_cast<std::uint64_t>(v),
                                               OscAssignment::PerEntry, seed % 2 == 0 ? Phases::Wild : Phases::Audio));
                const Start starts[] = {Start::Rig, Start::LastPoint, Start::Special};
                // Seeds cycle through the rig's starts, the last-point starts and the special
                // values.
                placePhases(scalarLists.back(), starts[seed % 3], seed * 10 + static_cast<std::uint64_t>(v));
                laneLists.push_back(scalarLists.back());
                // Buffers are seeded by voice, so a voice's scalar and lane buffers start equal
                // while different voices start apart.
                scalar.emplace_back(v);
                lanes.emplace_back(v);
            }
            EntryLane group[kEntryLanes];
            for (int v = 0; v < voices; ++v) {
                Buffers& s = scalar[static_cast<std::size_t>(v)];
                renderEntriesScalar(scalarLists[static_cast<std::size_t>(v)].data(), 1, kRenderMaxSpan, false,
                                    s.left.data(), s.right.data(), s.peakL.data(), s.peakR.data());
                Buffers& l = lanes[static_cast<std::size_t>(v)];
                // In a one-entry list the oscillator's peaks are at index 0 of the voice's own
                // buffers.
                group[v] = {laneLists[static_cast<std::size_t>(v)].data(), l.left.data(), l.right.data(), &l.peakL[0],
                            &l.peakR[0]};
            }
            // One call renders every voice, each lane writing only to its own voice's buffers.
            renderEntryLanes(group, voices, kRenderMaxSpan);
            for (int v = 0; v < voices; ++v) {
                const std::size_t i = static_cast<std::size_t>(v);
                expectSame(scalar[i].left, lanes[i].left, "left");
                expectSame(scalar[i].right, lanes[i].right, "right");
                expectSame(scalar[i].peakL, lanes[i].peakL, "peak left");
                expectSame(scalar[i].peakR, lanes[i].peakR, "peak right");
                expectSamePhases(scalarLists[i], laneLists[i]);
            }
        }
}

TEST(EntryLanes, ListsTheyCannotRenderAlikeAreLeftToTheListRender)
{
    // PerRun puts all four entries on one oscillator.
    const TestList unison = makeList("aaaa", 3, OscAssignment::PerRun, Phases::Audio);
    const TestList plain = makeList("ab", 3, OscAssignment::PerEntry, Phases::Audio);
    EXPECT_FALSE(listFitsEntryLanes(unison.data(), unison.count(), false, false));  // one oscillator, four entries
    EXPECT_FALSE(listFitsEntryLanes(plain.data(), plain.count(), true, false));     // cubic reads
    // The fourth flag does not reject a list whose entries have frames of their own.
    EXPECT_TRUE(listFitsEntryLanes(plain.data(), plain.count(), false, true));
    // Separate oscillators that share frames and crossfade form a group the wide kernels take.
    const TestList shared = makeList("zzzzzzzz", 3, OscAssignment::PerEntry, Phases::Audio);
    EXPECT_TRUE(listFitsEntryLanes(shared.data(), shared.count(), false, false));
    // The fourth flag does reject this group of oscillators that share frames and crossfade.
    EXPECT_FALSE(listFitsEntryLanes(shared.data(), shared.count(), false, true));
}

}  // namespace
}  // namespace vantik
