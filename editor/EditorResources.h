#pragma once

// The editor's embedded pictures and typefaces: decoded once per process, shared by every editor window.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantik::ui {

struct EditorResources {
    juce::Image background;       // 1280 x 720 RGB
    juce::Image corner;           // 860 x 860 RGBA
    juce::Image glow;             // 1280 x 720, black turned to alpha at load
    juce::Image logo;             // 64 x 64 RGBA
    juce::Image nameFrame;        // 400 x 72 RGBA, nine-patch 18 px
    juce::Image gear;             // 48 x 48 RGBA
    juce::Image chevronLeft;      // 16 x 28 RGBA
    juce::Image chevronRight;     // 16 x 28 RGBA
    juce::Image panelFrame;       // 1141 x 682 RGBA, nine-patch 24 / 48 / 24 / 24
    juce::Image pillOff;          // 160 x 77 RGBA, nine-patch 16 px
    juce::Image pillOn;           // 160 x 78 RGBA, nine-patch 16 px
    juce::Image waveFrame;        // 868 x 397 RGBA, nine-patch 16 px
    juce::Image knobFace;         // 160 x 160 RGBA
    juce::Image knobGlow;         // 256 x 256, black turned to alpha at load
    juce::Typeface::Ptr regular;  // Jost 400; null when it failed to load
    juce::Typeface::Ptr medium;   // Jost 500; null when it failed to load
};

// Fills the process-wide store on first use (under a once-only guard) and returns it. Message thread in
// practice; concurrent first calls are safe.
const EditorResources& loadResources();

// A picture drawn on black turned into its own light: black transparent, the brightest channel the alpha.
juce::Image blackToAlpha(const juce::Image& source);

// A font on the typeface at the given height, or the framework's default font when the typeface is null.
juce::Font makeFont(const juce::Typeface::Ptr& typeface, float height);

}  // namespace vantik::ui
