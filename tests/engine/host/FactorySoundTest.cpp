/*
 * Plays each factory preset with a held three-note chord through a fresh EngineHost and measures
 * the RMS level in dB, the peak and whether every sample stayed finite. The test requires each
 * measured preset to be audible, finite and at most full scale, and no preset to be 18 dB or more
 * above the median level. Note-ons go out only in the first block and are never released, so the
 * measurement covers the attack and the sustained sound. Under the address sanitizer only a sample
 * of presets is rendered. The quietest, median and loudest results are printed for inspection.
 */
#include "engine/host/EngineHost.h"
#include "patch/FactoryPreset.h"
#include "tests/patch/PresetAudition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
using namespace vantik;

#if defined(__SANITIZE_ADDRESS__)
// With the 190 presets asserted below, a stride of 19 renders indices 0, 19, ..., 171, which is
// ten presets.
constexpr int kPresetStride = 19;  // the sanitizer build listens to every 19th preset
#else
constexpr int kPresetStride = 1;
#endif

// The default rmsDb of -400 dB is the floor that audition's clamp at 1e-40 produces, because 10 *
// log10(1e-40) = -400.
struct Loudness {
    double rmsDb = -400.0;
    float peak = 0.0f;
    bool finite = true;
};

// Plays a held chord (or held notes into the arpeggiator) for a little over a second.
Loudness audition(const FactoryPreset& preset)
{
    // Every preset is rendered at 48 kHz in 512-sample blocks, whatever its own settings.
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 512;
    const auto plan = test::auditionFor(preset);
    // Arpeggiated presets get an extra second, so the pattern steps through more of its notes
    // before the level is measured.
    const bool pattern = preset.patch.arp.mode != ArpMode::Off;
    const int seconds = pattern ? 2 : 1;
    // 48000 * 1.25 / 512 = 117.19, which truncates to 117 blocks (about 1.25 s). With the
    // arpeggiator, 48000 * 2.25 / 512 gives 210 blocks.
    const int blocks = (int) (kRate * (seconds + 0.25) / kBlock);

    EngineHost host;
    host.prepare(kRate, kBlock);
    std::vector<float> left(kBlock), right(kBlock);
    // The root, a fifth above it (+7 semitones) and the octave (+12), all at the note and velocity
    // the audition plan picks for this preset.
    const int chord[] = {plan.note, plan.note + 7, plan.note + 12};
    Loudness result;
    double sum = 0.0;
    long count = 0;
    for (int b = 0; b < blocks; ++b) {
        EngineEvent events[3];
        int eventCount = 0;
        // Events are sent only with the first block, and no note-off follows.
        if (b == 0)
            for (int note : chord) {
                events[eventCount].type = EventType::NoteOn;
                events[eventCount].note = note;
                events[eventCount].velocity = plan.velocity;
                ++eventCount;
            }
        // The same patch is passed with every block, along with this block's events (zero after
        // the first block).
        host.render(left.data(), right.data(), kBlock, preset.patch, events, eventCount);
        // Both channels feed a single sum and count, so each block adds 2 * 512 squared samples.
        for (int i = 0; i < kBlock; ++i)
            for (float s : {left[(size_t) i], right[(size_t) i]}) {
                // A single non-finite sample marks the whole preset. The sum still takes it, which
                // makes rmsDb non-finite as well.
                if (!std::isfinite(s))
                    result.finite = false;
                result.peak = std::max(result.peak, std::abs(s));
                // The sum is kept in double because it collects up to about 216,000 squares.
                sum += (double) s * s;
                ++count;
            }
    }
    // Mean square of both channels in dB. The clamp turns an all-zero render into -400 dB instead
    // of log10(0) = -inf.
    result.rmsDb = 10.0 * std::log10(std::max(1e-40, sum / (double) count));
    return result;
}

TEST(FactorySound, EveryPresetSoundsFiniteAndNoneFarLouderThanTheRest)
{
    const auto& presets = getFactoryPresets();
    // The count is pinned at 190, so adding or removing a preset fails here first.
    ASSERT_EQ(presets.size(), 190u);
    std::vector<std::pair<double, int>> levels;
    for (int i = 0; i < (int) presets.size(); i += kPresetStride) {
        const auto& preset = presets[(size_t) i];
        const Loudness l = audition(preset);
        EXPECT_TRUE(l.finite) << preset.bank << " / " << preset.name;
        // A peak of 0.003 is about -50 dBFS. Anything quieter counts as silent.
        EXPECT_GT(l.peak, 0.003f) << preset.bank << " / " << preset.name << " is silent";
        EXPECT_LE(l.peak, 1.0f) << preset.bank << " / " << preset.name;
        // Each level keeps its preset index, so the presets can still be named after sorting.
        levels.emplace_back(l.rmsDb, i);
    }
    std::sort(levels.begin(), levels.end());
    // Upper median: with ten levels this takes the sixth-smallest (index 5).
    const double median = levels[levels.size() / 2].first;
    // Only loud outliers are checked here. Quiet presets are bounded only by the 0.003 peak check
    // above.
    for (const auto& [db, i] : levels)
        EXPECT_LT(db - median, 18.0) << presets[(size_t) i].name << " is far louder than the rest";
    const auto& quiet = presets[(size_t) levels.front().second];
    const auto& loud = presets[(size_t) levels.back().second];
    std::printf("factory loudness: quietest %s / %s %.1f dB RMS, median %.1f dB, loudest %s / %s %.1f dB\n",
                quiet.bank.c_str(), quiet.name.c_str(), levels.front().first, median, loud.bank.c_str(),
                loud.name.c_str(), levels.back().first);
}
}  // namespace
