#include "editor/EditorImpl.h"

juce::String VantikEditor::Impl::oscDisplayName() const { return "Wave"; }
vantik::OscSettings VantikEditor::Impl::readOscPreview() const { return {}; }
void VantikEditor::Impl::refreshOscPreview(bool) {}
void VantikEditor::Impl::refreshOscPanel() {}
bool VantikEditor::Impl::tick(bool) { return false; }
