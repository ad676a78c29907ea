#include "plugin/VantikAudioProcessor.h"

#include "editor/VantikEditor.h"

#include "patch/FactoryPreset.h"
#include "patch/Migrations.h"
#include "patch/ParamSpec.h"
#include "patch/PatchText.h"
#include "patch/Randomizer.h"
#include "engine/host/SoundTail.h"

#include <algorithm>
#include <cstring>
#include <string>

// Programs, whole-patch changes, undo and the state chunk. Everything here runs off the audio thread; the
// whole-patch mutex keeps two such threads from interleaving their changes.

namespace {
using PatchLock = std::lock_guard<std::recursive_mutex>;

constexpr const char* kStateTag = "VANTIK2";
constexpr const char* kOlderStateTag = "VANTIK";
// Version 1 numbered the wavetables the old way and kept a three-band equaliser, version 2 kept only the
// equaliser; a version 3 state holds the sound as it was heard, its three-band gains (which change nothing live)
// included.
constexpr int kStateVersion = 3;
constexpr int kVersionWithOldWavetables = 1;
constexpr int kVersionWithThreeBandEq = 2;

constexpr int kLastOscIndex = vantik::kOscCount - 1;

// The sound before a change the user can undo; only the newest entries are kept.
void pushUndo(std::vector<vantik::Patch>& history, const vantik::Patch& before)
{
    history.push_back(before);
    if ((int) history.size() > VantikAudioProcessor::kMaxUndo)
        history.erase(history.begin(), history.end() - VantikAudioProcessor::kMaxUndo);
}
}  // namespace

int VantikAudioProcessor::getNumPrograms() { return (int) vantik::getFactoryPresets().size() + 1; }

int VantikAudioProcessor::getCurrentProgram()
{
    const PatchLock lock(wholePatchMutex);
    return currentProgram;
}

void VantikAudioProcessor::setCurrentProgram(int program)
{
    const PatchLock lock(wholePatchMutex);
    if (program == currentProgram)
        return;
    if (program > 0) {
        loadFactoryPreset(program - 1);
        return;
    }
    pushUndo(undoHistory, snapshotPatch());
    applyPatch(vantik::makeInitPatch());
    currentProgram = 0;
}

void VantikAudioProcessor::chooseProgram(int program)
{
    setCurrentProgram(program);
    // Only the plug-in's own choices are reported. The host's program parameter calls setCurrentProgram before it
    // takes its new value, so a report from there would reach the host as a second edit of the program.
    updateHostDisplay(ChangeDetails().withProgramChanged(true));
}

const juce::String VantikAudioProcessor::getProgramName(int program)
{
    if (program <= 0)
        return "Init";
    const auto& presets = vantik::getFactoryPresets();
    if (program > (int) presets.size())
        return {};
    const auto& preset = presets[(size_t) (program - 1)];
    return juce::String::fromUTF8(preset.bank.c_str()) + " / " + juce::String::fromUTF8(preset.name.c_str());
}

void VantikAudioProcessor::loadFactoryPreset(int index)
{
    const auto& presets = vantik::getFactoryPresets();
    if (index < 0 || index >= (int) presets.size())
        return;
    const PatchLock lock(wholePatchMutex);
    pushUndo(undoHistory, snapshotPatch());
    applyPatch(presets[(size_t) index].patch);
    currentProgram = index + 1;
}

void VantikAudioProcessor::mutateWithUndo(int scope, float amount)
{
    const PatchLock lock(wholePatchMutex);
    const vantik::Patch before = snapshotPatch();
    vantik::Patch patch = before;
    vantik::mutatePatch(patch, scope, amount, randomState);
    // A randomisation that moves nothing (at an amount of 0) leaves the sound and the undo history as they are.
    if (std::memcmp(&patch, &before, sizeof(vantik::Patch)) == 0)
        return;
    pushUndo(undoHistory, before);
    applyPatch(patch);
}

bool VantikAudioProcessor::undoPatch()
{
    const PatchLock lock(wholePatchMutex);
    if (undoHistory.empty())
        return false;
    const vantik::Patch previous = undoHistory.back();
    undoHistory.pop_back();
    applyPatch(previous, ThreeBandGains::Keep);  // the sound as it was heard
    return true;
}

VantikAudioProcessor::WholePatchChange::WholePatchChange(VantikAudioProcessor& p) : processor(p)
{
    processor.patchChangesBegun.fetch_add(1, std::memory_order_seq_cst);
    // Orders the count before every value written in the scope, for the audio thread's check after its snapshot.
    std::atomic_thread_fence(std::memory_order_release);
}

