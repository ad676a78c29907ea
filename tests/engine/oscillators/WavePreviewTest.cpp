// Waveform previews: one cycle rendered by the oscillator's own tick from a fresh state.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/engine/oscillators/OscSettingsFor.h"
#include "engine/oscillators/WavePreview.h"
#include "engine/wavetables/Bank.h"

namespace vantik {
namespace {

OscSettings osc(int type, int shape, float position = 0.0f) { return test::enabledOsc(type, shape, position); }

std::vector<float> preview(const OscSettings& s, int count, bool cubic = false)
{
    std::vector<float> out(count);
    renderWavePreview(s, cubic, out.data(), count);
    return out;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(WavePreview, EqualsTheStoredFrameBitForBit)
{
    // count samples of one cycle at 48 kHz read every (2048 / count)-th sample of level 0
    // exactly: the phase steps are exact binary fractions, so no interpolation happens.
    struct Case {
        int type, shape;
        float position;
        int slot, frame, count;
    };
    const Case cases[] = {
        {OscType::Analog, AnalogShape::Sine, 0.0f, 29, 0, 2048},
        {OscType::Analog, AnalogShape::Sine, 0.0f, 29, 0, 256},
        {OscType::Analog, AnalogShape::Sine, 1.0f, 29, 1, 1024},
        {OscType::Analog, AnalogShape::Saw, 0.0f, 26, 0, 256},
        {OscType::Analog, AnalogShape::Supersaw, 1.0f, 30, 7, 512},
        {OscType::Wavetable, 14, 0.0f, 14, 0, 2048},
        {OscType::Wavetable, 14, 1.0f, 14, 15, 128},
        {OscType::Analog, AnalogShape::Square, 0.0f, 27, 0, 4},  // 4 of 8: half a cycle
    };
    wt::Bank::instance().ensureBuilt();
    for (const Case& c : cases)
        for (bool cubic : {false, true}) {
            const std::vector<float> got = preview(osc(c.type, c.shape, c.position), c.count, cubic);
            const float* level0 = wt::Bank::instance().table(c.slot).level(c.frame, 0);
            const int stride = 2048 / (c.count >= 9 ? c.count : 8);
            for (int k = 0; k < c.count; ++k)
                ASSERT_TRUE(sameBits(got[k], level0[k * stride]))
                    << "slot " << c.slot << " count " << c.count << " cubic " << cubic << " k " << k << ": " << got[k]
                    << " vs " << level0[k * stride];
        }
}

TEST(WavePreview, SawFallsThroughItsCycle)
{
    // The saw is a sine series sum A_h sin(h x) with positive amplitudes: it jumps up at the
    // cycle start and ramps down across the cycle.
    const std::vector<float> saw = preview(osc(OscType::Analog, AnalogShape::Saw, 0.0f), 256);
    EXPECT_GT(saw[32], 0.3f);
    EXPECT_LT(saw[224], -0.3f);
    for (int k = 40; k < 216; ++k)
        ASSERT_LT(saw[k + 1], saw[k]) << k;
}

TEST(WavePreview, WhiteNoiseIsTheStreamFromItsSeed)
{
    std::uint64_t x = 17;  // the preview's fixed seed
    const std::vector<float> got = preview(osc(OscType::Noise, NoiseColour::White, 1.0f), 300);
    for (int k = 0; k < 300; ++k) {
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        const float w = static_cast<float>(static_cast<double>((x * 0x2545F4914F6CDD1Dull) >> 40) / 8388608.0 - 1.0);
        ASSERT_TRUE(sameBits(got[k], w)) << k;
    }
    EXPECT_EQ(preview(osc(OscType::Noise, NoiseColour::Pink, 0.2f), 64),
              preview(osc(OscType::Noise, NoiseColour::Pink, 0.2f), 64));
}

TEST(WavePreview, FmStartsFromPhaseZero)
{
    OscSettings s = osc(OscType::Fm, 0, 0.0f);
    s.ratio = 2.0f;
    s.index = 0.0f;
    const std::vector<float> got = preview(s, 64);
    for (int k = 0; k < 64; ++k)
        EXPECT_NEAR(got[k], std::sin(6.283185307179586 * k / 64.0), 1e-6) << k;
}

TEST(WavePreview, NothingForNoBufferOrNoCount)
{
    float buffer[4] = {5.0f, 5.0f, 5.0f, 5.0f};
    renderWavePreview(osc(OscType::Analog, 0, 0.0f), false, buffer, 0);
    renderWavePreview(osc(OscType::Analog, 0, 0.0f), false, buffer, -3);
    renderWavePreview(osc(OscType::Analog, 0, 0.0f), false, nullptr, 4);
    for (float v : buffer)
        EXPECT_EQ(v, 5.0f);
}

}  // namespace
}  // namespace vantik
