// Seven recipe rows whose every field is fixed, checked through the patches they produce.

#include <gtest/gtest.h>

#include <string>

#include "patch/FactoryPreset.h"

namespace vantik {
namespace {

// Tolerance for derived values such as scaled levels and envelope 2 times. Values copied straight
// from a row use EXPECT_FLOAT_EQ instead.
constexpr float kTol = 1e-4f;

struct Env {
    float a, d, s, r;
};

// Expected patch values for one preset, where `entry` is its index in the factory list. Two of the
// derived values work out as follows. Rover Pad's envelope 2 comes from its amp envelope: attack
// 0.85 is capped at 0.4, decay is 0.7 × 1.15 = 0.805, and release is 2.4 × 0.75 = 1.8. Torvan
// Steps, an arp, gets decay 0.1 × 0.8 = 0.08.
struct RowCase {
    int entry;
    const char* name;
    int filterType;
    float cutoff, res, filterEnv, drive, key;
    Env amp, filterEnvelope;
    float unisonVoices, unisonDetune, unisonSpread;
    int fxTypes[3];
    float fxMixes[3];
    float lfoRate;
    float master;
    int polyphony, hires;
    float levels[3];  // after normalisation and any thin-filter boost; the fourth oscillator and up are off
    float eqLow, eqHigh;
    int arpMode;
    float arpRate, arpGate;
    int arpOct;
    unsigned visiblePanels;  // bit p set for panel p (U E L M X F = 0..5)
};

// Levels: each row's layer levels scaled to its category's total (pads 0.82, drones 0.7, leads, arps and
// sequences 0.75, basses 0.8, effects 0.55); "Core Heat" then gains x1.7 for its low cutoff and its master is
// capped at -6 dB. Envelope 2 takes the attack (at most 0.4 s), the decay times 1.15 (0.8 for arps) and
// three quarters of the release.
const RowCase kRows[] = {
    {0,
     "Rover Pad",
     0,
     2400,
     0.1f,
     8,
     0.02f,
     0.15f,
     {0.85f, 0.7f, 0.78f, 2.4f},
     {0.4f, 0.805f, 0.25f, 1.8f},
     4,
     12,
     0.55f,
     {1, 2, 3},
     {0.32f, 0.08f, 0.42f},
     0.08f,
     -9,
     8,
     1,
     {0.362078f, 0.276883f, 0.181039f},
     0,
     0,
     0,
     8,
     0.5f,
     1,
     0b100011},
    {17,
     "Core Heat",
     3,
     320,
     0.38f,
     20,
     0.02f,
     0.15f,
     {1.2f, 0.8f, 0.84f, 2.8f},
     {0.4f, 0.92f, 0.7f, 2.1f},
     2,
     10,
     0.3f,
     {0, 0, 3},
     {0, 0, 0.26f},
     0.06f,
     -6,
     8,
     0,
     {0.51f, 0.3825f, 0.2975f},
     2,
     0,
     0,
     8,
     0.5f,
     1,
     0b000101},
    {30,
     "Vantik Lead",
     0,
     3400,
     0.28f,
     28,
     0.08f,
     0.75f,
     {0.008f, 0.22f, 0.72f, 0.28f},
     {0.008f, 0.253f, 0.25f, 0.21f},
     3,
     11,
     0.6f,
     {1, 2, 3},
     {0.08f, 0.26f, 0.16f},
     5,
     -8,
     8,
     0,
     {0.380282f, 0.253521f, 0.116197f},
     0,
     0,
     0,
     8,
     0.5f,
     1,
     0b100010},
    {40,
     "Dust Bass",
     3,
     180,
     0.42f,
     32,
     0.08f,
     0.35f,
     {0.003f, 0.18f, 0.55f, 0.16f},
     {0.003f, 0.207f, 0.25f, 0.12f},
     2,
     8,
     0.25f,
     {0, 2, 3},
     {0, 0.06f, 0.05f},
     0.2f,
     -7,
     8,
     0,
     {0.39f, 0.29f, 0.12f},
     1.5f,
     0,
     0,
     8,
     0.5f,
     1,
     0b100010},
    {50,
     "Torvan Steps",
     0,
     2800,
     0.2f,
     26,
     0.02f,
     0.15f,
     {0.002f, 0.1f, 0, 0.12f},
     {0.002f, 0.08f, 0.25f, 0.09f},
     2,
     7,
     0.4f,
     {1, 2, 3},
     {0.06f, 0.22f, 0.24f},
     0.2f,
     -9,
     8,
     0,
     {0.436364f, 0.190909f, 0.122727f},
     0,
     0,
     1,
     8,
     0.45f,
     2,
     0b100010},
    {84,
     "Radar Chirp",
     0,
     7000,
     0.08f,
     0,
     0.02f,
     0.15f,
     {0.001f, 0.12f, 0, 0.18f},
     {0.001f, 0.138f, 0.25f, 0.135f},
     1,
     0,
     0,
     {0, 2, 3},
     {0, 0.16f, 0.14f},
     6,
     -9,
     6,
     0,
     {0.403333f, 0.146667f, 0},
     0,
     0,
     0,
     8,
     0.5f,
     1,
     0b010000},
    {90,
     "EVA Pattern",
     0,
     1400,
     0.24f,
     18,
     0.02f,
     0.15f,
     {0.004f, 0.12f, 0.35f, 0.16f},
     {0.004f, 0.138f, 0.25f, 0.12f},
     2,
     7,
     0.3f,
     {1, 2, 3},
     {0.04f, 0.12f, 0.14f},
     0.2f,
     -8,
     8,
     0,
     {0.395455f, 0.245455f, 0.109091f},
     0,
     0,
     5,
     7,
     0.55f,
     1,
     0b100010},
};

// Compares all four stages within kTol; `which` names the envelope in any failure.
void expectEnv(const EnvSettings& got, const Env& want, const char* which)
{
    SCOPED_TRACE(which);
    EXPECT_NEAR(got.a, want.a, kTol);
    EXPECT_NEAR(got.d, want.d, kTol);
    EXPECT_NEAR(got.s, want.s, kTol);
    EXPECT_NEAR(got.r, want.r, kTol);
}

TEST(FactoryRows, FullyGivenRowsGiveTheirStatedSound)
{
    const auto& presets = getFactoryPresets();
    for (const RowCase& c : kRows) {
        const FactoryPreset& preset = presets[c.entry];
        SCOPED_TRACE(c.name);
        // An ASSERT ends the whole test, so a reordered preset list is reported once instead of
        // giving a mismatch for every field.
        ASSERT_EQ(preset.name, c.name);
        const Patch& p = preset.patch;

        EXPECT_EQ(p.filter.type, c.filterType);
        EXPECT_FLOAT_EQ(p.filter.cutoff, c.cutoff);
        EXPECT_FLOAT_EQ(p.filter.res, c.res);
        EXPECT_FLOAT_EQ(p.filter.env, c.filterEnv);
        EXPECT_FLOAT_EQ(p.filter.drive, c.drive);
        EXPECT_FLOAT_EQ(p.filter.key, c.key);
        expectEnv(p.env[0], c.amp, "amp envelope");
        expectEnv(p.env[1], c.filterEnvelope, "filter envelope");
        // Envelope 4's attack and sustain are the same for every row.
        EXPECT_FLOAT_EQ(p.env[3].a, 0.2f);
        EXPECT_FLOAT_EQ(p.env[3].s, 0.4f);

        EXPECT_FLOAT_EQ(p.unison.voices, c.unisonVoices);
        EXPECT_FLOAT_EQ(p.unison.detune, c.unisonDetune);
        EXPECT_FLOAT_EQ(p.unison.spread, c.unisonSpread);
        EXPECT_FLOAT_EQ(p.unison.blend, 1.0f);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(p.fx[k].type, c.fxTypes[k]) << "fx" << k + 1;
            EXPECT_FLOAT_EQ(p.fx[k].mix, c.fxMixes[k]) << "fx" << k + 1;
        }

        EXPECT_EQ(p.mod[0].mode, ModSlotMode::Lfo);
        EXPECT_EQ(p.mod[0].shape, LfoShape::Sine);
        EXPECT_FLOAT_EQ(p.mod[0].rate, c.lfoRate);
        EXPECT_FLOAT_EQ(p.mod[0].smooth, 0.05f);

        EXPECT_FLOAT_EQ(p.global.master, c.master);
        EXPECT_EQ(p.global.polyphony, c.polyphony);
        EXPECT_EQ(p.global.hires, c.hires);
        EXPECT_EQ(p.global.quality, Quality::Oversample2x);
        EXPECT_FLOAT_EQ(p.global.glide, 0.0f);
        EXPECT_FLOAT_EQ(p.eq.low, c.eqLow);
        EXPECT_FLOAT_EQ(p.eq.high, c.eqHigh);

        for (int n = 0; n < kOscCount; ++n) {
            // Only the first three oscillators may be on, and a zero expected level means off.
            // Radar Chirp's third oscillator is therefore disabled, and its first two levels sum
            // to 0.55. Core Heat's levels sum to 1.19, which is 0.7 × 1.7.
            const bool on = n < 3 && c.levels[n] > 0;
            ASSERT_EQ(p.osc[n].enabled, on ? 1 : 0) << "osc " << n;
            if (on) {
                EXPECT_NEAR(p.osc[n].level, c.levels[n], kTol) << "osc " << n;
            }
        }

        EXPECT_EQ(p.arp.mode, c.arpMode);
        EXPECT_FLOAT_EQ(p.arp.rate, c.arpRate);
        EXPECT_FLOAT_EQ(p.arp.gate, c.arpGate);
        EXPECT_EQ(p.arp.oct, c.arpOct);
        EXPECT_EQ(p.arp.steps, 16);

        for (int k = 0; k < kPanelCount; ++k) {
            // Bit k of visiblePanels gives panel k's visibility. Rover Pad's 0b100011 shows U, E
            // and F, the three panels kPanels checks for entry 0.
            EXPECT_EQ(p.panel[k].v, static_cast<int>((c.visiblePanels >> k) & 1u)) << "panel " << k;
            // Stacking depth and draw order both stay at the panel's own index for these rows.
            EXPECT_EQ(p.panel[k].z, k);
            EXPECT_EQ(p.panelOrder[k], k);
        }
    }
}

TEST(FactoryRows, RoverPadLayersAndRoutes)
{
    const Patch& p = getFactoryPresets()[0].patch;
    // Two saws at the same pitch: the second one beats against the first.
    EXPECT_EQ(p.osc[0].type, OscType::Analog);
    EXPECT_EQ(p.osc[1].shape, AnalogShape::Saw);
    EXPECT_FLOAT_EQ(p.osc[0].fine, 0.0f);
    EXPECT_FLOAT_EQ(p.osc[1].fine, 7.0f);
    EXPECT_EQ(p.osc[2].type, OscType::Wavetable);
    EXPECT_EQ(p.osc[2].shape, 0);
    EXPECT_FLOAT_EQ(p.osc[2].pitch, 12.0f);
    EXPECT_FLOAT_EQ(p.osc[2].fine, 0.0f);
    EXPECT_FLOAT_EQ(p.osc[1].position, 0.48f);
    // The three levels are scaled so that they add up to the pad total of 0.82.
    EXPECT_NEAR(p.osc[0].level + p.osc[1].level + p.osc[2].level, 0.82f, kTol);

    EXPECT_EQ(p.route[ModDest::FilterCutoff][0].src, ModSource::Slot1);
    EXPECT_FLOAT_EQ(p.route[ModDest::FilterCutoff][0].depth, 5.0f / 24.0f);
    // Cell 1 of the cutoff row is where other categories carry Macro1, as in Dust Bass and EVA
    // Pattern.
    EXPECT_EQ(p.route[ModDest::FilterCutoff][1].src, ModSource::None);  // pads get no macro on the cutoff
    // No pitch option: the sequence stays as the Init patch has it.
    for (int s = 0; s < kSeqSteps; ++s) {
        EXPECT_EQ(p.seqOn[s], 1);
        EXPECT_FLOAT_EQ(p.seqVel[s], 0.8f);
    }
}

// One panel's expected position and `c` flag in one preset.
struct PanelCase {
    int entry;
    int panel;
    float x, y;
    int c;
};

// x = base + (index mod 5) x 8, y = base + (index mod 3) x 10, c set when panel + index is a multiple of 11.
const PanelCase kPanels[] = {
    {0, PanelKind::PanelU, 18, 392, 1},   {0, PanelKind::PanelE, 270, 392, 0},  {0, PanelKind::PanelF, 700, 470, 0},
    {9, PanelKind::PanelU, 50, 392, 0},   {9, PanelKind::PanelE, 302, 392, 0},  {9, PanelKind::PanelL, 572, 400, 1},
    {11, PanelKind::PanelU, 26, 412, 1},  {11, PanelKind::PanelX, 308, 560, 0}, {17, PanelKind::PanelL, 556, 420, 0},
    {84, PanelKind::PanelX, 332, 540, 1}, {12, PanelKind::PanelM, 34, 548, 0},
};

TEST(FactoryRows, VisiblePanelsSitAtTheirBasePlusAnIndexNudge)
{
    const auto& presets = getFactoryPresets();
    // Worked example for entry 9: U sits at 18 + (9 mod 5) × 8 = 50 and 392 + (9 mod 3) × 10 =
    // 392. For L, 2 + 9 = 11 sets c. For entry 84, X gives 4 + 84 = 88, also a multiple of 11.
    for (const PanelCase& c : kPanels) {
        const PanelState& panel = presets[c.entry].patch.panel[c.panel];
        SCOPED_TRACE(presets[c.entry].name + " panel " + std::to_string(c.panel));
        EXPECT_EQ(panel.v, 1);
        EXPECT_FLOAT_EQ(panel.x, c.x);
        EXPECT_FLOAT_EQ(panel.y, c.y);
        EXPECT_EQ(panel.c, c.c);
    }
    // Hidden panels keep the Init grid position.
    const PanelState& hiddenL = presets[0].patch.panel[PanelKind::PanelL];
    EXPECT_EQ(hiddenL.v, 0);
    EXPECT_FLOAT_EQ(hiddenL.x, 464.0f);
    EXPECT_FLOAT_EQ(hiddenL.y, 400.0f);
}

TEST(FactoryRows, DustBassHasOnlyTheMacroOnItsCutoff)
{
    const Patch& p = getFactoryPresets()[40].patch;
    // The LFO cell is empty while the macro still takes cell 1, and the macro itself starts at 0.
    EXPECT_EQ(p.route[ModDest::FilterCutoff][0].src, ModSource::None);  // route depth 0 writes no LFO route
    EXPECT_EQ(p.route[ModDest::FilterCutoff][1].src, ModSource::Macro1);
    EXPECT_FLOAT_EQ(p.route[ModDest::FilterCutoff][1].depth, 0.55f);
    EXPECT_FLOAT_EQ(p.macro[0], 0.0f);
    // A bass may sit below 450 Hz without the thin-filter boost.
    EXPECT_FLOAT_EQ(p.global.master, -7.0f);
    EXPECT_FLOAT_EQ(p.osc[2].fine, 8.0f);  // the second saw at pitch 0
    EXPECT_FLOAT_EQ(p.osc[1].fine, 0.0f);  // an octave above the sine: not doubled
}

TEST(FactoryRows, CoreHeatKeepsTheInitFilter2)
{
    // Layer 2 becomes an FM oscillator an octave down. Filter 2 stays off with the settings the
    // Init patch gives it.
    const Patch& p = getFactoryPresets()[17].patch;
    EXPECT_EQ(p.osc[1].type, OscType::Fm);
    EXPECT_FLOAT_EQ(p.osc[1].ratio, 1.0f);
    EXPECT_FLOAT_EQ(p.osc[1].index, 1.4f);
    EXPECT_FLOAT_EQ(p.osc[1].pitch, -12.0f);
    EXPECT_EQ(p.filter.filter2On, 0);
    EXPECT_EQ(p.filter.filter2Type, FilterType::SvfHighPass);
    EXPECT_FLOAT_EQ(p.filter.filter2Cutoff, 180.0f);
    EXPECT_FLOAT_EQ(p.filter.filter2Res, 0.05f);
    EXPECT_EQ(p.route[ModDest::FilterCutoff][0].src, ModSource::Slot1);
    EXPECT_FLOAT_EQ(p.route[ModDest::FilterCutoff][0].depth, 9.0f / 24.0f);
}

TEST(FactoryRows, VantikLeadVibratoReachesEveryOscillator)
{
    const Patch& p = getFactoryPresets()[30].patch;
    // Route letter 't' puts Slot1 in cell 0 of OscPitch for each of the three enabled oscillators.
    // The fourth oscillator is off and gets nothing.
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(p.route[ModDest::OscPitch + n][0].src, ModSource::Slot1) << n;
        EXPECT_FLOAT_EQ(p.route[ModDest::OscPitch + n][0].depth, 0.25f) << n;
    }
    EXPECT_EQ(p.route[ModDest::OscPitch + 3][0].src, ModSource::None);
    // With the LFO sent to pitch, cell 0 of the cutoff row stays empty, while Macro1 still fills
    // cell 1.
    EXPECT_EQ(p.route[ModDest::FilterCutoff][0].src, ModSource::None);
    EXPECT_EQ(p.route[ModDest::FilterCutoff][1].src, ModSource::Macro1);
    EXPECT_FLOAT_EQ(p.osc[1].fine, 7.0f);
}

