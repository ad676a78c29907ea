/*
 * Moves the part of a Patch that is no host parameter to and from a PatchExtras.
 * extractPatchExtras copies the ten extras members into a fresh record, and mergePatchExtras
 * copies the same ten back while leaving every host-parameter field alone. Both go through
 * copyWhole, a memcpy of one whole member whose type matches on both sides.
 */
#include <cstring>

#include "patch/Patch.h"

namespace vantik {

namespace {

// Whole-member copy of arrays, which plain assignment cannot do; T must be the same type on both sides.
template <class T>
void copyWhole(T& dst, const T& src) noexcept
{
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(&dst, &src, sizeof(T));
}

}  // namespace

PatchExtras extractPatchExtras(const Patch& patch) noexcept
{
    PatchExtras x;
    for (int s = 0; s < kModSlotCount; ++s) {
        // Patch keeps steps and curves inside each ModSlot and PatchExtras keeps them as rows of
        // 2-D arrays, so they move one slot at a time.
        copyWhole(x.step[s], patch.mod[s].step);
        copyWhole(x.perf[s], patch.mod[s].perf);
    }
    copyWhole(x.seqSemi, patch.seqSemi);
    copyWhole(x.seqOn, patch.seqOn);
    copyWhole(x.seqVel, patch.seqVel);
    copyWhole(x.route, patch.route);
    copyWhole(x.panel, patch.panel);
    copyWhole(x.panelOrder, patch.panelOrder);
    copyWhole(x.name, patch.name);
    copyWhole(x.group, patch.group);
    return x;
}

void mergePatchExtras(Patch& patch, const PatchExtras& extras) noexcept
{
    for (int s = 0; s < kModSlotCount; ++s) {
        copyWhole(patch.mod[s].step, extras.step[s]);
        copyWhole(patch.mod[s].perf, extras.perf[s]);
    }
    copyWhole(patch.seqSemi, extras.seqSemi);
    copyWhole(patch.seqOn, extras.seqOn);
    copyWhole(patch.seqVel, extras.seqVel);
    copyWhole(patch.route, extras.route);
    copyWhole(patch.panel, extras.panel);
    copyWhole(patch.panelOrder, extras.panelOrder);
    copyWhole(patch.name, extras.name);
    copyWhole(patch.group, extras.group);
}

}  // namespace vantik
