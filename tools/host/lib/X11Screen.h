#pragma once

// The host's own line to the X server: what the screen shows and real pointer events (through the XTEST
// extension), as a user's mouse would send them. Kept free of JUCE so Xlib's macros stay in X11Screen.cpp.

#include <cstdint>
#include <vector>

namespace vantik::host::x11 {
// Must run before anything in the process opens an X connection (the plug-in's framework opens its own as
// soon as the bundle loads): Xlib's thread support, and an error handler, without which a harmless error (a
// window property the virtual server's missing window manager never defined) ends a console program.
void prepareForWindows();

// A rectangle of the screen, in screen pixels.
struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Pixels as 0xAARRGGBB, row by row.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

class Screen {
public:
    Screen();  // connects to $DISPLAY
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool isOpen() const { return display != nullptr; }
    bool canSendInput() const { return hasTestExtension; }
    int width() const;
    int height() const;

    // Where a window's top-left corner lies on the screen.
    bool windowOrigin(unsigned long window, int& x, int& y) const;
    // What the screen shows in a rectangle (clipped to the screen).
    Pixels grab(int x, int y, int w, int h) const;
    // The windows shown on top of everything without a window manager's say (menus and other popups): the
    // mapped override-redirect windows on the root, bottom to top.
    std::vector<Area> popupWindows() const;

    // Pointer events at screen positions; each is flushed to the server at once.
    void moveTo(int x, int y) const;
    void button(int number, bool down) const;
    // Presses and releases a button `count` times, all sent to the server in one go: a wheel's notches turned in
    // one quick movement arrive together, whatever the sender's machine is doing meanwhile.
    void clicks(int number, int count) const;
    // A key event for an X key symbol, sent to whichever window has the input focus.
    void key(unsigned long keySymbol, bool down) const;

private:
    void* display = nullptr;
    bool hasTestExtension = false;
};
}  // namespace vantik::host::x11
