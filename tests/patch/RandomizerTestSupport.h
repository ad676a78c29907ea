#pragma once

// Patches and comparisons shared by the randomiser tests.

#include <cstring>
#include <string>
#include <vector>

#include "patch/ParamSpec.h"
#include "patch/Patch.h"
#include "tests/patch/PatchLayout.h"

namespace vantik::test {

// A patch in which every host parameter and every extras member holds a value unlike its Init value, so a
// comparison sees a field that is overwritten even when it is overwritten with a default. The oscillator levels are
// arranged so that the level check has nothing to do: oscillator 0 is an unmuted analog oscillator at 0.5 and every
// other level is 0.01.
inline Patch makeBusyPatch()
{
    Patch p = makeInitPatch();
    const auto& rows = getParamSpecs();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double golden = 0.6180339887498949 * static_cast<double>(i + 1);
        const float frac = static_cast<float>(golden - static_cast<double>(static_cast<long>(golden)));
        writeParamValue(p, rows[i], rows[i].min + (rows[i].max - rows[i].min) * frac);
    }
    for (OscSettings& o : p.osc)
        o.level = 0.01f;
    p.osc[0].enabled = 1;
    p.osc[0].mute = 0;
    p.osc[0].type = OscType::Analog;
    p.osc[0].level = 0.5f;

    for (int s = 0; s < kModSlotCount; ++s) {
        for (int j = 0; j < kModSlotSteps; ++j)
            p.mod[s].step[j] = 0.1f * static_cast<float>(s + j) - 0.3f;
        for (int j = 0; j < kModSlotCurvePoints; ++j)
            p.mod[s].perf[j] = 0.05f * static_cast<float>(j - s);
    }
    for (int i = 0; i < kSeqSteps; ++i) {
        p.seqSemi[i] = i - 5;
        p.seqOn[i] = i % 3 == 0 ? 1 : 0;
        p.seqVel[i] = 0.05f * static_cast<float>(i + 1);
    }
    for (int d = 0; d < ModDest::Count; ++d)
        for (int k = 0; k < kRoutesPerDest; ++k)
            p.route[d][k] = {(d + k) % ModSource::Count, 0.01f * static_cast<float>((d * 7 + k) % 50) - 0.2f};
    for (int i = 0; i < kPanelCount; ++i) {
        p.panel[i] = {i % 2, i + 3, 100.0f + 10.0f * static_cast<float>(i), 50.0f - static_cast<float>(i), 5 - i};
        p.panelOrder[i] = 5 - i;
    }
    std::strcpy(p.name, "Busy Patch");
    std::strcpy(p.group, "Tests");
    return p;
}

struct NamedRange {
    std::string name;
    ByteRange range;
};

// The names of the ranges whose bytes differ between the two patches.
inline std::vector<std::string> changedRanges(const Patch& before, const Patch& after,
                                              const std::vector<NamedRange>& ranges)
{
    std::vector<std::string> changed;
    const auto* b = reinterpret_cast<const unsigned char*>(&before);
    const auto* a = reinterpret_cast<const unsigned char*>(&after);
    for (const NamedRange& r : ranges)
        if (std::memcmp(b + r.range.begin, a + r.range.begin, r.range.size) != 0)
            changed.push_back(r.name);
    return changed;
}

inline bool sameBytes(const Patch& x, const Patch& y) { return std::memcmp(&x, &y, sizeof(Patch)) == 0; }

}  // namespace vantik::test
