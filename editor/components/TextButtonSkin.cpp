#include "editor/components/TextButtonSkin.h"

namespace vantik::ui {
TextButtonSkin::TextButtonSkin(const juce::String& t) : juce::Button(t) {}
TextButtonSkin::~TextButtonSkin() = default;
void TextButtonSkin::paintButton(juce::Graphics& g, bool, bool) { g.fillAll(juce::Colour(0xff24160f)); }
}  // namespace vantik::ui
