/*
 * Builds the Init patch by starting from a default-constructed Patch and overwriting selected
 * fields from the constant tables above it: the first ten oscillators, the envelopes, the
 * modulation slots with their steps and curve, filter and equaliser settings, effect-slot values,
 * sequencer steps and panel positions. Every field not assigned here keeps the record's default,
 * so a new Patch field needs no change here unless Init should differ.
 */
#include <cmath>
#include <iterator>
#include <numbers>

#include "patch/Patch.h"

namespace vantik {

namespace {

// One oscillator's starting values, copied field for field into the OscSettings members of the
// same names; type and shape hold the OscType, AnalogShape or NoiseColour constants, or a plain
// number for wavetable and FM rows.
struct InitOsc {
    int enabled;
    int type;
    int shape;
    float pitch;
    float position;
    float level;
    float ratio;
    float index;
};

// The first ten oscillators of the Init patch; the rest keep the record defaults. Oscillators 7 to 10 are set up
// but disabled and silent, ready to be switched on and raised.
constexpr InitOsc kInitOscs[] = {
    {1, OscType::Analog, AnalogShape::Saw, 0.0f, 0.4f, 0.72f, 1.0f, 0.0f},
    {1, OscType::Analog, AnalogShape::Square, 0.0f, 0.5f, 0.28f, 1.0f, 0.0f},
    {1, OscType::Analog, AnalogShape::Triangle, 12.0f, 0.15f, 0.32f, 1.0f, 0.0f},
    {1, OscType::Wavetable, 1, -12.0f, 0.55f, 0.4f, 1.0f, 0.0f},
    {1, OscType::Noise, NoiseColour::Pink, 0.0f, 0.5f, 0.12f, 1.0f, 0.0f},
    {1, OscType::Fm, 0, 7.0f, 0.0f, 0.24f, 2.0f, 1.1f},
    {0, OscType::Analog, AnalogShape::Sine, 0.0f, 0.35f, 0.0f, 1.0f, 0.0f},
    {0, OscType::Noise, NoiseColour::White, 0.0f, 0.35f, 0.0f, 1.0f, 0.0f},
    {0, OscType::Wavetable, 2, 0.0f, 0.35f, 0.0f, 1.0f, 0.0f},
    {0, OscType::Fm, 0, 0.0f, 0.35f, 0.0f, 3.0f, 1.6f},
};

// One rate per modulation slot, each a step faster than the last; every slot gets the same
// alternating 0.8 and -0.4 steps.
constexpr float kInitSlotRates[kModSlotCount] = {0.35f, 0.5f, 0.65f, 0.8f};
constexpr float kInitSteps[kModSlotSteps] = {0.8f, -0.4f, 0.8f, -0.4f, 0.8f, -0.4f, 0.8f, -0.4f};

constexpr EnvSettings kInitEnvs[kEnvCount] = {
    {0.005f, 0.25f, 0.8f, 0.35f},
    {0.01f, 0.3f, 0.2f, 0.3f},
    {0.02f, 0.4f, 0.0f, 0.3f},
    {0.2f, 0.6f, 0.5f, 0.5f},
};

// Panels sit in a grid of three columns and two rows.
constexpr float kPanelGridLeft = 24.0f;
constexpr float kPanelGridTop = 400.0f;
constexpr float kPanelColumnStep = 220.0f;
constexpr float kPanelRowStep = 140.0f;
constexpr int kPanelColumns = 3;

}  // namespace

Patch makeInitPatch() noexcept
{
    Patch p;

    constexpr char kInitName[] = "Init";
    // Copies the four letters but not the terminating zero, since i + 1 stops short of it; bytes
    // after them keep the default record's contents.
    for (std::size_t i = 0; i + 1 < sizeof kInitName; ++i)
        p.name[i] = kInitName[i];

    // The table may be shorter than the oscillator array but never longer, or p.osc[i] would run
    // past its end.
    static_assert(std::size(kInitOscs) <= kOscCount);
    for (std::size_t i = 0; i < std::size(kInitOscs); ++i) {
        const InitOsc& o = kInitOscs[i];
        OscSettings& osc = p.osc[i];
        osc.enabled = o.enabled;
        osc.type = o.type;
        osc.shape = o.shape;
        osc.pitch = o.pitch;
        osc.position = o.position;
        osc.level = o.level;
        osc.ratio = o.ratio;
        osc.index = o.index;
    }

    p.unison.spread = 0.45f;

    for (int e = 0; e < kEnvCount; ++e)
        p.env[e] = kInitEnvs[e];

    // The curve is one sine cycle through 16 points, computed in double and rounded to float.
    for (int s = 0; s < kModSlotCount; ++s) {
        ModSlot& slot = p.mod[s];
        slot.rate = kInitSlotRates[s];
        for (int j = 0; j < kModSlotSteps; ++j)
            slot.step[j] = kInitSteps[j];
        for (int j = 0; j < kModSlotCurvePoints; ++j)
            slot.perf[j] = static_cast<float>(std::sin(2.0 * std::numbers::pi * j / kModSlotCurvePoints));
    }

    p.filter.cutoff = 12000.0f;
    p.filter.res = 0.1f;
    p.filter.filter2Cutoff = 180.0f;

    for (FxSlot& fx : p.fx) {
        fx.a = 0.4f;
        fx.b = 0.35f;
        fx.c = 0.3f;
    }

    p.eq.midF = 1200.0f;
    p.eq.highF = 6500.0f;

    for (int i = 0; i < kSeqSteps; ++i) {
        p.seqOn[i] = 1;
        p.seqVel[i] = 0.8f;
    }

    // Panel i goes to column i % 3 and row i / 3: panel 4 sits at x = 24 + 220 = 244, y = 400 +
    // 140 = 540.
    for (int i = 0; i < kPanelCount; ++i) {
        p.panel[i].x = kPanelGridLeft + kPanelColumnStep * static_cast<float>(i % kPanelColumns);
        p.panel[i].y = kPanelGridTop + kPanelRowStep * static_cast<float>(i / kPanelColumns);
        p.panel[i].z = i;
    }

    return p;
}

}  // namespace vantik
