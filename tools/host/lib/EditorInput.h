#pragma once

// Keys and wheel turns into a hosted editor's window as real events from the X server (through the XTEST
// extension), as a user's keyboard and mouse wheel send them. The keys go wherever the server's input focus
// is, as a user's do: a click into the window is how it gets there.

#include "tools/host/lib/EditorWindow.h"

namespace vantik::host {
// Presses and releases one key, given as an X key symbol (0xff52 Up, 0xff54 Down, 0xff0d Return, 0xff1b
// Escape; Latin-1 characters as themselves), with Control held around it when asked. False without XTEST.
bool pressKey(EditorWindow& window, unsigned long keySymbol, bool withControl = false);
// Types lower-case letters, digits and spaces one key after another.
bool typeText(EditorWindow& window, const juce::String& text);
// Turns the wheel over a plate position by whole notches: positive away from the user (X button 4, towards the
// top of a list), negative towards the user (button 5); then the pointer leaves the window.
bool turnWheel(EditorWindow& window, juce::Point<float> platePoint, int notches);
}  // namespace vantik::host
