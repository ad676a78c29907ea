#pragma once

// A hosted plug-in's editor in a real top-level window, as a host shows it: the host's side of the editor
// embeds the plug-in's own X window. The plug-in's editor lives behind the module boundary (the bundle has
// its own copy of the framework), so everything here goes through the window: sizes and the content scale
// through the host's editor, pictures from the screen, clicks as real pointer events.

#include "tools/host/lib/X11Screen.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace vantik::host {
// The editor's design size: the plate every editor position is given in, scaled to the window's width.
constexpr int kPlateWidth = 1280;
constexpr int kPlateHeight = 720;

class EditorWindow {
public:
    // Opens the instance's editor at a screen position; isOpen() tells whether it worked.
    explicit EditorWindow(juce::AudioPluginInstance& instance, juce::Point<int> topLeft = {0, 0});
    ~EditorWindow();  // closes the editor
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    bool isOpen() const { return editor != nullptr && editor->getPeer() != nullptr; }
    juce::AudioProcessorEditor* hostEditor() const { return editor.get(); }

    // The window's size in screen pixels.
    int width() const { return editor != nullptr ? editor->getWidth() : 0; }
    int height() const { return editor != nullptr ? editor->getHeight() : 0; }

    // A size proposal from the host; the plug-in constrains it.
    void resize(int w, int h);
    // The host's content scale factor.
    void setScale(float scale);
    // Hides or shows the window as a host does, without closing the editor; sent to the display at once.
    void setShown(bool shown);
    // Closes the window now, in the middle of whatever else is going on.
    void close();

    // Lets the window paint: runs the message loop until the picture has stayed the same for a few tenths of a
    // second (at most maxMilliseconds).
    void settle(int minMilliseconds = 200, int maxMilliseconds = 10000);
    // Runs the message loop until the picture differs from `before`, then settles; false when it never did
    // within maxMilliseconds.
    bool waitForChange(const juce::Image& before, int maxMilliseconds = 10000);
    // What the screen shows inside the window.
    juce::Image capture() const;
    // What the screen shows in a rectangle of screen pixels, also outside the window.
    juce::Image captureScreen(juce::Rectangle<int> area) const;
    // Where the popups over every window (a menu) lie on the screen, in screen pixels, bottom to top.
    std::vector<juce::Rectangle<int>> popups() const;

    // A plate position in screen pixels, through the window's scale.
    juce::Point<int> screenPoint(juce::Point<float> platePoint) const;
    // A left click at a plate position, as real pointer events, then the pointer leaves the window.
    bool click(juce::Point<float> platePoint);
    // A press at one plate position, a move in steps to another, and a release there.
    bool drag(juce::Point<float> from, juce::Point<float> to, int steps = 12);
    // Moves the pointer off every window, so no hover effect or tooltip shows.
    void movePointerAway();

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    x11::Screen screen;
};

// Whether a picture's pixels are all the same within a tolerance per channel.
bool imagesMatch(const juce::Image& a, const juce::Image& b, int tolerance = 0);

bool writePng(const juce::Image& image, const juce::File& file);
}  // namespace vantik::host
