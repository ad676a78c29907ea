/*
 * Reads what the screen shows and injects pointer and key events over the host's own Xlib
 * connection. Screen opens the display in its constructor and closes it in its destructor. Every
 * query returns an empty or false result when the connection failed. Input methods do nothing
 * without XTEST, and hasTestExtension can only be true once a display is open. Each method that
 * talks to the server calls XSync, so its requests are processed before it returns.
 */
#include "tools/host/lib/X11Screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>

namespace vantik::host::x11 {
namespace {
// Returning 0 drops the error, so Xlib's default handler, which ends the process, is never
// reached.
int ignoreError(Display*, XErrorEvent*) { return 0; }

Display* asDisplay(void* d) { return static_cast<Display*>(d); }

// The channel of a pixel value under a colour mask, scaled to 8 bits.
std::uint32_t channel(unsigned long pixel, unsigned long mask)
{
    // A zero mask means the visual has no such channel.
    if (mask == 0)
        return 0;
    // This finds the mask's lowest set bit; it terminates because the mask is non-zero.
    int shift = 0;
    while (((mask >> shift) & 1ul) == 0)
        ++shift;
    const unsigned long bits = mask >> shift;
    const unsigned long value = (pixel & mask) >> shift;
    // The value is scaled to 0–255. For example, mask 0xf800 gives shift 11 and bits 31, so value
    // 31 becomes 255 and value 16 becomes 16×255/31 = 131.
    return (std::uint32_t)(bits == 255ul ? value : value * 255ul / bits);
}
}  // namespace

void prepareForWindows()
{
    // XInitThreads has to be the first Xlib call in the process for Xlib's locking to cover every
    // connection.
    XInitThreads();
    XSetErrorHandler(ignoreError);
}

Screen::Screen()
{
    display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    hasTestExtension = XTestQueryExtension(asDisplay(display), &event, &error, &major, &minor) != 0;
}

Screen::~Screen()
{
    if (display != nullptr)
        XCloseDisplay(asDisplay(display));
}

// Only screen 0 of the display is measured.
int Screen::width() const { return display != nullptr ? DisplayWidth(asDisplay(display), 0) : 0; }
int Screen::height() const { return display != nullptr ? DisplayHeight(asDisplay(display), 0) : 0; }

bool Screen::windowOrigin(unsigned long window, int& x, int& y) const
{
    if (display == nullptr || window == 0)
        return false;
    auto* d = asDisplay(display);
    Window child = 0;
    // This maps the window's own (0,0) into root coordinates; the child window it reports is not
    // used.
    return XTranslateCoordinates(d, (Window) window, DefaultRootWindow(d), 0, 0, &x, &y, &child) != 0;
}

Pixels Screen::grab(int x, int y, int w, int h) const
{
    Pixels result;
    if (display == nullptr)
        return result;
    auto* d = asDisplay(display);
    // The rectangle is clipped to the screen. For example, x = −10 and w = 100 gives x0 = 0 and x1
    // = 90, a width of 90. A rectangle wholly off screen returns empty Pixels.
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, width()), y1 = std::min(y + h, height());
    if (x1 <= x0 || y1 <= y0)
        return result;
    // This flushes requests queued on this connection and waits for the server before the image is
    // read.
    XSync(d, False);
    XImage* image =
        XGetImage(d, DefaultRootWindow(d), x0, y0, (unsigned) (x1 - x0), (unsigned) (y1 - y0), AllPlanes, ZPixmap);
    if (image == nullptr)
        return result;
    result.width = x1 - x0;
    result.height = y1 - y0;
    result.argb.resize((size_t) result.width * (size_t) result.height);
    // This is the fast path: 32-bit little-endian pixels already laid out as 0x00RRGGBB are copied
    // word for word. Any other layout goes through XGetPixel and channel() per mask.
    const bool plainTrueColour = image->bits_per_pixel == 32 && image->byte_order == LSBFirst
                                 && image->red_mask == 0xff0000ul && image->green_mask == 0xff00ul
                                 && image->blue_mask == 0xfful;
    for (int row = 0; row < result.height; ++row)
        for (int col = 0; col < result.width; ++col) {
            if (plainTrueColour) {
                // Rows start bytes_per_line apart, which can be more than width × 4 because of
                // padding.
                const auto* p = reinterpret_cast<const std::uint32_t*>(image->data + row * image->bytes_per_line);
                // The source's top byte is replaced by opaque alpha.
                result.argb[(size_t) row * (size_t) result.width + (size_t) col] = 0xff000000u | p[col];
                continue;
            }
            const unsigned long p = XGetPixel(image, col, row);
            result.argb[(size_t) row * (size_t) result.width + (size_t) col] =
                0xff000000u | channel(p, image->red_mask) << 16 | channel(p, image->green_mask) << 8
                | channel(p, image->blue_mask);
        }
    XDestroyImage(image);
    return result;
}

std::vector<Area> Screen::popupWindows() const
{
    std::vector<Area> popups;
    if (display == nullptr)
        return popups;
    auto* d = asDisplay(display);
    XSync(d, False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // XQueryTree lists the root's children bottom to top in stacking order; if it fails, an empty
    // list is returned.
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0)
        return popups;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // Attribute coordinates are relative to the parent, which is the root here, so they are
        // screen positions.
        if (XGetWindowAttributes(d, children[i], &attributes) != 0 && attributes.map_state == IsViewable
            && attributes.override_redirect)
            popups.push_back({attributes.x, attributes.y, attributes.width, attributes.height});
    }
    // The child list is allocated by Xlib and must be freed with XFree.
    if (children != nullptr)
        XFree(children);
    return popups;
}

void Screen::moveTo(int x, int y) const
{
    if (!hasTestExtension)
        return;
    // Screen 0, absolute position; no display check is needed since the extension flag implies an
    // open display.
    XTestFakeMotionEvent(asDisplay(display), 0, x, y, CurrentTime);
    XSync(asDisplay(display), False);
}

void Screen::button(int number, bool down) const
{
    if (!hasTestExtension)
        return;
    XTestFakeButtonEvent(asDisplay(display), (unsigned) number, down ? True : False, CurrentTime);
    XSync(asDisplay(display), False);
}

void Screen::clicks(int number, int count) const
{
    if (!hasTestExtension)
        return;
    // One XSync after all presses, so the whole burst reaches the server together.
    for (int i = 0; i < count; ++i) {
        XTestFakeButtonEvent(asDisplay(display), (unsigned) number, True, CurrentTime);
        XTestFakeButtonEvent(asDisplay(display), (unsigned) number, False, CurrentTime);
    }
    XSync(asDisplay(display), False);
}

void Screen::key(unsigned long keySymbol, bool down) const
{
    if (!hasTestExtension)
        return;
    auto* d = asDisplay(display);
    const KeyCode code = XKeysymToKeycode(d, (KeySym) keySymbol);
    // Keycode 0 means the current keymap has no key for this symbol; the event is silently
    // dropped.
    if (code == 0)
        return;
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    XSync(d, False);
}
}  // namespace vantik::host::x11
