/*
 * Takes a picture of a hosted plug-in's editor. It opens the editor in an EditorWindow, resizes it
 * if asked, clicks the editor's own buttons to reach a page, waits for the picture to change and
 * settle, then writes the capture as a PNG and prints one line to `out`. Each step that fails
 * returns false at once, with its reason in `error`. When no display is set, it can re-execute the
 * program under xvfb-run; an environment marker keeps the relaunched copy from trying again.
 */
#include "tools/host/lib/EditorShot.h"

#include "tools/host/lib/EditorPageClicks.h"
#include "tools/host/lib/EditorWindow.h"
#include "tools/host/lib/HostedPlugin.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace vantik::host {
namespace {
// Message-loop time after each click, before the next click is sent.
constexpr int kPageOpenMs = 150;
// Set in the environment before the exec, so the relaunched process returns at once even if it
// still has no display.
constexpr const char* kRelaunchedMarker = "VANTIK_HOST_VIRTUAL_DISPLAY";
}  // namespace

bool parseWindowSize(const juce::String& text, int& width, int& height)
{
    const auto x = text.indexOfChar('x');
    // Fails with no 'x' at all (-1) or nothing before it, as in "x1080".
    if (x <= 0)
        return false;
    const auto w = text.substring(0, x), h = text.substring(x + 1);
    // Only digits, at most five on each side, so getIntValue cannot overflow. "1920x1080" passes,
    // "1920x" fails on the empty height, and "-5x5" fails on the sign.
    if (!w.containsOnly("0123456789") || !h.containsOnly("0123456789") || h.isEmpty() || w.length() > 5
        || h.length() > 5)
        return false;
    width = w.getIntValue();
    height = h.getIntValue();
    // "0x0" passes the digit checks but is refused here, after width and height have been written.
    return width > 0 && height > 0;
}

bool takeEditorShot(juce::AudioPluginInstance& instance, const EditorShotOptions& options, std::ostream& out,
                    juce::String& error)
{
    if (!instance.hasEditor()) {
        error = "the plug-in has no editor";
        return false;
    }
    EditorWindow window(instance);
    if (!window.isOpen()) {
        error = "cannot open the editor's window (is there a display?)";
        return false;
    }
    // The pointer is moved off the window first so no hover highlight or tooltip shows in the
    // pictures.
    window.movePointerAway();
    window.settle();
    if (options.width > 0 && options.height > 0) {
        window.resize(options.width, options.height);
        window.settle();
    }
    // The main surface is kept so waitForChange can tell when the requested page has replaced it.
    const auto mainSurface = window.capture();
    for (const auto& at : clicksForPage(options.page)) {
        if (!window.click(at)) {
            error = "cannot send pointer events to the window (the X server lacks the XTEST extension)";
            return false;
        }
        pumpMessages(kPageOpenMs);
    }
    // Page 0 has no clicks and nothing to wait for. For any other page, a picture still unchanged
    // at the end of the wait means the page did not open.
    if (options.page != 0 && !window.waitForChange(mainSurface)) {
        error = "page " + juce::String(options.page) + " did not open";
        return false;
    }
    window.settle();
    const auto image = window.capture();
    // A capture whose size differs from the window's is taken to mean the window does not fit on
    // the screen.
    if (!image.isValid() || image.getWidth() != window.width() || image.getHeight() != window.height()) {
        error = "the window (" + juce::String(window.width()) + "x" + juce::String(window.height())
                + ") does not fit on the screen";
        return false;
    }
    if (!writePng(image, options.output)) {
        error = "cannot write " + options.output.getFullPathName();
        return false;
    }
    out << "editor: " << image.getWidth() << "x" << image.getHeight() << ", page " << options.page << " -> "
        << options.output.getFullPathName() << "\n";
    return true;
}

void relaunchUnderVirtualDisplay(int argc, char** argv)
{
    const char* display = std::getenv("DISPLAY");
    // Returns when a non-empty DISPLAY is set, or when this process is already the relaunched one.
    if ((display != nullptr && *display != 0) || std::getenv(kRelaunchedMarker) != nullptr)
        return;
    setenv(kRelaunchedMarker, "1", 1);
    // The virtual screen is 2560x1600 at 24 bits, so large window sizes fit.
    std::vector<char*> args{(char*) "xvfb-run", (char*) "-a", (char*) "-s", (char*) "-screen 0 2560x1600x24"};
    // This very program, wherever it was found.
    static char self[4096] = {};
    // Prefers the executable's absolute path over argv[0], which may be a bare name. The buffer is
    // static and zero-filled, and one byte is held back, so the path stays terminated.
    const auto length = readlink("/proc/self/exe", self, sizeof self - 1);
    args.push_back(length > 0 ? self : argv[0]);
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    // On success execvp does not return. If it fails, this process goes on with the marker already
    // set.
    execvp(args[0], args.data());
}
}  // namespace vantik::host
