#include "editor/EditorImpl.h"

void VantikEditor::Impl::rebuildPresetEntries() {}
void VantikEditor::Impl::rebuildPresetRows() {}
void VantikEditor::Impl::appendPresetSection(std::vector<vantik::ui::PresetRow>&,
                                             const std::vector<vantik::ui::PresetEntry>&) const
{}
void VantikEditor::Impl::stepPreset(int) {}
void VantikEditor::Impl::movePresetSelection(int) {}
void VantikEditor::Impl::selectPresetRow(int) {}
void VantikEditor::Impl::loadSelectedPreset() {}
void VantikEditor::Impl::onSearchKey(const juce::KeyPress&) {}
