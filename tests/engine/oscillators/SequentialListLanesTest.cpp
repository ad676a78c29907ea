// Lists with unison copies through the sequential lanes against the scalar list render: the same
// buffers, peaks and phases to the bit, with runs that cross the lanes' groups of four.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/kernels/CpuFeatures.h"
#include "engine/kernels/RenderGroups.h"
#include "engine/kernels/WideKernels.h"
#include "engine/oscillators/SequentialListLanes.h"
#include "tests/engine/kernels/RenderListRig.h"
#include "tests/engine/kernels/WideKernelSwitch.h"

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
    const test::WideKernelSwitch restore;
    for (const bool wide : {false, true})
        for (const Case& c : cases)
            for (int n : {1, 3, 17, kRenderMaxSpan})
                for (std::uint64_t seed = 1; seed <= 4; ++seed) {
                    SCOPED_TRACE(testing::Message()
                                 << c.layout << " n " << n << " seed " << seed << (wide ? " wide" : ""));
                    setWideKernelsEnabled(wide);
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
                    renderListSequentialLanes(laneList.data(), laneList.count(), n, lanes.left.data(),
                                              lanes.right.data(), lanes.peakL.data(), lanes.peakR.data());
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

// The AVX2 form against the scalar list render. Its blocks of sixteen entries (four phase registers
// of four), its runs of eight samples and its shortcuts are where it could go wrong: runs that
// cross blocks, spans that end inside a run of eight, phases that reach the last table point or
// wrap in any one register while the others stay quiet, blocks whose phases are not plain, and
// buffers and peaks that already hold something.
TEST(SequentialListLanes, TheAvx2FormMatchesTheScalarListRender)
{
    if (!hasAvx2())
        GTEST_SKIP() << "the processor has no AVX2";
    // NearTheEnd puts every plain phase on or just before the last point; LateLanes only those in
    // the last register of each block, so the block's other registers stay quiet; LastRegister only
    // those in the last register a block steps, which in a short last block is not its fourth;
    // LastPointLater puts each entry on the last point at a sample of its own, any of a span's 32.
    enum class Start { Random, NearTheEnd, LateLanes, LastRegister, LastPointLater, NegativeZero };
    struct Case {
        const char* layout;
        Phases phases;
        Start start;
        bool filled;  // buffers and peaks hold earlier sums
    };
    const Case cases[] = {
        {"aa", Phases::Audio, Start::Random, false},
        {"aaaaaaaaaaa", Phases::Audio, Start::Random, true},
        {"abbbbbbbbbbbbbbbbc", Phases::Audio, Start::NearTheEnd, false},
        {"aabbccddeeffgghhiijjkkll", Phases::Audio, Start::Random, true},
        {"aabbccddeeffgghhiijjkkll", Phases::Audio, Start::NearTheEnd, false},
        {"zzazzbzznnnn", Phases::Audio, Start::NegativeZero, false},
        {"aaabbbcccdddeeefff", Phases::Wild, Start::Random, true},
        {"abcdefgh", Phases::Audio, Start::NearTheEnd, true},
        {"aaaaaaaaabbbbbbbbb", Phases::Wild, Start::NearTheEnd, false},
        // A block filled by one run, one entry past it, and runs across the second block's edge.
        {"aaaaaaaaaaaaaaaa", Phases::Audio, Start::NearTheEnd, true},
        {"aaaaaaaaaaaaaaaab", Phases::Audio, Start::Random, false},
        {"aabbccddeeffgghhiijjkkllmmnnooppq", Phases::Audio, Start::NearTheEnd, true},
        {"aabbccddeeffgghhiijjkkllmmnnooppq", Phases::Audio, Start::LateLanes, false},
        {"zzzzzzzzzzzzzzzzzzzzzzzz", Phases::Audio, Start::LateLanes, true},
        {"abcdabcdabcdabcdnnzz", Phases::Wild, Start::LateLanes, false},
        // Last blocks of one to four registers, the last one wrapping or reading the last point.
        {"aabbccddeeffgghhiijjkk", Phases::Audio, Start::LastRegister, true},
        {"aabbccddeeffgghhiijjkkllmm", Phases::Audio, Start::LastRegister, false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaa", Phases::Audio, Start::LastRegister, true},
        {"abcdefghijk", Phases::Wild, Start::LastRegister, false},
        {"aabbccddeeffgghhiijjkkllmmnnooppqqrrss", Phases::Audio, Start::LastPointLater, false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", Phases::Audio, Start::LastPointLater, true},
        {"aabbccddeeffgghhii", Phases::Wild, Start::LastPointLater, false},
        // Pairs in odd lanes, one across the blocks' edge.
        {"abbccddeeffgghhiijjkk", Phases::Audio, Start::NearTheEnd, true},
        {"abbccddeeffgghhiijjkk", Phases::Audio, Start::Random, false},
    };
    for (const Case& c : cases)
        for (int n : {1, 3, 8, 13, kRenderMaxSpan})
            for (std::uint64_t seed = 1; seed <= 4; ++seed) {
                SCOPED_TRACE(testing::Message() << c.layout << " n " << n << " seed " << seed);
                TestList original = makeList(c.layout, seed, OscAssignment::PerRun, c.phases);
                for (std::size_t k = 0; k < original.phases.size(); ++k) {
                    double& p = original.phases[k];
                    const bool plain = p >= 0.0 && p < 1.0;
                    const std::size_t blockStart = k - k % 16;
                    const std::size_t inBlock = std::min<std::size_t>(16, original.phases.size() - blockStart);
                    const bool late = (c.start == Start::LateLanes && k % 16 >= 12)
                                      || (c.start == Start::LastRegister && k % 16 >= (inBlock - 1) / 4 * 4);
                    if ((c.start == Start::NearTheEnd || late) && plain) {
                        // On or just before the last point, with slow increments that sit on it.
                        p = (2046.5 + 0.25 * static_cast<double>(k % 5)) / kRenderTableSize;
                        if (k % 2 == 0)
                            original.entries[k].increment *= 0.01;
                    } else if (c.start == Start::LastPointLater && plain) {
                        // 2047.25 table points at sample t, or at the same sample of an earlier
                        // eight where the phase would have to start before 0.
                        const double step = original.entries[k].increment * kRenderTableSize;
                        int t = static_cast<int>((5 * k + 7) % 32);
                        while (t >= 8 && 2047.25 - t * step < 0.0)
                            t -= 8;
                        if (2047.25 - t * step >= 0.0)
                            p = (2047.25 - t * step) / kRenderTableSize;
                    } else if (c.start == Start::NegativeZero && k % 3 == 0) {
                        p = -0.0;
                    }
                }
                ASSERT_TRUE(listFitsSequentialLanes(original.data(), original.count(), false));
                TestList scalarList = original;
                TestList wideList = original;
                Buffers scalar, wide;
                if (c.filled)
                    for (Buffers* b : {&scalar, &wide}) {
                        for (int s = 0; s < kRenderMaxSpan; ++s) {
                            b->left[static_cast<std::size_t>(s)] = 0.25f - 0.01f * static_cast<float>(s);
                            b->right[static_cast<std::size_t>(s)] = -0.5f + 0.02f * static_cast<float>(s);
                        }
                        for (int o = 0; o < kRenderOscillators; ++o)
                            b->peakL[static_cast<std::size_t>(o)] = b->peakR[static_cast<std::size_t>(o)] =
                                0.1f * static_cast<float>(o % 4);
                    }
                renderEntriesScalar(scalarList.data(), scalarList.count(), n, false, scalar.left.data(),
                                    scalar.right.data(), scalar.peakL.data(), scalar.peakR.data());
                renderListSequentialAvx2(wideList.data(), wideList.count(), n, wide.left.data(), wide.right.data(),
                                         wide.peakL.data(), wide.peakR.data());
                expectSameBuffers(scalar, wide);
                for (std::size_t k = 0; k < original.phases.size(); ++k)
                    ASSERT_TRUE(sameBits(scalarList.phases[k], wideList.phases[k])) << k;
            }
}

// The AVX2 form raises each oscillator's peak from whatever it starts at: a zero of either sign, a
// NaN or a negative value stays as the scalar render leaves it when the contributions are zeros of
// either sign, and gives way to them when they are not.
TEST(SequentialListLanes, TheAvx2FormRaisesPeaksFromAnyStartLikeTheScalarRender)
{
    if (!hasAvx2())
        GTEST_SKIP() << "the processor has no AVX2";
    const float starts[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), -0.5f, 0.25f};
    for (const char* layout : {"aab", "zzzzaa", "abcd"})
        for (const bool silent : {false, true})
            for (const float start : starts)
                for (int n : {5, kRenderMaxSpan}) {
                    SCOPED_TRACE(testing::Message()
                                 << layout << (silent ? " silent" : "") << " peak " << start << " n " << n);
                    TestList original = makeList(layout, 5, OscAssignment::PerRun, Phases::Audio);
                    if (silent)
                        for (std::size_t k = 0; k < original.entries.size(); ++k) {
                            original.entries[k].gainL = k % 2 == 0 ? -0.0f : 0.0f;
                            original.entries[k].gainR = k % 2 == 0 ? 0.0f : -0.0f;
                        }
                    TestList scalarList = original;
                    TestList wideList = original;
                    Buffers scalar, wide;
                    for (Buffers* b : {&scalar, &wide}) {
                        std::fill(b->peakL.begin(), b->peakL.end(), start);
                        std::fill(b->peakR.begin(), b->peakR.end(), start);
                    }
                    renderEntriesScalar(scalarList.data(), scalarList.count(), n, false, scalar.left.data(),
                                        scalar.right.data(), scalar.peakL.data(), scalar.peakR.data());
                    renderListSequentialAvx2(wideList.data(), wideList.count(), n, wide.left.data(), wide.right.data(),
                                             wide.peakL.data(), wide.peakR.data());
                    expectSameBuffers(scalar, wide);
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
