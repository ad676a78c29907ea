/*
 * Turns each stacked bank row into ten factory presets and appends them to a preset list. For each
 * row and variant `w`, stackedLayerString joins one layer token per layer from the row's kind
 * table. A PresetRecipe is then filled from the row plus fixed stack values, and patchFromRecipe
 * builds the Patch. After that, spreadOscillators fans the sounding oscillators across the stereo
 * field and offsets their fine tuning. The variant index selects the layer count, the rotation
 * through the kind table, the unison cap and the master trim.
 */
#include "patch/StackedPresets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vantik {
namespace {

// One row per bank, with its ten variant names in variant order. Its kind text chooses the layer
// table through stackKindFromText, so "arp" and "seq" rows share the lead table.
constexpr StackedBankRow kStackedBanks[kStackedBankCount] = {
    {"pad",
     "Stacked Pads",
     "pad",
     0.4f,
     0.9f,
     0.78f,
     2.4f,
     2400,
     0.12f,
     2,
     12,
     0.7f,
     0.28f,
     0.1f,
     0.42f,
     0,
     0,
     "2",
     {"Twelve Choirs", "Canyon Stack", "Glass Orchard", "Warm Hull", "Orbit Organ", "Dust Cathedral", "Slow Aurora",
      "Mesa Chorus", "Night Greenhouse", "Full Sky"}},
    {"lead",
     "Stacked Leads",
     "lead",
     0.008f,
     0.22f,
     0.7f,
     0.3f,
     3600,
     0.22f,
     2,
     10,
     0.55f,
     0.08f,
     0.22f,
     0.14f,
     0,
     0,
     "k",
     {"Ridge of Saws", "Neon Stack", "Twelve Suns", "Chrome Choir", "Afterburn Wall", "Grid of Fifths", "Magenta Mass",
      "Laser Garden", "Dune Unison", "Horizon Lead"}},
    {"bass",
     "Stacked Bass",
     "bass",
     0.006f,
     0.24f,
     0.86f,
     0.28f,
     420,
     0.2f,
     1,
     8,
     0.35f,
     0.04f,
     0.12f,
     0.08f,
     0,
     0,
     "L",
     {"Tharsis Stack", "Sub Choir", "Octave Well", "Reese Wall", "Low Orchard", "Fifth Engine", "Basalt Bass",
      "Core Stack", "Dust Sub", "Thirty-Two Subs"}},
    {"key",
     "Stacked Keys",
     "key",
     0.012f,
     0.45f,
     0.62f,
     0.9f,
     2600,
     0.1f,
     2,
     7,
     0.45f,
     0.16f,
     0.08f,
     0.22f,
     0,
     0,
     "-",
     {"Habitat Stack", "Glass Choir", "Electric Mesa", "Bell Orchard", "Soft Fifths", "Vowel Keys", "Night Piano",
      "Warm Register", "Airlock Organ", "Full Manual"}},
    {"pluck",
     "Stacked Plucks",
     "pluck",
     0.004f,
     0.16f,
     0,
     0.28f,
     4200,
     0.1f,
     1,
     6,
     0.4f,
     0.06f,
     0.18f,
     0.2f,
     0,
     0,
     "-",
     {"Ice Stack", "Pebble Choir", "Bright Fifths", "Glass Picks", "Short Orbit", "Shard Garden", "Ping Wall",
      "Dry Chorus", "Crystal Stack", "Full Plectrum"}},
    {"arp",
     "Stacked Arps",
     "arp",
     0.004f,
     0.14f,
     0.35f,
     0.22f,
     3200,
     0.16f,
     1,
     9,
     0.5f,
     0.1f,
     0.24f,
     0.16f,
     1,
     8,
     "k",
     {"Orbital Stack", "Twelve Steps", "Fifth Ladder", "Glass Orbit", "Ping Choir", "Wide Arp", "Moon Ladder",
      "Beacon Stack", "Copper Orbit", "Full Pattern"}},
    {"seq",
     "Stacked Sequences",
     "seq",
     0.006f,
     0.18f,
     0.4f,
     0.24f,
     2800,
     0.14f,
     1,
     8,
     0.45f,
     0.08f,
     0.2f,
     0.12f,
     5,
     6,
     "-",
     {"Mission Stack", "Step Choir", "Sequence Wall", "Pattern Orchard", "Clock of Fifths", "Wide Mission",
      "Copper Steps", "Night Sequence", "Grid Mission", "Full Sequence"}},
    {"fx",
     "Stacked FX",
     "fx",
     0.2f,
     0.8f,
     0.45f,
     1.8f,
     1800,
     0.18f,
     1,
     14,
     0.8f,
     0.12f,
     0.16f,
     0.36f,
     0,
     0,
     "B",
     {"Solar Stack", "Noise Orchard", "Metal Rain", "Airlock Choir", "Shard Storm", "Wide Static", "Bell Debris",
      "Dust Engine", "Hull Rattle", "Full Atmosphere"}},
    {"drone",
     "Stacked Atmospheres",
     "atmo",
     0.7f,
     1.1f,
     0.9f,
     3.2f,
     1400,
     0.16f,
     2,
     11,
     0.6f,
     0.1f,
     0.06f,
     0.46f,
     0,
     0,
     "L",
     {"Void Stack", "Choir of Dust", "Low Aurora", "Basalt Organ", "Slow Well", "Wide Umbra", "Core Choir",
      "Night Mantle", "Far Stack", "Full Drone"}},
};

// Layers per variant, indexed by `w`; variants 7 and 9 are the two largest, at 28 and 32.
constexpr int kLayerCounts[kStackedVariantCount] = {12, 16, 14, 20, 18, 24, 22, 28, 26, 32};

struct StackLayer {
    const char* code;
    int semitones;
};

// Six layer templates per kind. A layer repeats every six layers, shifted by the variant index so
// variants start at different entries.
struct StackTable {
    StackLayer layers[6];
    int level;  // percent, as the token writes it
};

// Indexed by StackKind.
constexpr StackTable kStackTables[] = {
    {{{"As", -24}, {"Aq", -12}, {"As", -12}, {"Fm", 0}, {"An", -24}, {"W6", -7}}, 70},  // bass
    {{{"As", 0}, {"Us", 0}, {"W9", 7}, {"Aq", 12}, {"Fm", 0}, {"W14", -12}}, 66},       // lead, arp, seq
    {{{"As", 0}, {"W10", 12}, {"An", 7}, {"W13", 19}, {"At", 0}, {"Aq", 12}}, 62},      // pluck
    {{{"An", 0}, {"At", 12}, {"W3", 7}, {"W4", -12}, {"As", 0}, {"Uh", 12}}, 60},       // key
    {{{"Np", 0}, {"W22", 7}, {"Fm", -5}, {"Nw", 12}, {"W18", -12}, {"Nb", 1}}, 48},     // fx
    {{{"As", -24}, {"W0", -12}, {"An", 0}, {"Np", -12}, {"W1", 7}, {"Fm", -5}}, 58},    // atmo
    {{{"As", -12}, {"W0", 0}, {"An", 7}, {"W2", 12}, {"Us", 0}, {"At", -5}}, 64},       // pad
};

constexpr float kStackedLfoRateHz = 0.08f;
constexpr float kStackedRouteDepth = 4.0f;  // semitones of cutoff
constexpr float kStackedArpGate = 0.5f;
constexpr float kPanBase = 0.12f;
constexpr float kPanStep = 0.125f;
constexpr float kMaxPan = 0.85f;
constexpr float kFineStepCents = 3.0f;
constexpr float kMaxFineCents = 40.0f;
constexpr float kBigStackMasterTrimDb = 1.5f;  // the 28- and 32-layer single-voice variants

// Only the three noise codes count here; the level override in appendToken depends on this exact
// match.
bool isNoiseCode(const char* code) noexcept
{
    return std::strcmp(code, "Nw") == 0 || std::strcmp(code, "Np") == 0 || std::strcmp(code, "Nb") == 0;
}

// Appends the token for layer `k` of variant `w` as "Code:pitch:level:position", with FM adding
// ratio and index. For example, Lead with k=3 and w=0 picks {"Aq",12}, adds 12 because k%4==3, and
// gets position (51%70)+15=66, writing "Aq:24:66:66".
void appendToken(std::string& out, StackKind kind, int k, int w)
{
    const StackTable& table = kStackTables[static_cast<int>(kind)];
    const StackLayer& layer = table.layers[(k + w) % 6];
    const char* code = layer.code;
    int semitones = layer.semitones;
    int level = table.level;
    // Position runs from 15 to 84, stepping by 17 per layer so neighbouring layers sit at
    // different wavetable or shape positions.
    int parameter = (17 * k + 3 * w) % 70 + 15;
    const bool fm = std::strcmp(code, "Fm") == 0;

    // Kind-specific overrides are applied on top of the table values before formatting.
    switch (kind) {
    case StackKind::Bass:
        if (fm)
            level = 36;
        break;
    case StackKind::Lead:
        if (fm)
            level = 34;
        if (k % 4 == 3)
            semitones += 12;
        break;
    case StackKind::Fx:
        if (isNoiseCode(code))
            level = 28;
        // Fx layers climb up to 8 semitones in a five-layer cycle and use the wider position range
        // 0..89. For k=4, w=0: W18 at -12+8 becomes "W18:-4:48:26".
        semitones += 2 * (k % 5);
        parameter = (29 * k) % 90;
        break;
    case StackKind::Atmo:
        if (std::strcmp(code, "Np") == 0)
            level = 22;
        if (fm)
            level = 30;
        break;
    case StackKind::Pad:
        // Every eleventh layer breathes instead of sounding a pitch.
        if (k > 0 && k % 11 == 0) {
            // Replaces the layer code only; `fm` was computed from the table code, and the pad
            // table holds no Fm entry. Layers 11 and 22 are affected in the longer variants.
            code = "Np";
            level = 20;
        }
        break;
    case StackKind::Pluck:
    case StackKind::Key:
        break;
    }

    char token[64];
    if (fm) {
        // Ratio cycles 1..4 with k%4 and index cycles 0.8, 1.2, 1.6 with k%3; %g writes these as
        // short decimals the token parser reads back.
        const float index = 0.8f + 0.4f * static_cast<float>(k % 3);
        std::snprintf(token, sizeof token, "Fm:%d:%d:%d:%d:%g", semitones, level, parameter, k % 4 + 1,
                      static_cast<double>(index));
    } else {
        std::snprintf(token, sizeof token, "%s:%d:%d:%d", code, semitones, level, parameter);
    }
    out += token;
}

// Variants 7 and 9 carry 28 and 32 layers. Variants 3, 5, 6 and 8 cap unison at 2, and the rest
// keep the row's value.
float unisonVoicesFor(const StackedBankRow& row, int w) noexcept
{
    // The biggest stacks are thick enough without unison copies on top.
    if (w == 7 || w == 9)
        return 1.0f;
    if (w == 3 || w == 5 || w == 6 || w == 8)
        return std::min(row.unisonVoices, 2.0f);
    return row.unisonVoices;
}

// Only enabled oscillators within the first `layerCount` are touched. Pan is overwritten, while
// fine is offset from whatever patchFromRecipe set.
void spreadOscillators(Patch& patch, int layerCount) noexcept
{
    for (int n = 0; n < layerCount && n < kOscCount; ++n) {
        OscSettings& osc = patch.osc[n];
        if (osc.enabled == 0)
            continue;
        // Width cycles 0.12, 0.245, 0.37, 0.495, 0.62, and even oscillators go left, odd ones
        // right. For n=4: pan -0.62 and fine +3.
        const float width = kPanBase + kPanStep * static_cast<float>(n % 5);
        osc.pan = std::clamp(n % 2 == 0 ? -width : width, -kMaxPan, kMaxPan);
        osc.fine = std::clamp(osc.fine + kFineStepCents * static_cast<float>(n % 7 - 3), -kMaxFineCents, kMaxFineCents);
    }
}

}  // namespace

