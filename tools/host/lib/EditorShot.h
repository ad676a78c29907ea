#pragma once

// vantik-host --editor-shot: the plug-in's editor opened in a real window, sized, on a page, photographed.

#include <juce_audio_processors/juce_audio_processors.h>

#include <ostream>

namespace vantik::host {
struct EditorShotOptions {
    juce::File output;
    int width = 0;  // 0: the size the editor opens at
    int height = 0;
    int page = 0;  // 0: the main surface
};

// Parses "WxH" (both above 0).
bool parseWindowSize(const juce::String& text, int& width, int& height);

// Opens the editor, lets it paint, resizes it, opens the page and writes what the screen shows as a PNG.
// Returns false with the reason in error.
bool takeEditorShot(juce::AudioPluginInstance& instance, const EditorShotOptions& options, std::ostream& out,
                    juce::String& error);

// Without a display, runs this program again under xvfb-run with a screen large enough for the largest window;
// returns only when that is not possible (then the caller goes on and fails to open a window).
void relaunchUnderVirtualDisplay(int argc, char** argv);
}  // namespace vantik::host
