/*
 * Checks the stacked factory presets against fixed expectations: how a kind's text picks its layer
 * table, exact or leading layer strings per kind and variant, layer counts per variant, and the
 * patches built from them. The stacked presets sit in getFactoryPresets from index kFirstStacked
 * on, with ten variants per bank in the order of kStackedBanks, so bank b variant w is at
 * kFirstStacked + 10 b + w. The patch checks read pan, detune, level, master, unison, modulation,
 * arpeggiator, panel and sequencer fields.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "patch/FactoryPreset.h"
#include "patch/StackedPresets.h"

namespace vantik {
namespace {

// Index of the first stacked preset; Void Stack sits 80 further on, which is bank 8 (Stacked
// Atmospheres), variant 0.
constexpr int kFirstStacked = 100;

TEST(StackedPresets, KindTextsSelectTheirLayerTables)
{
    struct Case {
        const char* text;
        StackKind kind;
    };
    // Matching is exact and case-sensitive: arp and seq share the lead table and drone shares pad,
    // while the capitalised "Bass", the empty text and a null pointer all fall back to Pad.
    const Case cases[] = {
        {"bass", StackKind::Bass},   {"lead", StackKind::Lead}, {"arp", StackKind::Lead}, {"seq", StackKind::Lead},
        {"pluck", StackKind::Pluck}, {"key", StackKind::Key},   {"fx", StackKind::Fx},    {"atmo", StackKind::Atmo},
        {"pad", StackKind::Pad},     {"drone", StackKind::Pad}, {"Bass", StackKind::Pad}, {"", StackKind::Pad},
        {nullptr, StackKind::Pad},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stackKindFromText(c.text), c.kind) << (c.text ? c.text : "(none)");
}

TEST(StackedPresets, LayerStrings)
{
    struct Case {
        StackKind kind;
        int variant;
        const char* layers;
        bool whole;  // else the expected text is the beginning
    };
    const Case cases[] = {
        // Every eleventh pad layer turns into quiet pink noise.
        {StackKind::Pad, 0,
         "As:-12:64:15;W0:0:64:32;An:7:64:49;W2:12:64:66;Us:0:64:83;At:-5:64:30;As:-12:64:47;W0:0:64:64;An:7:64:81;"
         "W2:12:64:28;Us:0:64:45;Np:-5:20:62",
         true},
        // Every fourth lead layer an octave higher; FM layers quieter, with ratio and index by position.
        {StackKind::Lead, 0,
         "As:0:66:15;Us:0:66:32;W9:7:66:49;Aq:24:66:66;Fm:0:34:83:1:1.2;W14:-12:66:30;As:0:66:47;Us:12:66:64;"
         "W9:7:66:81;Aq:12:66:28;Fm:0:34:45:3:1.2;W14:0:66:62",
         true},
        // Effects climb two semitones a layer over five layers, with their own parameter sequence.
        {StackKind::Fx, 0, "Np:0:28:0;W22:9:48:29;Fm:-1:48:58:3:1.6", false},
        {StackKind::Atmo, 0, "As:-24:58:15;W0:-12:58:32;An:0:58:49;Np:-12:22:66;W1:7:58:83;Fm:-5:30:30:2:1.6;", false},
        {StackKind::Bass, 0, "As:-24:70:15;Aq:-12:70:32;As:-12:70:49;Fm:0:36:66:4:0.8;An:-24:70:83;W6:-7:70:30;",
         false},
        // The variant shifts both the table position and the parameter.
        {StackKind::Key, 3, "W4:-12:60:24;As:0:60:41;Uh:12:60:58;An:0:60:75;", false},
    };
    for (const Case& c : cases) {
        const std::string layers = stackedLayerString(c.kind, c.variant);
        SCOPED_TRACE(c.layers);
        // A prefix case compares only as many characters as the expected text has; if the produced
        // string is shorter, substr returns all of it and the comparison fails rather than
        // throwing.
        if (c.whole)
            EXPECT_EQ(layers, c.layers);
        else
            EXPECT_EQ(layers.substr(0, std::string(c.layers).size()), c.layers);
    }
}

TEST(StackedPresets, LayerCountsAndTokenCounts)
{
    // Layers for variants 0 to 9; they do not rise steadily, and variants 7 and 9, with 28 and 32,
    // are the two largest, which EveryVariantOfEveryBank relies on.
    const int counts[] = {12, 16, 14, 20, 18, 24, 22, 28, 26, 32};
    for (int w = 0; w < 10; ++w) {
        EXPECT_EQ(stackedLayerCount(w), counts[w]);
        const std::string layers = stackedLayerString(StackKind::Fx, w);
        // Layers are separated by ';' with none trailing, so n layers give n - 1 semicolons:
        // variant 0 must hold 11.
        EXPECT_EQ(std::count(layers.begin(), layers.end(), ';') + 1, counts[w]) << w;
    }
}

// Oscillator n of a stacked sound sits at +-(0.12 + 0.125 (n mod 5)), left for even n, and is detuned by
// 3 ((n mod 7) - 3) cents on top of the few cents that separate doubled pitches.
TEST(StackedPresets, TwelveChoirsSpreadAndDetune)
{
    const FactoryPreset& preset = getFactoryPresets()[kFirstStacked];
    ASSERT_EQ(preset.name, "Twelve Choirs");
    EXPECT_EQ(preset.bank, "Stacked Pads");
    EXPECT_EQ(preset.category, "Pads");
    const Patch& p = preset.patch;
    struct Osc {
        float pan, fine;
    };
    // Doubled pitches add their separation as a second term. For n = 6: 6 mod 5 = 1 gives 0.12 +
    // 0.125 = 0.245, negated for even n, and 6 mod 7 = 6 gives 3 (6 - 3) = 9 cents on top of 6.
    const Osc want[12] = {
        {-0.12f, -9},     {0.245f, -6},   {-0.37f, -3},     {0.495f, 0},    {-0.62f, 7 + 3}, {0.12f, 6},
        {-0.245f, 6 + 9}, {0.37f, 7 - 9}, {-0.495f, 8 - 6}, {0.62f, 6 - 3}, {-0.12f, 7},     {0.245f, 3},
    };
    for (int n = 0; n < kOscCount; ++n) {
        SCOPED_TRACE("osc " + std::to_string(n));
        if (n >= 12) {
            EXPECT_EQ(p.osc[n].enabled, 0);
            EXPECT_FLOAT_EQ(p.osc[n].pan, 0);
            EXPECT_FLOAT_EQ(p.osc[n].fine, 0);
            continue;
        }
        EXPECT_EQ(p.osc[n].enabled, 1);
        EXPECT_NEAR(p.osc[n].pan, want[n].pan, 1e-6f);
        EXPECT_FLOAT_EQ(p.osc[n].fine, want[n].fine);
    }
    EXPECT_EQ(p.osc[11].type, OscType::Noise);
    EXPECT_EQ(p.osc[11].shape, NoiseColour::Pink);
    // Compared as a ratio to the first layer, so the check holds whatever scale turns a layer
    // level into an oscillator level.
    EXPECT_NEAR(p.osc[11].level / p.osc[0].level, 20.0f / 64.0f, 1e-5f);
}

TEST(StackedPresets, AtmospheresUseTheAtmoTableUnderTheDroneTag)
{
    const FactoryPreset& preset = getFactoryPresets()[kFirstStacked + 80];
    EXPECT_EQ(preset.name, "Void Stack");
    EXPECT_EQ(preset.category, "Atmospheres");
    EXPECT_FLOAT_EQ(preset.patch.eq.low, 2.0f);  // the drone category's low shelf
    EXPECT_FLOAT_EQ(preset.patch.osc[0].pitch, -24);
    EXPECT_EQ(preset.patch.osc[1].type, OscType::Wavetable);
    EXPECT_EQ(preset.patch.osc[3].type, OscType::Noise);
    EXPECT_EQ(preset.patch.filter.type, FilterType::LadderLowPass);
}

// Expectations shared by all ten variants of a bank, listed in preset order so kStackedBanks[b] is
// bank b; only the sequence bank has a different arpeggiator rate and only the leads a different
// filter envelope.
struct BankCase {
    const char* bank;
    float masterDb;  // the category's level, after the thin-filter boost where the bank's filter asks for it
    float unisonVoices;
    int arpMode;
    float arpRate;
    float filterEnv;
};

const BankCase kStackedBanks[] = {
    {"Stacked Pads", -9, 2, 0, 8, 8},      {"Stacked Leads", -8, 2, 0, 8, 18}, {"Stacked Bass", -7, 1, 0, 8, 8},
    {"Stacked Keys", -8, 2, 0, 8, 8},      {"Stacked Plucks", -9, 1, 0, 8, 8}, {"Stacked Arps", -9, 1, 1, 8, 8},
    {"Stacked Sequences", -8, 1, 5, 6, 8}, {"Stacked FX", -6, 1, 0, 8, 8},     {"Stacked Atmospheres", -8, 2, 0, 8, 8},
};

// Steps that hold 99 are off.
const int kPatterns[10][16] = {
    {0, 0, 7, 0, 3, 0, 7, 10, 0, 0, 7, 12, 10, 7, 3, 0},     {0, 3, 7, 12, 7, 3, 0, -5, 0, 3, 7, 10, 7, 3, 0, 3},
    {0, 0, 0, 7, 5, 5, 3, 0, -2, 0, 5, 7, 3, 0, -5, 0},      {0, 10, 7, 3, 0, 3, 7, 12, 15, 12, 7, 3, 7, 10, 7, 0},
    {0, 12, 0, 7, 0, 15, 99, 7, 0, 12, 10, 7, 3, 7, 0, -12}, {0, 0, 5, 7, 0, 0, 3, 5, 0, 0, -2, 0, 5, 7, 5, 0},
    {0, 1, 0, 5, 7, 8, 7, 3, 0, 1, 0, -4, 0, 5, 7, 0},       {0, 7, 12, 19, 12, 7, 3, 0, -5, 0, 3, 7, 12, 7, 0, -5},
    {0, 0, 3, 0, 7, 0, 3, 0, 10, 7, 3, 0, 7, 3, 0, -5},      {0, 3, 7, 10, 7, 3, 0, 3, 7, 10, 12, 10, 7, 5, 3, 0},
};

TEST(StackedPresets, EveryVariantOfEveryBank)
{
    const auto& presets = getFactoryPresets();
    const int counts[] = {12, 16, 14, 20, 18, 24, 22, 28, 26, 32};
    for (int b = 0; b < 9; ++b) {
        const BankCase& bank = kStackedBanks[b];
        for (int w = 0; w < 10; ++w) {
            const FactoryPreset& preset = presets[kFirstStacked + 10 * b + w];
            const Patch& p = preset.patch;
            SCOPED_TRACE(preset.bank + " / " + preset.name);
            ASSERT_EQ(preset.bank, bank.bank);

            // The two biggest single-voice stacks sit 1.5 dB lower.
            const bool big = w == 7 || w == 9;
            // Example: Stacked Pads variant 9 expects -9 - 1.5 = -10.5 dB and one unison voice
            // instead of two.
            EXPECT_FLOAT_EQ(p.global.master, bank.masterDb - (big ? 1.5f : 0.0f));
            EXPECT_FLOAT_EQ(p.unison.voices, big ? 1.0f : bank.unisonVoices);

            // An ASSERT failure here ends the whole test, not just this variant.
            for (int n = 0; n < kOscCount; ++n)
                ASSERT_EQ(p.osc[n].enabled, n < counts[w] ? 1 : 0) << "osc " << n;

            EXPECT_FLOAT_EQ(p.mod[0].rate, 0.08f);
            EXPECT_EQ(p.route[ModDest::FilterCutoff][0].src, ModSource::Slot1);
            EXPECT_FLOAT_EQ(p.route[ModDest::FilterCutoff][0].depth, 4.0f / 24.0f);
            EXPECT_FLOAT_EQ(p.filter.env, bank.filterEnv);
            EXPECT_EQ(p.arp.mode, bank.arpMode);
            EXPECT_FLOAT_EQ(p.arp.rate, bank.arpRate);
            EXPECT_FLOAT_EQ(p.arp.gate, 0.5f);
            EXPECT_EQ(p.arp.oct, 1);
            for (int k = 0; k < kPanelCount; ++k)
                EXPECT_EQ(p.panel[k].v, k == PanelKind::PanelU || k == PanelKind::PanelE ? 1 : 0) << "panel " << k;

            // Variant w carries sequence pattern w, whichever arpeggiator mode plays it.
            for (int s = 0; s < kSeqSteps; ++s) {
                // 99 marks an off step, which must hold semitone 0 and be switched off; only
                // pattern 4, step 6 has one, while velocity is 0.85 on every step.
                const bool on = kPatterns[w][s] != 99;
                EXPECT_EQ(p.seqSemi[s], on ? kPatterns[w][s] : 0) << "step " << s;
                EXPECT_EQ(p.seqOn[s], on ? 1 : 0) << "step " << s;
                EXPECT_FLOAT_EQ(p.seqVel[s], 0.85f) << "step " << s;
            }
        }
    }
}

}  // namespace
}  // namespace vantik
