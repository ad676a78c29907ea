#pragma once

// The plug-in's editor in a window of the host's own: the controller's view attached to a top-level X window at
// the screen's top-left corner, with the host's frame (IPlugFrame), whose run loop is the GUI loop.

#include "tests/plain_host/ComObject.h"
#include "tests/plain_host/GuiLoop.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <string>

namespace vantik::plain_host {

class EditorFrame {
public:
    // GUI thread. Opens the view and shows it; isOpen tells whether that worked.
    EditorFrame(Steinberg::Vst::IEditController& controller, GuiLoop& loop);
    ~EditorFrame();
    EditorFrame(const EditorFrame&) = delete;
    EditorFrame& operator=(const EditorFrame&) = delete;

    bool isOpen() const { return view != nullptr && window != 0; }
    const std::string& problem() const { return error; }
    int width() const { return size.getWidth(); }
    int height() const { return size.getHeight(); }
    unsigned long windowId() const { return window; }
    // Runs the loop until the plug-in's own window inside ours is shown and then a little longer, so that the
    // editor has painted; false when it did not show within ten seconds.
    bool waitUntilShown();

private:
    class Frame;
    friend class Frame;
    Steinberg::tresult resize(Steinberg::IPlugView* resized, Steinberg::ViewRect* rect);
    bool childShown() const;

    GuiLoop& loop;
    Steinberg::IPlugView* view = nullptr;
    Frame* frame = nullptr;
    void* display = nullptr;
    unsigned long window = 0;
    Steinberg::ViewRect size;
    std::string error;
};

}  // namespace vantik::plain_host
