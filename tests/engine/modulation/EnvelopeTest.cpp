// Envelope timing in samples at several oversampled rates.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/modulation/Envelope.h"

namespace vantik {
namespace {

// Steps an envelope until its stage leaves `stage`; returns the samples taken (capped).
int samplesInStage(EnvState& env, const EnvCoefficients& c, float sustain, EnvStage stage)
{
    // The count includes the step that moved the envelope out of the stage. It is capped at
    // 100,000,000 so a stage that never ends returns the cap instead of hanging. The longest case
    // below (a 12 s release from 0.3 at 768 kHz, 12 × 768000 × ln 30000 ≈ 95 million samples)
    // stays just under the cap.
    int n = 0;
    while (env.stage == stage && n < 100'000'000) {
        envStep(env, c, sustain);
        ++n;
    }
    return n;
}

// Brace-initializes the settings in the order attack, decay, sustain, release, so the argument
// order must match the member order of EnvSettings.
EnvSettings settings(float a, float d, float s, float r) { return {a, d, s, r}; }

TEST(Envelope, ShortestAttackReachesOneAtAFixedTime)
{
    // 0.4 ms at the rate: the level 1.02 (1 - (1-c)^n) reaches 1 after ceil(0.0004 rate ln 51).
    struct Case {
        double rate;
        int samples;
    };
    // An attack of 0 is raised to the 0.4 ms floor. At 48 kHz, 0.0004 × 48000 × ln 51 = 19.2 ×
    // 3.932 ≈ 75.5, which rounds up to 76. Doubling the rate gives 150.98 → 151 and 301.96 → 302.
    const Case cases[] = {{48000.0, 76}, {96000.0, 151}, {192000.0, 302}};
    for (const Case& c : cases) {
        const EnvCoefficients k = envCoefficients(settings(0.0f, 0.1f, 0.5f, 0.1f), c.rate);
        EnvState env{EnvStage::Attack, 0.0f};
        EXPECT_EQ(samplesInStage(env, k, 0.5f, EnvStage::Attack), c.samples) << c.rate;
        // Exact equality: the step that crosses 1 stores 1 itself, not the overshooting value.
        EXPECT_EQ(env.level, 1.0f);  // set to exactly 1
        EXPECT_EQ(env.stage, EnvStage::Decay);
    }
}

TEST(Envelope, SegmentTimesInSamples)
{
    // Expected lengths from the continuous exponentials: attack toward 1.02 from 0 to 1
    // (t ln 51), decay from 1 to within 0.0002 of s (t ln(|1 - s| / 0.0002)), release from 1 to
    // below 0.00001 (t ln 100000).
    struct Case {
        double rate;
        float a, d, s, r;
    };
    const Case cases[] = {
        {48000.0, 0.01f, 0.1f, 0.5f, 0.3f},
        {96000.0, 0.01f, 0.1f, 0.5f, 0.3f},
        {192000.0, 0.01f, 0.1f, 0.5f, 0.3f},
        {48000.0, 0.2f, 0.05f, 0.0f, 1.5f},
        {96000.0, 0.002f, 0.4f, 0.9f, 0.01f},
        {192000.0, 0.0001f, 0.0001f, 0.2f, 0.0001f},  // all at the 0.4 ms floor
        // Slow segments at high oversampled rates: per-sample steps far below float resolution.
        {96000.0, 8.0f, 1.0f, 0.9f, 12.0f},
        {192000.0, 2.0f, 8.0f, 0.5f, 1.0f},
        {768000.0, 1.0f, 4.0f, 0.3f, 12.0f},
    };
    for (const Case& c : cases) {
        const EnvCoefficients k = envCoefficients(settings(c.a, c.d, c.s, c.r), c.rate);
        // Times below 0.4 ms are raised to it, the same floor the coefficients apply (see the last
        // test).
        auto seconds = [](float t) { return std::max(static_cast<double>(t), 0.0004); };
        const double attack = seconds(c.a) * c.rate * std::log(51.0);
        // First case: 0.1 × 48000 × ln(0.5 / 0.0002) = 4800 × 7.82 ≈ 37,555 samples of decay.
        const double decay = seconds(c.d) * c.rate * std::log((1.0 - c.s) / 0.0002);
        // Release starts at s, so its length is ln(s / 0.00001) time constants. For s = 0 the log
        // is 0 and the value goes unused.
        const double release = seconds(c.r) * c.rate * std::log(c.s > 0.0f ? c.s / 0.00001 : 1.0);

        EnvState env{EnvStage::Attack, 0.0f};
        // The tolerance of 0.2% plus one sample absorbs the rounding between the discrete
        // per-sample steps and the continuous curve.
        EXPECT_NEAR(samplesInStage(env, k, c.s, EnvStage::Attack), attack, 0.002 * attack + 1) << c.rate;
        EXPECT_NEAR(samplesInStage(env, k, c.s, EnvStage::Decay), decay, 0.002 * decay + 1) << c.rate << " d " << c.d;
        EXPECT_EQ(env.stage, EnvStage::Sustain);
        EXPECT_NEAR(env.level, c.s, 0.0002);
        // A thousand extra steps check that sustain never moves on by itself.
        for (int i = 0; i < 1000; ++i)
            envStep(env, k, c.s);
        EXPECT_EQ(env.stage, EnvStage::Sustain);  // held until released

        // releaseEnvelopes works on a whole kEnvCount array, so the envelope under test goes in
        // slot 0 and is read back from there.
        EnvState released[kEnvCount] = {env, {}, {}, {}};
        releaseEnvelopes(released);
        env = released[0];
        if (c.s > 0.0f) {
            // Decay only gets within 0.0002 of s, so the level is reset to exactly s to match the
            // start the expected release time assumes.
            env.level = c.s;
            EXPECT_NEAR(samplesInStage(env, k, c.s, EnvStage::Release), release, 0.002 * release + 1) << c.rate;
        } else {
            // With sustain 0 there is no expected length; the release only has to end.
            samplesInStage(env, k, c.s, EnvStage::Release);
        }
        EXPECT_EQ(env.stage, EnvStage::Idle);
        EXPECT_EQ(env.level, 0.0f);
    }
}

TEST(Envelope, ReleaseEndsAtTheFirstLevelBelowTheFloor)
{
    const EnvCoefficients k = envCoefficients(settings(0.01f, 0.1f, 0.8f, 0.05f), 48000.0);
    EnvState env{EnvStage::Release, 0.8f};
    float previous = env.level;
    while (env.stage == EnvStage::Release) {
        previous = env.level;
        envStep(env, k, 0.8f);
    }
    EXPECT_GE(previous, 0.00001f);
    // Together these pin the end rule: the last level still in Release was at or above 0.00001,
    // and one more multiplicative step by (1 - k.release) would have gone below it, so the step
    // stored 0 instead.
    EXPECT_LT(previous * (1.0f - k.release), 0.00001f);
    EXPECT_EQ(env.level, 0.0f);
    // A further step on an idle envelope changes neither stage nor level.
    envStep(env, k, 0.8f);
    EXPECT_EQ(env.stage, EnvStage::Idle);  // idle stays
    EXPECT_EQ(env.level, 0.0f);
}

TEST(Envelope, SustainChangeIsFollowedAtTheDecayRate)
{
    const double rate = 48000.0;
    const EnvCoefficients k = envCoefficients(settings(0.001f, 0.1f, 0.5f, 0.2f), rate);
    EnvState env{EnvStage::Attack, 0.0f};
    samplesInStage(env, k, 0.5f, EnvStage::Attack);
    samplesInStage(env, k, 0.5f, EnvStage::Decay);
    ASSERT_EQ(env.stage, EnvStage::Sustain);
    const float start = env.level;
    // The 0.1 s decay at 48 kHz is 4800 samples, one time constant. Raising sustain from 0.5 to
    // 0.8 should close the gap by a factor of e: 0.8 - 0.3 × 0.368 ≈ 0.690.
    const int oneTimeConstant = static_cast<int>(0.1 * rate);
    for (int i = 0; i < oneTimeConstant; ++i)
        envStep(env, k, 0.8f);
    EXPECT_EQ(env.stage, EnvStage::Sustain);
    EXPECT_NEAR(env.level, 0.8f - (0.8f - start) * std::exp(-1.0f), 1e-3);
}

TEST(Envelope, StagesAndSustainOutOfRange)
{
    struct Case {
        EnvStage stage;
        float level;
        float sustain;
        EnvStage after;
        float approx;
    };
    const Case cases[] = {
        {EnvStage::Idle, 0.3f, 0.5f, EnvStage::Idle, 0.3f},  // idle holds its level
        {static_cast<EnvStage>(9), 0.3f, 0.5f, static_cast<EnvStage>(9), 0.3f},
        {EnvStage::Decay, 1.0f, 2.0f, EnvStage::Sustain, 1.0f},     // sustain 2 acts as 1
        {EnvStage::Sustain, 0.2f, -1.0f, EnvStage::Sustain, 0.2f},  // sustain -1 acts as 0
        {EnvStage::Attack, 0.9999f, 0.5f, EnvStage::Decay, 1.0f},
    };
    // The coefficients are set directly, not through envCoefficients. The tiny 1e-6 one makes any
    // non-snapping case move by less than the 1e-5 tolerance, so only the stage changes and snaps
    // show.
    const EnvCoefficients k{0.5f, 1e-6f, 0.5f};
    for (const Case& c : cases) {
        EnvState env{c.stage, c.level};
        envStep(env, k, c.sustain);
        EXPECT_EQ(env.stage, c.after) << static_cast<int>(c.stage);
        EXPECT_NEAR(env.level, c.approx, 1e-5) << static_cast<int>(c.stage);
    }
}

TEST(Envelope, AttackRisesFromTheCurrentLevel)
{
    const EnvCoefficients k = envCoefficients(settings(0.05f, 0.1f, 0.5f, 0.2f), 48000.0);
    EnvState fromZero{EnvStage::Attack, 0.0f};
    // Both envelopes use the same coefficients. Only the start level differs.
    EnvState fromHalf{EnvStage::Attack, 0.5f};
    const int full = samplesInStage(fromZero, k, 0.5f, EnvStage::Attack);
    const int part = samplesInStage(fromHalf, k, 0.5f, EnvStage::Attack);
    // From 0.5 only ln(0.52 / 0.02) of the ln 51 time constants remain.
    EXPECT_NEAR(static_cast<double>(part) / full, std::log(26.0) / std::log(51.0), 0.01);
}

// Every non-idle envelope, including one already releasing, goes to Release. The idle one stays
// idle, and no level changes.
TEST(Envelope, ReleaseSkipsIdleEnvelopesAndKeepsLevels)
{
    EnvState env[kEnvCount] = {
        {EnvStage::Attack, 0.4f}, {EnvStage::Idle, 0.0f}, {EnvStage::Sustain, 0.7f}, {EnvStage::Release, 0.2f}};
    releaseEnvelopes(env);
    const EnvStage stages[] = {EnvStage::Release, EnvStage::Idle, EnvStage::Release, EnvStage::Release};
    const float levels[] = {0.4f, 0.0f, 0.7f, 0.2f};
    for (int e = 0; e < kEnvCount; ++e) {
        EXPECT_EQ(env[e].stage, stages[e]) << e;
        EXPECT_EQ(env[e].level, levels[e]) << e;
    }
}

TEST(Envelope, CoefficientsFloorTimesAndAbsorbBadValues)
{
    // These times are exactly at the floor. Below, zero, negative, sub-floor and NaN times must
    // each give these same coefficients.
    const EnvCoefficients floor = envCoefficients(settings(0.0004f, 0.0004f, 0.5f, 0.0004f), 48000.0);
    const float nan = std::nanf("");
    const EnvSettings cases[] = {settings(0.0f, -1.0f, 0.5f, 0.0001f), settings(nan, nan, 0.5f, nan)};
    for (const EnvSettings& s : cases) {
        const EnvCoefficients k = envCoefficients(s, 48000.0);
        EXPECT_FLOAT_EQ(k.attack, floor.attack);
        EXPECT_FLOAT_EQ(k.decay, floor.decay);
        EXPECT_FLOAT_EQ(k.release, floor.release);
    }
}

}  // namespace
}  // namespace vantik