TEST(FactoryRows, RadarChirpPitchEnvelopeAndFmRoute)
{
    const Patch& p = getFactoryPresets()[84].patch;
    // The pitch option sets envelope 3 to a fast, zero-sustain shape.
    EXPECT_FLOAT_EQ(p.env[2].a, 0.005f);
    EXPECT_FLOAT_EQ(p.env[2].d, 0.25f);
    EXPECT_FLOAT_EQ(p.env[2].s, 0.0f);
    EXPECT_FLOAT_EQ(p.env[2].r, 0.2f);
    // Envelope 3 takes cell 0 of the pitch rows, and Slot1 takes cell 0 of the FM index rows, only
    // for the two enabled oscillators.
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(p.route[ModDest::OscPitch + n][0].src, ModSource::Env3) << n;
        EXPECT_FLOAT_EQ(p.route[ModDest::OscPitch + n][0].depth, 1.4f) << n;
        EXPECT_EQ(p.route[ModDest::OscFmIndex + n][0].src, ModSource::Slot1) << n;
        EXPECT_FLOAT_EQ(p.route[ModDest::OscFmIndex + n][0].depth, 0.25f) << n;
    }
    EXPECT_EQ(p.route[ModDest::OscFmIndex + 2][0].src, ModSource::None);
    EXPECT_EQ(p.route[ModDest::FilterCutoff][1].src, ModSource::None);  // effects get no macro on the cutoff
    EXPECT_FLOAT_EQ(p.osc[0].index, 4.5f);
    EXPECT_FLOAT_EQ(p.osc[0].ratio, 1.0f);
    EXPECT_FLOAT_EQ(p.osc[1].fine, 6.0f + 1.0f);  // both at +12
}

TEST(FactoryRows, EvaPatternPlaysPatternZero)
{
    // Row 90 is the first seq row, so it plays pattern 90 - 90 = 0. Every step is on at velocity
    // 0.85, unlike the Init values of 1 and 0.8 that Rover Pad keeps.
    const Patch& p = getFactoryPresets()[90].patch;
    const int pattern0[kSeqSteps] = {0, 0, 7, 0, 3, 0, 7, 10, 0, 0, 7, 12, 10, 7, 3, 0};
    for (int s = 0; s < kSeqSteps; ++s) {
        EXPECT_EQ(p.seqSemi[s], pattern0[s]) << "step " << s;
        EXPECT_EQ(p.seqOn[s], 1) << "step " << s;
        EXPECT_FLOAT_EQ(p.seqVel[s], 0.85f) << "step " << s;
    }
    EXPECT_EQ(p.route[ModDest::FilterCutoff][0].src, ModSource::Slot1);
    EXPECT_FLOAT_EQ(p.route[ModDest::FilterCutoff][0].depth, 3.0f / 24.0f);
    EXPECT_EQ(p.route[ModDest::FilterCutoff][1].src, ModSource::Macro1);
}

}  // namespace
}  // namespace vantik
