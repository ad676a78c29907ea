#pragma once

// Where the extras members lie inside a Patch, for tests that check which bytes an operation may touch.

#include <cstddef>
#include <vector>

#include "patch/Patch.h"

namespace vantik::test {

struct ByteRange {
    std::size_t begin;
    std::size_t size;
};

template <class T>
ByteRange rangeOf(const Patch& p, const T& member)
{
    const auto begin = reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&p);
    return {static_cast<std::size_t>(begin), sizeof(T)};
}

// The ten extras members of a Patch, the slot arrays listed per slot.
inline std::vector<ByteRange> extrasRanges()
{
    static const Patch p{};
    std::vector<ByteRange> r;
    for (const ModSlot& slot : p.mod) {
        r.push_back(rangeOf(p, slot.step));
        r.push_back(rangeOf(p, slot.perf));
    }
    for (const ByteRange& m : {rangeOf(p, p.seqSemi), rangeOf(p, p.seqOn), rangeOf(p, p.seqVel), rangeOf(p, p.route),
                               rangeOf(p, p.panel), rangeOf(p, p.panelOrder), rangeOf(p, p.name), rangeOf(p, p.group)})
        r.push_back(m);
    return r;
}

// One flag per byte of a Patch: set where the byte belongs to an extras member.
inline std::vector<bool> extrasByteMask()
{
    std::vector<bool> mask(sizeof(Patch), false);
    for (const ByteRange& m : extrasRanges())
        for (std::size_t i = 0; i < m.size; ++i)
            mask[m.begin + i] = true;
    return mask;
}

}  // namespace vantik::test
