#pragma once

// The processor's sound as patch text, and the text a patch has once it has entered the processor.

#include "patch/FactoryPreset.h"
#include "patch/Migrations.h"
#include "patch/ParamSpec.h"
#include "patch/PatchText.h"
#include "plugin/VantikAudioProcessor.h"
#include "tests/support/TextDifference.h"

#include <string>

namespace testing_sound {
inline std::string soundText(const VantikAudioProcessor& p) { return vantik::patchToText(p.snapshotPatch()); }

// A whole patch as applyPatch makes it the sound: three-band gains folded, every host value clamped to its row.
inline vantik::Patch entered(vantik::Patch patch)
{
    vantik::foldLegacyEq(patch);
    for (const auto& row : vantik::getParamSpecs())
        vantik::writeParamValue(patch, row, vantik::readParamValue(patch, row));
    return patch;
}

inline std::string enteredText(const vantik::Patch& patch) { return vantik::patchToText(entered(patch)); }

// "" when the processor's sound is `expected`, else the first line that differs.
inline std::string soundDifference(const VantikAudioProcessor& p, const std::string& expected)
{
    return vantik::test::textDifference(soundText(p), expected);
}

inline const vantik::Patch& presetPatch(int index) { return vantik::getFactoryPresets()[(size_t) index].patch; }
}  // namespace testing_sound
