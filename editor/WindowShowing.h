#pragma once

// Whether a component is really on screen. The framework counts a component as showing once it and its parents
// are visible on a window, but a host may embed that window in one of its own and hide it without telling the
// plug-in; only the windowing system knows then. And a parent that becomes visible tells only itself.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantik::ui {
// Showing as the framework sees it, and its window viewable on the display (every window it lies in mapped).
bool isOnScreen(const juce::Component& component);

// Calls onChange whenever the component or any of its parents is shown or hidden, or its window changes.
class ShowingWatcher : private juce::ComponentMovementWatcher {
public:
    ShowingWatcher(juce::Component& component, std::function<void()> onChange);

private:
    void componentMovedOrResized(bool, bool) override {}
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    std::function<void()> changed;
};
}  // namespace vantik::ui
