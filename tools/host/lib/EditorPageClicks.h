#pragma once

// How a host opens a page of the plug-in's editor: by clicking the editor's own buttons. A page is named as
// the editor's developer aids name it ("gear", "presets", "waves", ...) or given by its number 0..11.

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace vantik::host {
// The page number a name or number stands for, or nothing when it stands for none.
std::optional<int> pageNumber(const juce::String& nameOrNumber);

// The centre of item k of the list on the GEAR page (the seven sub-panels) or the RANDOMIZE page (its scope
// buttons, k 0..2), in plate coordinates, while that page is open.
juce::Point<float> menuItemCentre(int page, int k);

// The plate positions to click, in order, to open a page from the main surface (none for page 0).
std::vector<juce::Point<float>> clicksForPage(int page);
}  // namespace vantik::host
