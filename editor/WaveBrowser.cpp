#include "editor/EditorImpl.h"

void VantikEditor::Impl::rebuildWaveRows() {}
void VantikEditor::Impl::addWaveRow(int, int, const juce::String&, bool) {}
void VantikEditor::Impl::stepWave(int) {}
void VantikEditor::Impl::chooseWave(int, int) {}
