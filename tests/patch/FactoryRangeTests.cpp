// Every factory preset is a patch the host can take as it is: each parameter inside its range, nothing non-finite,
// and something that sounds when a note is played.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "patch/FactoryPreset.h"
#include "patch/ParamSpec.h"
#include "tests/patch/PresetAudition.h"

namespace vantik {
namespace {

TEST(FactoryRanges, EveryParameterInsideItsRowAndFinite)
{
    const auto& rows = getParamSpecs();
    // Stops the whole test if the spec table and kParamCount disagree, so no preset is read
    // against a mismatched table.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kParamCount));
    for (const FactoryPreset& preset : getFactoryPresets()) {
        SCOPED_TRACE(preset.bank + " / " + preset.name);
        int outside = 0;
        for (const ParamSpec& row : rows) {
            // Reads this row's value out of the preset's patch, so each spec row is checked
            // against its own range.
            const float v = readParamValue(preset.patch, row);
            // A NaN fails isfinite and both comparisons; an infinity fails isfinite. The range is
            // inclusive, so a value exactly at row.min or row.max passes.
            const bool ok = std::isfinite(v) && v >= row.min && v <= row.max;
            // Integer settings must already be whole: the host would round them otherwise.
            const bool whole = !row.isInt || v == std::round(v);
            if (!ok || !whole) {
                ADD_FAILURE() << row.id << " = " << v << " outside " << row.min << ".." << row.max;
                // The sixth bad row of one preset is still reported and then ends that preset's
                // loop, so at most six failures are reported per preset. The counter restarts for
                // each preset, so later presets are still checked.
                if (++outside > 5)
                    break;
            }
        }
    }
}

TEST(FactoryRanges, ExtrasAreFiniteAndWellFormed)
{
    for (const FactoryPreset& preset : getFactoryPresets()) {
        SCOPED_TRACE(preset.bank + " / " + preset.name);
        const Patch& p = preset.patch;
        for (int d = 0; d < ModDest::Count; ++d)
            for (const ModRoute& cell : p.route[d]) {
                // Each cell of every destination row must name a source inside the enum, None
                // included.
                ASSERT_TRUE(cell.src >= ModSource::None && cell.src < ModSource::Count) << "dest " << d;
                ASSERT_TRUE(std::isfinite(cell.depth)) << "dest " << d;
                // A depth magnitude of at most 1.5 is allowed in either direction, so -1.5 passes
                // and 1.6 fails.
                ASSERT_LE(std::fabs(cell.depth), 1.5f) << "dest " << d;
            }
        for (const ModSlot& slot : p.mod) {
            for (float v : slot.step)
                ASSERT_TRUE(std::isfinite(v));
            for (float v : slot.perf)
                ASSERT_TRUE(std::isfinite(v));
        }
        for (int s = 0; s < kSeqSteps; ++s) {
            ASSERT_TRUE(p.seqSemi[s] >= -24 && p.seqSemi[s] <= 24);
            ASSERT_TRUE(p.seqOn[s] == 0 || p.seqOn[s] == 1);
            ASSERT_TRUE(p.seqVel[s] >= 0 && p.seqVel[s] <= 1);
        }
        // panelOrder must be a permutation: every entry is in range and every panel index is hit
        // once. With kPanelCount entries and every slot marked, no index can repeat.
        bool used[kPanelCount] = {};
        for (int k = 0; k < kPanelCount; ++k) {
            const PanelState& panel = p.panel[k];
            ASSERT_TRUE(panel.x >= 0 && panel.x < 1280 && panel.y >= 0 && panel.y < 720) << "panel " << k;
            // Asserted before `used` is indexed, so an out-of-range order ends the test instead of
            // writing outside the array.
            ASSERT_TRUE(p.panelOrder[k] >= 0 && p.panelOrder[k] < kPanelCount);
            used[p.panelOrder[k]] = true;
        }
        ASSERT_TRUE(std::all_of(std::begin(used), std::end(used), [](bool u) { return u; }));
    }
}

TEST(FactoryRanges, EveryPresetSoundsOnPaper)
{
    for (const FactoryPreset& preset : getFactoryPresets()) {
        SCOPED_TRACE(preset.bank + " / " + preset.name);
        const Patch& p = preset.patch;
        float total = 0;
        // Only oscillators that are both enabled and unmuted count. For example, levels 0.4 and
        // 0.3 on two live oscillators give 0.7, which passes the 0.5 floor.
        for (const OscSettings& osc : p.osc)
            if (osc.enabled && !osc.mute)
                total += osc.level;
        EXPECT_GT(total, 0.5f);
        EXPECT_GE(p.global.master, -12.0f);
        EXPECT_GT(p.env[0].d, 0.04f);  // every note rings for a moment at least
        const test::PresetAudition audition = test::auditionFor(preset);
        // The held part of the audition must outlast the amp attack by 0.2 s, and the tail must be
        // at least the amp release.
        EXPECT_GE(audition.holdSeconds, p.env[0].a + 0.2) << "the audition must get past the attack";
        EXPECT_GE(audition.tailSeconds, p.env[0].r);
        // The filter opens far enough to pass the fundamental of the audition note.
        const double noteHz = 440.0 * std::pow(2.0, (audition.note - 69) / 12.0);
        // Only when filter.type mod 3 is 0 is the cutoff compared with the note; other types are
        // not checked here.
        const int type = p.filter.type % 3;
        if (type == 0) {
            EXPECT_GT(p.filter.cutoff, noteHz * 0.9);
        }
    }
}

}  // namespace
}  // namespace vantik
