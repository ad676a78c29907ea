#pragma once

// Real key presses through the XTEST extension, as a user's keyboard sends them: they go to whichever window
// has the keyboard focus on the X server. Kept free of JUCE, like X11Screen.

namespace vantik::host::x11 {
class Keyboard {
public:
    Keyboard();  // connects to $DISPLAY
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    bool canSend() const { return display != nullptr && hasTestExtension; }
    // Presses and releases one key given by its X name ("Return", "Escape", "Down", "z"), with Control held
    // around it when asked; false when the key or the extension is missing.
    bool press(const char* keyName, bool withControl = false) const;

private:
    void* display = nullptr;
    bool hasTestExtension = false;
};
}  // namespace vantik::host::x11
