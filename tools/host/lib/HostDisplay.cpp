// Xlib's headers only here: they define macros that clash with ordinary names elsewhere.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "tools/host/lib/HostDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantik::host {
void flushDisplay()
{
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
    if (auto* display = windowing != nullptr ? windowing->getDisplay() : nullptr) {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xFlush(display);
    }
}
}  // namespace vantik::host