VantikAudioProcessor::WholePatchChange::~WholePatchChange()
{
    // Counted only once every value and the extras are in place, so the fade-in starts on the whole new sound.
    processor.patchChangeCount.fetch_add(1, std::memory_order_acq_rel);
}

void VantikAudioProcessor::applyPatch(const vantik::Patch& patch, ThreeBandGains threeBand)
{
    const PatchLock lock(wholePatchMutex);
    vantik::Patch folded = patch;
    if (threeBand == ThreeBandGains::Fold)
        vantik::foldLegacyEq(folded);

    const auto& specs = vantik::getParamSpecs();
    // Each row writes only its own field, so one scratch copy serves every row.
    vantik::Patch sanitised = folded;
    const WholePatchChange change(*this);
    for (size_t i = 0; i < specs.size() && i < parameterPointers.size(); ++i) {
        auto* param = parameterPointers[i];
        if (param == nullptr)
            continue;
        // The value the parameter means: clamped to its row, rounded for whole-number rows, finite.
        vantik::writeParamValue(sanitised, specs[i], vantik::readParamValue(folded, specs[i]));
        const float value = vantik::readParamValue(sanitised, specs[i]);
        const float normalised = param->convertTo0to1(value);
        // The tree keeps only the normalised form, which does not always convert back to `value`; the pin
        // makes the snapshot return `value` itself for as long as the tree holds what this call stores.
        // It is set first, with the value the tree will hold (its parameter's value taken to 0..1 and back),
        // so a host change landing during this call is never mistaken for ours.
        const float stored = param->convertFrom0to1(param->convertTo0to1(param->convertFrom0to1(normalised)));
        exactValues.pin((int) i, value, stored);
        param->setValueNotifyingHost(normalised);
    }
    publishExtras(vantik::extractPatchExtras(folded));
}

void VantikAudioProcessor::publishExtras(const vantik::PatchExtras& record)
{
    routedFxMixes.store(vantik::fxSlotsWithMixRoutes(record.route), std::memory_order_release);
    extras.publish(record);
}
vantik::PatchExtras VantikAudioProcessor::readExtras() const { return extras.read(); }

void VantikAudioProcessor::setEditorSize(int width, int height)
{
    editorWidth.store(std::max(0, width));
    editorHeight.store(std::max(0, height));
}

void VantikAudioProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    const PatchLock lock(wholePatchMutex);
    juce::XmlElement state(kStateTag);
    state.setAttribute("version", kStateVersion);
    const std::string text = vantik::patchToText(snapshotPatch());
    state.setAttribute("patch", juce::String::fromUTF8(text.data(), (int) text.size()));
    state.setAttribute("program", currentProgram);
    state.setAttribute("osc", selectedOsc.load());
    const int width = editorWidth.load();
    const int height = editorHeight.load();
    if (width > 0 && height > 0) {
        state.setAttribute("uiW", width);
        state.setAttribute("uiH", height);
    }
    copyXmlToBinary(state, destination);
}

void VantikAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    const auto state = getXmlFromBinary(data, sizeInBytes);
    if (state == nullptr)
        return;
    const auto tag = state->getTagName();
    if (!tag.equalsIgnoreCase(kStateTag) && !tag.equalsIgnoreCase(kOlderStateTag))
        return;
    const int version = state->getIntAttribute("version", kVersionWithOldWavetables);
    if (version > kStateVersion)
        return;

    vantik::Patch patch;
    if (!vantik::patchFromText(state->getStringAttribute("patch").toStdString(), patch))
        return;
    if (version <= kVersionWithOldWavetables)
        vantik::renumberWavetableShapes(patch);
    if (version <= kVersionWithThreeBandEq)
        vantik::foldLegacyEq(patch);

    const PatchLock lock(wholePatchMutex);
    // A program number outside the list would make the framework's program parameter, which it sets from the
    // restored number, load a different program over the restored sound; so the number is kept in range.
    currentProgram = juce::jlimit(0, getNumPrograms() - 1, state->getIntAttribute("program", 0));
    selectedOsc.store(juce::jlimit(0, kLastOscIndex, state->getIntAttribute("osc", 0)));
    editorWidth.store(std::max(0, state->getIntAttribute("uiW", 0)));
    editorHeight.store(std::max(0, state->getIntAttribute("uiH", 0)));
    // No undo entry: a restore replaces the session's sound, it is not an edit. The three-band gains of a current
    // state are kept: they changed nothing while the session played, and folded now they would.
    applyPatch(patch, ThreeBandGains::Keep);
}

bool VantikAudioProcessor::hasEditor() const { return true; }
juce::AudioProcessorEditor* VantikAudioProcessor::createEditor() { return new VantikEditor(*this); }
