#pragma once

// How the wide kernels split a render list. A group is a run of consecutive entries that read the
// same two frames with the same crossfade, so one vector gather serves every lane; unison copies of
// one oscillator on one mip level form such a run. Each step of the dispatch renders the head of
// the remaining list with the widest kernel its group allows.

#include "engine/oscillators/RenderList.h"

namespace vantik {

constexpr int kWideLanes = 8;     // linear kernel width
constexpr int kNarrowLanes = 4;   // cubic kernel width, and linear for groups of 4 to 7
constexpr int kFewestNarrow = 4;  // smaller groups are rendered one entry at a time

enum class RenderStepKind { OneAtATime, Linear8, Linear4, Cubic4 };

struct RenderStep {
    RenderStepKind kind;
    int entries;  // entries this step renders, from the current position
};

// Length of the group that starts at entries[first]: 1 to 8, cut by the end of the list. A NaN
// crossfade equals nothing, so such an entry stands alone.
inline int measureRenderGroup(const RenderEntry* entries, int first, int count)
{
    const RenderEntry& head = entries[first];
    const int end = first + kWideLanes < count ? first + kWideLanes : count;
    int k = first + 1;
    while (k < end && entries[k].frameA == head.frameA && entries[k].frameB == head.frameB
           && entries[k].crossfade == head.crossfade)
        ++k;
    return k - first;
}

inline RenderStep nextRenderStep(const RenderEntry* entries, int first, int count, bool cubic)
{
    const int g = measureRenderGroup(entries, first, count);
    if (g < kFewestNarrow)
        return {RenderStepKind::OneAtATime, g};
    if (cubic)
        return {RenderStepKind::Cubic4, kNarrowLanes};
    if (g == kWideLanes)
        return {RenderStepKind::Linear8, kWideLanes};
    return {RenderStepKind::Linear4, kNarrowLanes};
}

// True when some group of the list is long enough for a vector kernel. Without one, the wide list
// render adds every entry one at a time in list order, as the scalar list render does.
inline bool anyWideRenderStep(const RenderEntry* entries, int count, bool cubic)
{
    for (int i = 0; i < count;) {
        const RenderStep step = nextRenderStep(entries, i, count, cubic);
        if (step.kind != RenderStepKind::OneAtATime)
            return true;
        i += step.entries;
    }
    return false;
}

}  // namespace vantik
