// Lists with unison copies through the sequential lanes against the scalar list render: the same
// buffers, peaks and phases to the bit, with runs that cross the lanes' groups of four.

#include <gtest/gtest.h>

#include <vector>

#include "engine/kernels/CpuFeatures.h"
#include "engine/kernels/RenderGroups.h"
#include "engine/kernels/WideKernels.h"
#include "engine/oscillators/SequentialListLanes.h"
#include "tests/engine/kernels/RenderListRig.h"

namespace vantik {
namespace {

using rig::makeList;
using rig::OscAssignment;
using rig::Phases;
using rig::sameBits;
using rig::TestList;

// A chunk's buffers as the voice render hands them over: cleared, and peaks from 0.
struct Buffers {
    std::vector<float> left = std::vector<float>(kRenderMaxSpan), right = std::vector<float>(kRenderMaxSpan);
    std::vector<float> peakL = std::vector<float>(kRenderOscillators), peakR = std::vector<float>(kRenderOscillators);
};

void expectSame(const std::vector<float>& a, const std::vector<float>& b, const char* what)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE(sameBits(a[i], b[i])) << what << " " << i << ": " << a[i] << " vs " << b[i];
}

void expectSameBuffers(const Buffers& a, const Buffers& b)
{
    expectSame(a.left, b.left, "left");
    expectSame(a.right, b.right, "right");
    expectSame(a.peakL, b.peakL, "peak left");
    expectSame(a.peakR, b.peakR, "peak right");
}

TEST(SequentialListLanes, MatchTheScalarListRender)
{
    struct Case {
        const char* layout;  // one letter per entry (frames and crossfade, see RenderListRig.h); a run of
                             // equal letters is one oscillator's copies
        Phases phases;
        bool silentGains;  // gains of -0 and 0: contributions of -0 and +0
    };
    const Case cases[] = {
        {"aa", Phases::Audio, false},       {"aaaa", Phases::Audio, false},
        {"aaabbbccc", Phases::Wild, false}, {"aaaaaaaa", Phases::Audio, false},
        {"abbbbbc", Phases::Wild, false},   {"zzzzznnnnn", Phases::Audio, false},
        {"abcd", Phases::Audio, false},     {"aabbccddaabb", Phases::Wild, false},
        {"zzazzbzz", Phases::Audio, true},  {"aaaaabbbbbcccccdddddeeeee", Phases::Wild, false},
        {"aab", Phases::Audio, true},
    };
    for (const Case& c : cases)
        for (int n : {1, 3, 17, kRenderMaxSpan})
            for (std::uint64_t seed = 1; seed <= 4; ++seed) {
                SCOPED_TRACE(testing::Message() << c.layout << " n " << n << " seed " << seed);
                TestList original = makeList(c.layout, seed, OscAssignment::PerRun, c.phases);
                if (c.silentGains)
                    for (std::size_t k = 0; k < original.entries.size(); ++k) {
                        original.entries[k].gainL = k % 2 == 0 ? -0.0f : 0.0f;
                        original.entries[k].gainR = k % 3 == 0 ? -0.0f : original.entries[k].gainR;
                    }
                ASSERT_TRUE(listFitsSequentialLanes(original.data(), original.count(), false));
                TestList scalarList = original;
                TestList laneList = original;
                Buffers scalar, lanes;
                renderEntriesScalar(scalarList.data(), scalarList.count(), n, false, scalar.left.data(),
                                    scalar.right.data(), scalar.peakL.data(), scalar.peakR.data());
                renderListSequentialLanes(laneList.data(), laneList.count(), n, lanes.left.data(), lanes.right.data(),
                                          lanes.peakL.data(), lanes.peakR.data());
                expectSameBuffers(scalar, lanes);
                for (int k = 0; k < original.count(); ++k)
                    ASSERT_TRUE(sameBits(scalarList.phases[static_cast<std::size_t>(k)],
                                         laneList.phases[static_cast<std::size_t>(k)]))
                        << k;
            }
}

// A list without a group of four for the wide kernels (unison copies of 2 or 3, or copies on
// different mip levels) is rendered by the sequential lanes in place of the wide list render too.
TEST(SequentialListLanes, MatchTheWideListRenderOfListsWithoutAGroup)
{
    if (!hasAvx2())
        GTEST_SKIP() << "the processor has no AVX2";
    const char* layouts[] = {"aa", "aab", "aaabbbccc", "abcd", "aabbccddaabb", "zzazzbzz", "aaazzzbbbnnn"};
    for (const char* layout : layouts)
        for (int n : {1, 5, 16, kRenderMaxSpan})
            for (std::uint64_t seed = 1; seed <= 3; ++seed) {
                SCOPED_TRACE(testing::Message() << layout << " n " << n << " seed " << seed);
                const TestList original = makeList(layout, seed, OscAssignment::PerRun, Phases::Wild);
                ASSERT_FALSE(anyWideRenderStep(original.data(), original.count(), false));
                ASSERT_TRUE(listFitsSequentialLanes(original.data(), original.count(), false));
                TestList wideList = original;
                TestList laneList = original;
                Buffers wide, lanes;
                renderEntriesWide(wideList.data(), wideList.count(), n, false, wide.left.data(), wide.right.data(),
                                  wide.peakL.data(), wide.peakR.data());
                renderListSequentialLanes(laneList.data(), laneList.count(), n, lanes.left.data(), lanes.right.data(),
                                          lanes.peakL.data(), lanes.peakR.data());
                expectSameBuffers(wide, lanes);
                for (std::size_t k = 0; k < original.phases.size(); ++k)
                    ASSERT_TRUE(sameBits(wideList.phases[k], laneList.phases[k])) << k;
            }
}

TEST(SequentialListLanes, ListsTheyCannotRenderAlikeAreLeftToTheScalarRender)
{
    const TestList unison = makeList("aabb", 3, OscAssignment::PerRun, Phases::Audio);
    EXPECT_TRUE(listFitsSequentialLanes(unison.data(), unison.count(), false));
    EXPECT_FALSE(listFitsSequentialLanes(unison.data(), unison.count(), true));  // cubic reads
    EXPECT_FALSE(listFitsSequentialLanes(unison.data(), 0, false));
    // An oscillator whose entries are split in two runs: its peak is of all its entries at once.
    TestList split = makeList("aabb", 3, OscAssignment::PerRun, Phases::Audio);
    split.entries[3].oscillator = split.entries[0].oscillator;
    EXPECT_FALSE(listFitsSequentialLanes(split.data(), split.count(), false));
}

}  // namespace
}  // namespace vantik
