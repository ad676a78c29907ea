/*
 * Renders whole EngineHost instances to check determinism, robustness under random input and the
 * delay that oversampling adds. A small xorshift generator feeds randomPatch and randomEvents.
 * randomPatch writes every parameter through the ParamSpec table by byte offset, and randomEvents
 * builds event lists whose positions and fields run out of order, out of the block and out of
 * range. Their output drives rounds of blocks that must stay finite and under the limiter ceiling.
 * The last test cross-correlates a 1x render with 2x and 4x renders of the same tone to find the
 * lag and compares it with latencyFor.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "patch/ParamSpec.h"
#include "tests/engine/host/EngineHostFixture.h"

namespace vantik {
namespace {

using namespace hosttest;

struct Random {
    std::uint32_t s;
    std::uint32_t next()
    {
        // Xorshift with shifts 13, 17 and 5; a zero state would stay zero, so the seed must be
        // nonzero.
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // The top 24 bits divided by 2^24 give a value in [0, 1).
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }
    // Inclusive on both ends, e.g. range(-2, 17) takes the value modulo 20.
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint32_t>(hi - lo + 1)); }
};

// A patch with every host parameter drawn from its range; some draws land on values no table row
// allows (beyond the range, not a number, infinite).
Patch randomPatch(Random& rng, bool wild)
{
    Patch p = makeInitPatch();
    for (const ParamSpec& spec : getParamSpecs()) {
        float v = spec.min + (spec.max - spec.min) * rng.unit();
        // In wild mode about one draw in 16 is replaced by a non-finite value, a huge value or ten
        // times the maximum.
        if (wild && rng.next() % 16 == 0) {
            const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 1e30f,
                                 -1e30f,
                                 spec.max * 10.0f};
            v = odd[rng.next() % 6];
        }
        if (spec.isInt) {
            // Integer fields take the rounded value, or a random -100..100 when the draw is not
            // finite or reaches 1e6 in size, where lround would have no usable result.
            int x = std::isfinite(v) && std::fabs(v) < 1e6f ? static_cast<int>(std::lround(v)) : rng.range(-100, 100);
            // The value is copied straight into the Patch bytes at the field's offset.
            std::memcpy(reinterpret_cast<char*>(&p) + spec.offset, &x, sizeof x);
        } else {
            std::memcpy(reinterpret_cast<char*>(&p) + spec.offset, &v, sizeof v);
        }
    }
    // Loud enough to reach the limiter, with a short attack so notes sound within a block.
    p.global.master = wild ? 40.0f * rng.unit() : 6.0f * rng.unit();
    p.env[0].a = 0.01f * rng.unit();
    p.osc[0].enabled = 1;
    p.osc[0].mute = 0;
    // Keep the voice count modest so the test stays quick; effect mixes and quality stay random.
    for (int n = 6; n < kOscCount; ++n)
        p.osc[n].enabled = 0;
    // About one routing cell in 40 is overwritten with a source from -2 to 17 and an amount of up
    // to ±20 when wild, or ±1 otherwise.
    for (int d = 0; d < ModDest::Count; ++d)
        for (ModRoute& cell : p.route[d])
            if (rng.next() % 40 == 0)
                cell = {rng.range(-2, 17), (rng.unit() - 0.5f) * (wild ? 40.0f : 2.0f)};
    return p;
}

std::vector<EngineEvent> randomEvents(Random& rng, int count)
{
    std::vector<EngineEvent> events = {noteOn(0, rng.range(30, 90), rng.range(60, 127))};
    const int n = rng.range(0, 24);
    int pos = 0;
    int notes = 1;
    for (int i = 0; i < n; ++i) {
        // Steps from -20 up to count/8 let positions go backwards, below zero and past the block
        // end.
        pos += rng.range(-20, count / 8);
        // Type, note and velocity are drawn past their MIDI ranges.
        EngineEvent e{pos, rng.range(0, 6), rng.range(-20, 150), rng.range(-10, 200), rng.range(-10000, 10000), 0};
        const int controllers[] = {1, 64, 120, 123, 7, 200};
        e.controller = controllers[rng.next() % 6];
        if (e.type == EventType::Controller)
            e.value = rng.range(-5, 140);
        // The check runs only for note-ons and counts the opening one, so at most six note-ons
        // reach the engine and later ones become note-offs.
        if (e.type == EventType::NoteOn && ++notes > 6)
            e.type = EventType::NoteOff;
        events.push_back(e);
    }
    return events;
}

TEST(EngineRender, TwoFreshEnginesRenderTheSameOutput)
{
    Patch p = makeInitPatch();
    p.osc[0].randomPhase = 1;
    p.osc[1].randomPhase = 1;
    p.fx[0] = {FxType::Chorus, 0.4f, 0.3f, 0.5f, 0.2f};
    p.fx[1] = {FxType::Reverb, 0.3f, 0.6f, 0.4f, 0.0f};
    p.arp.mode = ArpMode::Random;
    p.arp.rate = 12.0f;
    p.global.quality = Quality::Oversample2x;
    p.route[ModDest::FilterCutoff][0] = {ModSource::Slot1, 0.4f};
    const std::vector<EngineEvent> events = {noteOn(0, 60), noteOn(300, 64, 70), controller(900, 1, 90),
                                             pitchWheel(2000, 1200), noteOff(30000, 60)};
    EngineHost a, b;
    a.prepare(48000.0, 512);
    b.prepare(48000.0, 512);
    const Stereo outA = renderBlocks(a, p, events, 48000, 480);
    const Stereo outB = renderBlocks(b, p, events, 48000, 480);
    // randomPhase and the random arp still give bit-identical output across the two engines, so
    // each fresh engine must seed its randomness the same way.
    EXPECT_EQ(outA.left, outB.left);
    EXPECT_EQ(outA.right, outB.right);
    // Something must sound at the midpoint, so two silent renders cannot pass the equality check.
    EXPECT_GT(std::fabs(outA.left[24000]) + std::fabs(outA.left[24001]), 0.0f);
}

TEST(EngineRender, AnyPatchAndEventListGiveFiniteOutputWithinTheLimiter)
{
    Random rng{0x9E3779B9u};
    const float kLimiterCeiling = 1.0200003f;
    for (int round = 0; round < 24; ++round) {
        // Odd rounds are wild, and every third round runs at 44100.
        const bool wild = round % 2 == 1;
        const Patch p = randomPatch(rng, wild);
        EngineHost host;
        // Counts go up to 1024 while the host is prepared for 256, so render must cope with counts
        // longer than maxBlock.
        host.prepare(round % 3 == 0 ? 44100.0 : 48000.0, 256);
        for (int block = 0; block < 6; ++block) {
            const int count = rng.range(1, 1024);
            const std::vector<EngineEvent> events = randomEvents(rng, count);
            std::vector<float> left(static_cast<size_t>(count)), right(static_cast<size_t>(count));
            host.render(left.data(), right.data(), count, p, events.data(), int(events.size()));
            for (int i = 0; i < count; ++i) {
                ASSERT_TRUE(std::isfinite(left[size_t(i)]) && std::isfinite(right[size_t(i)]))
                    << "round " << round << " block " << block << " sample " << i;
                ASSERT_LE(std::fabs(left[size_t(i)]), kLimiterCeiling) << round;
                ASSERT_LE(std::fabs(right[size_t(i)]), kLimiterCeiling) << round;
            }
            ASSERT_TRUE(std::isfinite(host.meters[MeterIndex::PeakL]));
            ASSERT_LE(host.meters[MeterIndex::PeakL], kLimiterCeiling);
        }
    }
}

// The decimators delay the voices by 46 samples at 2x and 69 at 4x: the same tone lags by that much.
TEST(EngineRender, OversampledOutputLagsByTheReportedLatency)
{
    auto render = [](int quality) {
        EngineHost host;
        host.prepare(48000.0, 512);
        Patch p = sinePatch();
        p.global.quality = quality;
        p.global.master = -6.0f;
        const Stereo out = renderBlocks(host, p, {noteOn(0, 57)}, 8192);  // 220 Hz
        return std::pair{out.left, host.latencyFor(p)};
    };
    const auto [reference, none] = render(Quality::Oversample1x);
    EXPECT_EQ(none, 0);
    for (int quality : {int(Quality::Oversample2x), int(Quality::Oversample4x)}) {
        const auto [out, latency] = render(quality);
        int bestLag = -1;
        double best = -1.0;
        // Lags stay below one period of the 220 Hz tone, about 218 samples at 48000 Hz, so only
        // one crest alignment fits in the search.
        for (int lag = 0; lag <= 120; ++lag) {
            double s = 0.0;
            // The window starts at 2048 to skip the note onset, and 6144 + 120 stays inside the
            // 8192 rendered samples.
            for (int i = 2048; i < 6144; ++i)
                s += double(reference[size_t(i)]) * out[size_t(i + lag)];
            if (s > best) {
                best = s;
                bestLag = lag;
            }
        }
        // Quality 1 is 2x and gives 46; quality 2 is 4x and gives 69.
        EXPECT_EQ(latency, quality == 1 ? 46 : 69);
        EXPECT_EQ(bestLag, latency) << quality;
        // Lagged by that much, the two renders agree closely.
        double err = 0.0;
        for (int i = 2048; i < 6144; ++i)
            err = std::max(err, std::fabs(double(reference[size_t(i)]) - out[size_t(i + latency)]));
        EXPECT_LT(err, 0.01) << quality;
    }
}

}  // namespace
}  // namespace vantik
