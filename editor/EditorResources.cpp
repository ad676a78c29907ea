#include "editor/EditorResources.h"

namespace vantik::ui {
const EditorResources& loadResources()
{
    static const EditorResources store;
    return store;
}
juce::Image blackToAlpha(const juce::Image& source) { return source; }
juce::Font makeFont(const juce::Typeface::Ptr& typeface, float height)
{
    if (typeface == nullptr)
        return juce::Font(height);
    return juce::Font(typeface).withHeight(height);
}
}  // namespace vantik::ui
