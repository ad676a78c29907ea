#pragma once

// A factory sound in compact form, and the rules that turn one into a complete Patch. No preset is stored as a
// finished record: every factory program is generated from a recipe the first time the bank is asked for.

#include <cstdint>
#include <span>
#include <string_view>

#include "patch/Patch.h"

namespace vantik {

// The texts may be null ("absent"): a null `options` sets no option, a null `layers` leaves every oscillator off,
// a null `tag` reads as category "Other" (sounding like a pad). The table writes "-" for no options.
struct PresetRecipe {
    const char* bank = nullptr;
    const char* name = nullptr;
    const char* tag = nullptr;      // category tag, compared exactly: "pad", "drone", "tex", "lead", ...
    const char* options = nullptr;  // option letters: filter type L P D B H, k key tracking, 2 filter 2,
                                    // g / G glide, i hi-res, p pitch envelope
    const char* layers = nullptr;   // layer tokens separated by ";", token k sets oscillator k
    float cutoff = 0.0f;            // Hz
    float resonance = 0.0f;
    float filterEnv = 0.0f;  // semitones of cutoff
    float attack = 0.0f;     // amplifier envelope, seconds and level
    float decay = 0.0f;
    float sustain = 0.0f;
    float release = 0.0f;
    float unisonVoices = 1.0f;
    float unisonDetune = 0.0f;
    float unisonSpread = 0.0f;
    float unisonBlend = 1.0f;
    float fx1Mix = 0.0f;      // chorus
    float fx2Mix = 0.0f;      // delay
    float fx3Mix = 0.0f;      // reverb
    float lfoRate = 0.0f;     // modulation slot 1, Hz
    float routeDepth = 0.0f;  // semitones for cutoff and pitch; scaled per destination
    char routeLetter = 'c';   // slot-1 route: c cutoff, t pitch, p position, l level, f FM index
    std::int32_t arpMode = ArpMode::Off;
    float arpRate = 0.0f;  // 0 selects the default 8
    float arpGate = 0.0f;  // 0 selects the default 0.5
    std::int32_t arpOctaves = 1;
    std::int32_t pattern = -1;     // sequence pattern 0..9, -1 for none
    const char* panels = nullptr;  // visible panels out of the letters U, E, L, M, X, F
};

// The text shown as a preset's category for a tag ("drone" and "tex" both show as "Atmospheres"); any other tag,
// or none, shows as "Other".
const char* categoryDisplayName(const char* tag) noexcept;

// The complete sound of a recipe. `presetIndex` is the preset's 0-based position in the factory list; it only
// shifts the stored panel records.
Patch patchFromRecipe(const PresetRecipe& recipe, int presetIndex) noexcept;

// Sets oscillator `oscIndex` from one layer token "Code:pitch:level:position[:ratio-or-sync[:index]]". Codes: As Aq
// At An saw/square/triangle/sine, Us Uh Um supersaw/half sine/square saw, W<n> wavetable n, Nw Np Nb white/pink/
// brown noise, Fm two-operator FM; anything else is a saw. An empty token or an index outside 0..31 changes nothing;
// a field that is not a finite number leaves its setting at the token's default.
void applyLayerToken(Patch& patch, int oscIndex, std::string_view token) noexcept;

// The 100 recipe rows of the factory bank, 10 banks of 10, in program order.
inline constexpr int kFactoryRecipeCount = 100;
std::span<const PresetRecipe> factoryRecipes() noexcept;

}  // namespace vantik
