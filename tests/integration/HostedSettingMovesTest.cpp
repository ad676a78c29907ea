// Oscillator level, pan, a macro routed to the level and the velocity sensitivity, each moved by the host at one
// block boundary while a sine plays, at blocks of 16, 512 and 4096 samples: the move is smoothed sample by sample,
// so what it adds above 1.5 kHz does not grow with the block.

#include "tests/integration/HostedRender.h"

#include "tests/support/ClickMeasure.h"

#include <cstdio>

namespace {
namespace th = vantik::testing_host;

constexpr double kRate = 48000.0;
constexpr int kMoveAt = 3 * 4096;  // a boundary of every block size below
constexpr int kWindow = (int) (0.005 * kRate);
constexpr int kLength = kMoveAt + 2 * 4096;
constexpr double kMaxGrowthDb = 6.0;

TEST(HostedSettingMoves, AMoveSoundsTheSameAtEveryBlockSize)
{
    struct Case {
        const char* what;
        const char* id;
        float from, to;
        bool macroOnLevel;
        int velocity;
    };
    const Case cases[] = {
        {"level", "osc1.level", 0.5f, 0.25f, false, 100},
        {"pan", "osc1.pan", 0.0f, 0.8f, false, 100},
        {"macro on level", "macro2", 0.0f, 1.0f, true, 100},
        {"velocity sensitivity", "vel.sens", 1.0f, 0.0f, false, 64},
    };
    auto plugin = th::load(kRate, 512);
    ASSERT_NE(plugin.instance, nullptr);
    auto& p = *plugin.instance;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double energy[3] = {};
        const int blocks[3] = {16, 512, 4096};
        for (int b = 0; b < 3; ++b) {
            th::restorePluginChunk(
                p,
                th::singleOscillatorChunk(
                    vantik::AnalogShape::Sine, 0.5f,
                    [&](vantik::Patch& patch) {
                        if (c.macroOnLevel)  // macro 2: macro 1 also takes the modulation wheel
                            patch.route[vantik::ModDest::OscLevel][0] = {vantik::ModSource::Macro1 + 1, -0.25f};
                    }),
                0);
            th::setPlainById(p, c.id, c.from);
            const auto audio =
                th::renderTimed(p, kRate, blocks[b], kLength,
                                {{0, juce::MidiMessage::noteOn(1, 60, (juce::uint8) c.velocity)}}, [&](int start) {
                                    if (start == kMoveAt)
                                        th::setPlainById(p, c.id, c.to);
                                });
            const float tone = vantik::test::peakOf(audio.left.data(), kMoveAt - 4096, kMoveAt);
            ASSERT_GT(tone, 0.01f);
            for (const auto* channel : {&audio.left, &audio.right}) {
                const auto high = vantik::test::highPassed(channel->data(), kLength, kRate, 1500.0);
                for (int i = kMoveAt; i < kMoveAt + kWindow; ++i)
                    energy[b] += (double) high[(size_t) i] * high[(size_t) i] / ((double) tone * tone);
            }
        }
        const auto db = [&](int b) { return 10.0 * std::log10(std::max(energy[b] / kWindow, 1e-30)); };
        std::printf("[moves] %s: above 1.5 kHz re the tone %.1f / %.1f / %.1f dB at 16 / 512 / 4096\n", c.what, db(0),
                    db(1), db(2));
        EXPECT_LE(db(2) - db(0), kMaxGrowthDb);
        EXPECT_LE(db(1) - db(0), kMaxGrowthDb);
    }
}
}  // namespace
