#include "engine/kernels/RenderGroups.h"

#include <gtest/gtest.h>

#include <string>

#include "RenderListRig.h"

namespace vantik {
namespace {

// The steps the dispatch takes through a whole list, e.g. "L8 S1": L8 / L4 / C4 for the
// eight-lane linear, four-lane linear and four-lane cubic kernels, S<g> for g entries one at a time.
std::string planOf(const rig::TestList& list, bool cubic)
{
    std::string plan;
    for (int i = 0; i < list.count();) {
        const RenderStep step = nextRenderStep(list.data(), i, list.count(), cubic);
        if (!plan.empty())
            plan += ' ';
        switch (step.kind) {
        case RenderStepKind::Linear8:
            plan += "L8";
            break;
        case RenderStepKind::Linear4:
            plan += "L4";
            break;
        case RenderStepKind::Cubic4:
            plan += "C4";
            break;
        case RenderStepKind::OneAtATime:
            plan += 'S';
            plan += std::to_string(step.entries);
            break;
        }
        i += step.entries;
    }
    return plan;
}

TEST(RenderGroups, DispatchByGroupSizeAndInterpolation)
{
    struct Case {
        const char* layout;  // letters as in RenderListRig.h: equal letters in a row share frames and crossfade
        const char* linear;
        const char* cubic;
    };
    const Case cases[] = {
        {"a", "S1", "S1"},
        {"aa", "S2", "S2"},
        {"aaa", "S3", "S3"},
        {"aaaa", "L4", "C4"},
        {"aaaaa", "L4 S1", "C4 S1"},
        {"aaaaaa", "L4 S2", "C4 S2"},
        {"aaaaaaa", "L4 S3", "C4 S3"},
        {"aaaaaaaa", "L8", "C4 C4"},
        {"aaaaaaaaa", "L8 S1", "C4 C4 S1"},
        {"aaaaaaaaaaaa", "L8 L4", "C4 C4 C4"},
        {"aaaaaaaaaaaaaaaa", "L8 L8", "C4 C4 C4 C4"},
        // Groups end where the frames or the crossfade change.
        {"aaaabbbbbbbb", "L4 L8", "C4 C4 C4"},
        {"aaaaaaab", "L4 S3 S1", "C4 S3 S1"},
        {"aaccccaa", "S2 L4 S2", "S2 C4 S2"},
        {"aadaaaa", "S2 S1 L4", "S2 S1 C4"},
        {"zzzzzzzz", "L8", "C4 C4"},
        // A NaN crossfade equals nothing, not even another NaN.
        {"nnnn", "S1 S1 S1 S1", "S1 S1 S1 S1"},
        {"aanaaaa", "S2 S1 L4", "S2 S1 C4"},
        {"abababab", "S1 S1 S1 S1 S1 S1 S1 S1", "S1 S1 S1 S1 S1 S1 S1 S1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        const rig::TestList list = rig::makeList(c.layout, 1);
        EXPECT_EQ(planOf(list, false), c.linear);
        EXPECT_EQ(planOf(list, true), c.cubic);
    }
}

TEST(RenderGroups, CrossfadesCompareAsFloats)
{
    // Same frame pointers, crossfades equal as floats but not as bits (0 and -0) do group;
    // a crossfade one ulp apart does not.
    rig::TestList list = rig::makeList("aaaa", 1);
    list.entries[2].crossfade = -0.0f;
    list.entries[3].crossfade = 0.0f;
    list.entries[0].crossfade = list.entries[1].crossfade = 0.0f;
    EXPECT_EQ(planOf(list, false), "L4");
    list.entries[3].crossfade = 1e-45f;
    EXPECT_EQ(planOf(list, false), "S3 S1");
}

}  // namespace
}  // namespace vantik
