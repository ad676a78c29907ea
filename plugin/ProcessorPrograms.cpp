#include "plugin/VantikAudioProcessor.h"

#include "patch/ParamSpec.h"

// Programs, whole-patch changes and the state chunk.

int VantikAudioProcessor::getNumPrograms() { return 1; }
int VantikAudioProcessor::getCurrentProgram() { return currentProgram; }
void VantikAudioProcessor::setCurrentProgram(int) {}
const juce::String VantikAudioProcessor::getProgramName(int) { return "Init"; }

void VantikAudioProcessor::applyPatch(const vantik::Patch& patch)
{
    const auto& specs = vantik::getParamSpecs();
    for (size_t i = 0; i < specs.size() && i < parameterPointers.size(); ++i)
        if (auto* param = parameterPointers[i])
        {
            vantik::Patch clamped = patch;
            vantik::writeParamValue(clamped, specs[i], vantik::readParamValue(patch, specs[i]));
            const float value = vantik::readParamValue(clamped, specs[i]);
            const float normalised = param->convertTo0to1(value);
            param->setValueNotifyingHost(normalised);
            exactValues.pin((int) i, value, param->getValue());
        }
    publishExtras(vantik::extractPatchExtras(patch));
    patchChangeCount.fetch_add(1, std::memory_order_acq_rel);
}

void VantikAudioProcessor::loadFactoryPreset(int) {}
void VantikAudioProcessor::mutateWithUndo(int, float) {}
bool VantikAudioProcessor::undoPatch() { return false; }

void VantikAudioProcessor::publishExtras(const vantik::PatchExtras& record) { extras.publish(record); }
vantik::PatchExtras VantikAudioProcessor::readExtras() const { return extras.read(); }

void VantikAudioProcessor::setEditorSize(int width, int height)
{
    editorWidth.store(std::max(0, width));
    editorHeight.store(std::max(0, height));
}

void VantikAudioProcessor::getStateInformation(juce::MemoryBlock&) {}
void VantikAudioProcessor::setStateInformation(const void*, int) {}

bool VantikAudioProcessor::hasEditor() const { return false; }
juce::AudioProcessorEditor* VantikAudioProcessor::createEditor() { return nullptr; }
