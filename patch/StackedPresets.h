#pragma once

// The stacked factory presets: 9 banks of 10 sounds of 12 to 32 oscillators each. Their layer strings are computed
// from a per-kind table of six layer codes rather than written out, and each sound is then spread across the
// stereo field and detuned oscillator by oscillator.

#include <span>
#include <string>
#include <vector>

#include "patch/FactoryPreset.h"
#include "patch/PresetRecipe.h"

namespace vantik {

inline constexpr int kStackedBankCount = 9;
inline constexpr int kStackedVariantCount = 10;

// Which layer codes, semitone offsets and levels a bank stacks. Parsed from the row's kind text.
enum class StackKind { Bass, Lead, Pluck, Key, Fx, Atmo, Pad };

// "bass"; "lead", "arp" and "seq" share the lead table; "pluck"; "key"; "fx"; "atmo"; anything else is a pad.
StackKind stackKindFromText(const char* kind) noexcept;

// One bank of ten stacked presets.
struct StackedBankRow {
    const char* tag;
    const char* bank;
    const char* kind;
    float attack, decay, sustain, release;
    float cutoff, resonance;
    float unisonVoices, unisonDetune, unisonSpread;
    float fx1Mix, fx2Mix, fx3Mix;
    int arpMode;
    float arpRate;
    const char* options;
    const char* variantNames[kStackedVariantCount];
};

std::span<const StackedBankRow> stackedBankRows() noexcept;

// The number of oscillators variant w (0..9) stacks: 12 to 32.
int stackedLayerCount(int variant) noexcept;

// The layer string of variant w of a kind, e.g. "As:-12:64:15;W0:0:64:32;...".
std::string stackedLayerString(StackKind kind, int variant);

// Appends the 90 stacked presets to the factory list; each takes its position in the list as its preset index.
void appendStackedPresets(std::vector<FactoryPreset>& presets);

}  // namespace vantik
