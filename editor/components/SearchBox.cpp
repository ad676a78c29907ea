#include "editor/components/SearchBox.h"

namespace vantik::ui {
SearchBox::SearchBox() = default;
SearchBox::~SearchBox() = default;
bool SearchBox::keyPressed(const juce::KeyPress& key) { return juce::TextEditor::keyPressed(key); }
}  // namespace vantik::ui
