/*
 * Embeds the controller's editor view in a top-level X window and acts as its IPlugFrame. The
 * constructor creates the view, checks for X11 embedding, opens display and window, then attaches
 * the view with a Frame whose run loop is the GuiLoop; a failed step leaves a message in error and
 * isOpen false. Frame reaches back through a raw pointer, which the destructor cuts before
 * releasing its own reference.
 */
#include "tests/plain_host/EditorFrame.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vantik::plain_host {
using namespace Steinberg;

class EditorFrame::Frame : public ComObject<IPlugFrame> {
public:
    explicit Frame(EditorFrame& f) : owner(&f) {}
    tresult PLUGIN_API resizeView(IPlugView* resized, ViewRect* rect) override
    {
        // After detach a view still holding the frame gets kResultFalse instead of a call into a
        // destroyed EditorFrame.
        return owner != nullptr ? owner->resize(resized, rect) : kResultFalse;
    }
    void detach() { owner = nullptr; }

private:
    // The frame's run loop is the host's GUI loop.
    void* otherInterface(const TUID iid) override
    {
        if (owner == nullptr || !FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
            return nullptr;
        // The caller gets a counted IRunLoop pointer and releases it on the loop, so the loop
        // takes the reference.
        owner->loop.addRef();
        return static_cast<Linux::IRunLoop*>(&owner->loop);
    }
    EditorFrame* owner;
};

namespace {
Display* xDisplay(void* d) { return static_cast<Display*>(d); }
}  // namespace

EditorFrame::EditorFrame(Vst::IEditController& controller, GuiLoop& guiLoop) : loop(guiLoop)
{
    view = controller.createView(Vst::ViewType::kEditor);
    if (view == nullptr) {
        error = "the controller gives no editor view";
        return;
    }
    if (view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue) {
        error = "the view does not take an X11 window";
        return;
    }
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        error = "no X display";
        return;
    }
    view->getSize(&size);
    auto* d = xDisplay(display);
    // X refuses zero-sized windows, so each side is at least one pixel; the sync makes the window
    // exist on the server before the plug-in embeds into it.
    window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, (unsigned) std::max(1, size.getWidth()),
                                 (unsigned) std::max(1, size.getHeight()), 0, 0, BlackPixel(d, DefaultScreen(d)));
    XMapRaised(d, window);
    XSync(d, False);

    frame = new Frame(*this);
    view->setFrame(frame);
    // The view is released and nulled, so isOpen is false and the destructor does not touch it
    // again.
    if (view->attached(reinterpret_cast<void*>(window), kPlatformTypeX11EmbedWindowID) != kResultOk) {
        error = "the view does not attach";
        view->setFrame(nullptr);
        view->release();
        view = nullptr;
    }
}

EditorFrame::~EditorFrame()
{
    if (view != nullptr) {
        view->removed();
        view->setFrame(nullptr);
        view->release();
    }
    if (frame != nullptr) {
        frame->detach();
        frame->release();
    }
    if (display != nullptr) {
        if (window != 0)
            XDestroyWindow(xDisplay(display), window);
        XCloseDisplay(xDisplay(display));
    }
}

tresult EditorFrame::resize(IPlugView* resized, ViewRect* rect)
{
    if (resized != view || rect == nullptr || display == nullptr)
        return kInvalidArgument;
    XResizeWindow(xDisplay(display), window, (unsigned) std::max(1, rect->getWidth()),
                  (unsigned) std::max(1, rect->getHeight()));
    XSync(xDisplay(display), False);
    size = *rect;
    view->onSize(rect);
    return kResultOk;
}

bool EditorFrame::childShown() const
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    bool shown = false;
    // The plug-in's window is a child of ours; shown once any child is viewable, and the list is
    // freed either way.
    if (XQueryTree(xDisplay(display), window, &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count && !shown; ++i) {
            XWindowAttributes attributes;
            shown = XGetWindowAttributes(xDisplay(display), children[i], &attributes) != 0
                    && attributes.map_state == IsViewable;
        }
        if (children != nullptr)
            XFree(children);
    }
    return shown;
}

bool EditorFrame::waitUntilShown()
{
    if (!isOpen() || !loop.runUntil([this] { return childShown(); }, 10000))
        return false;
    loop.runFor(500);
    return true;
}

}  // namespace vantik::plain_host