// Null and unknown texts both fall through to Pad.
StackKind stackKindFromText(const char* kind) noexcept
{
    auto is = [kind](const char* text) { return kind != nullptr && std::strcmp(kind, text) == 0; };
    if (is("bass"))
        return StackKind::Bass;
    if (is("lead") || is("arp") || is("seq"))
        return StackKind::Lead;
    if (is("pluck"))
        return StackKind::Pluck;
    if (is("key"))
        return StackKind::Key;
    if (is("fx"))
        return StackKind::Fx;
    if (is("atmo"))
        return StackKind::Atmo;
    return StackKind::Pad;
}

std::span<const StackedBankRow> stackedBankRows() noexcept { return kStackedBanks; }

// An out-of-range variant gives 0 layers, so stackedLayerString returns an empty string.
int stackedLayerCount(int variant) noexcept
{
    return variant >= 0 && variant < kStackedVariantCount ? kLayerCounts[variant] : 0;
}

std::string stackedLayerString(StackKind kind, int variant)
{
    std::string layers;
    const int count = stackedLayerCount(variant);
    for (int k = 0; k < count; ++k) {
        if (k > 0)
            layers += ';';
        appendToken(layers, kind, k, variant);
    }
    return layers;
}

// Presets are appended row by row, then variant by variant.
void appendStackedPresets(std::vector<FactoryPreset>& presets)
{
    for (const StackedBankRow& row : kStackedBanks) {
        const StackKind kind = stackKindFromText(row.kind);
        for (int w = 0; w < kStackedVariantCount; ++w) {
            const std::string layers = stackedLayerString(kind, w);
            PresetRecipe recipe;
            recipe.bank = row.bank;
            recipe.name = row.variantNames[w];
            recipe.tag = row.tag;
            recipe.options = row.options;
            // Points into `layers`, which lives until the end of this iteration, so it stays valid
            // through the patchFromRecipe call below.
            recipe.layers = layers.c_str();
            recipe.cutoff = row.cutoff;
            recipe.resonance = row.resonance;
            recipe.filterEnv = row.tag[0] == 'l' ? 18.0f : 8.0f;  // leads get a stronger filter sweep
            recipe.attack = row.attack;
            recipe.decay = row.decay;
            recipe.sustain = row.sustain;
            recipe.release = row.release;
            recipe.unisonVoices = unisonVoicesFor(row, w);
            recipe.unisonDetune = row.unisonDetune;
            recipe.unisonSpread = row.unisonSpread;
            recipe.unisonBlend = 1.0f;
            recipe.fx1Mix = row.fx1Mix;
            recipe.fx2Mix = row.fx2Mix;
            recipe.fx3Mix = row.fx3Mix;
            recipe.lfoRate = kStackedLfoRateHz;
            recipe.routeDepth = kStackedRouteDepth;
            recipe.routeLetter = 'c';
            recipe.arpMode = row.arpMode;
            recipe.arpRate = row.arpRate;
            recipe.arpGate = kStackedArpGate;
            recipe.arpOctaves = 1;
            // Set to the variant index, 0..9, which is the valid pattern range.
            recipe.pattern = w;  // carried by every variant; only the sequencer bank plays it
            recipe.panels = "UE";

            // Read before push_back, so it equals the index this preset will have in `presets`;
            // patchFromRecipe uses it to shift panel records.
            const int presetIndex = static_cast<int>(presets.size());
            FactoryPreset preset{row.bank, row.variantNames[w], categoryDisplayName(row.tag), row.bank,
                                 patchFromRecipe(recipe, presetIndex)};
            // Runs after patchFromRecipe so that its pan and fine values are the final ones.
            spreadOscillators(preset.patch, stackedLayerCount(w));
            // Lowers master by 1.5 on the 28- and 32-layer variants, after the patch is built so
            // the recipe path cannot undo it.
            if (w == 7 || w == 9)
                preset.patch.global.master -= kBigStackMasterTrimDb;
            presets.push_back(std::move(preset));
        }
    }
}

}  // namespace vantik
