/*
 * Sends real key presses to the X server through its own Xlib connection and the XTEST extension.
 * The constructor opens the display and records whether the extension exists. The destructor
 * closes the display. press sends nothing unless both are present.
 */
#include "tools/host/lib/X11Keys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace vantik::host::x11 {
namespace {
// The display is held as void* so the header needs no Xlib types.
Display* asDisplay(void* d) { return static_cast<Display*>(d); }
}  // namespace

Keyboard::Keyboard()
{
    display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    hasTestExtension = XTestQueryExtension(asDisplay(display), &event, &error, &major, &minor) != 0;
}

Keyboard::~Keyboard()
{
    if (display != nullptr)
        XCloseDisplay(asDisplay(display));
}

bool Keyboard::press(const char* keyName, bool withControl) const
{
    if (!canSend())
        return false;
    auto* d = asDisplay(display);
    const KeySym symbol = XStringToKeysym(keyName);
    // An unknown name yields NoSymbol, which is treated as keycode 0, so the call returns false
    // before any event is sent.
    const KeyCode key = symbol == NoSymbol ? 0 : XKeysymToKeycode(d, symbol);
    const KeyCode control = XKeysymToKeycode(d, XStringToKeysym("Control_L"));
    if (key == 0 || (withControl && control == 0))
        return false;
    // Control goes down before the key and comes up after it, so the key arrives with Control
    // held; XSync then pushes all four events to the server before returning.
    if (withControl)
        XTestFakeKeyEvent(d, control, True, CurrentTime);
    XTestFakeKeyEvent(d, key, True, CurrentTime);
    XTestFakeKeyEvent(d, key, False, CurrentTime);
    if (withControl)
        XTestFakeKeyEvent(d, control, False, CurrentTime);
    XSync(d, False);
    return true;
}
}  // namespace vantik::host::x11
