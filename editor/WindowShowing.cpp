// Xlib's headers only here: they define macros that clash with ordinary names elsewhere.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "editor/WindowShowing.h"

namespace vantik::ui {
namespace {
// Asks the X server for the window's map state; with no display or a failed query the answer is
// true, so only a window the server reports as not viewable counts as hidden.
bool windowViewable(const juce::ComponentPeer& peer)
{
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowing != nullptr ? windowing->getDisplay() : nullptr;
    if (display == nullptr)
        return true;
    XWindowAttributes attributes{};
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes(display, (::Window) peer.getNativeHandle(), &attributes)
        == 0)
        return true;
    return attributes.map_state == IsViewable;
}
}  // namespace

bool isOnScreen(const juce::Component& component)
{
    // The framework's own check comes first, so the display is queried only for components it
    // counts as showing.
    if (!component.isShowing())
        return false;
    const auto* peer = component.getPeer();
    return peer != nullptr && windowViewable(*peer);
}

ShowingWatcher::ShowingWatcher(juce::Component& component, std::function<void()> onChange)
    : juce::ComponentMovementWatcher(&component), changed(std::move(onChange))
{}

void ShowingWatcher::componentPeerChanged()
{
    // Both callbacks only forward to onChange, and do nothing when it is empty.
    if (changed)
        changed();
}

void ShowingWatcher::componentVisibilityChanged()
{
    if (changed)
        changed();
}
}  // namespace vantik::ui
