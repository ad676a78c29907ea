/*
 * Sends key presses and wheel notches to a hosted editor through the X server's test input. After
 * each event it pumps messages for a short gap, so the editor handles that event before the next
 * one arrives. Every call returns false without sending anything when the window is closed or the
 * screen cannot send input.
 */
#include "tools/host/lib/EditorInput.h"

#include "tools/host/lib/HostedPlugin.h"

#include <cstdlib>

namespace vantik::host {
namespace {
constexpr int kEventGapMs = 20;
constexpr int kWheelAwayButton = 4;
constexpr int kWheelTowardsButton = 5;
constexpr unsigned long kControlSymbol = 0xffe3;  // Control_L
}  // namespace

bool pressKey(EditorWindow& window, unsigned long keySymbol, bool withControl)
{
    const x11::Screen screen;
    if (!window.isOpen() || !screen.canSendInput())
        return false;
    // Press and release go out together: a key held while a loaded machine is slow to come back would repeat.
    if (withControl)
        screen.key(kControlSymbol, true);
    screen.key(keySymbol, true);
    screen.key(keySymbol, false);
    if (withControl)
        screen.key(kControlSymbol, false);
    // A 20 ms pause pumping messages lets the editor take the key before the caller sends more.
    pumpMessages(kEventGapMs);
    return true;
}

bool typeText(EditorWindow& window, const juce::String& text)
{
    // Each character's code is sent as its key symbol; typing stops at the first key that cannot
    // be sent, which can leave the text half typed.
    for (auto c : text)
        if (!pressKey(window, (unsigned long) c))
            return false;
    return true;
}

bool turnWheel(EditorWindow& window, juce::Point<float> platePoint, int notches)
{
    const x11::Screen screen;
    if (!window.isOpen() || !screen.canSendInput())
        return false;
    const auto at = window.screenPoint(platePoint);
    screen.moveTo(at.x, at.y);
    pumpMessages(kEventGapMs);
    // Zero notches send no clicks, but the pointer still moves over the point and then away.
    const int button = notches > 0 ? kWheelAwayButton : kWheelTowardsButton;
    for (int i = 0; i < std::abs(notches); ++i) {
        screen.button(button, true);
        screen.button(button, false);
        pumpMessages(kEventGapMs);
    }
    window.movePointerAway();
    return true;
}
}  // namespace vantik::host
