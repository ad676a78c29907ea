#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantik::ui {

// Where a right-click menu opens: just beside the pointer, never under it. The framework takes a release over an
// item as its choice, so a press held a moment and let go would run whatever item opened under the pointer. The
// gap to the pointer is at the target's scale on screen.
juce::PopupMenu::Options menuBesidePointer(juce::Component& target);

}  // namespace vantik::ui
