#pragma once

// The editor's palette: warm near-black browns for surfaces, ambers and creams for light and text.

#include "tools/art/Canvas.h"

namespace vantik::art::palette {

constexpr Colour black = rgb(0x000000);
constexpr Colour ink = rgb(0x100C0A);     // the window's fill, the deepest surface
constexpr Colour panel = rgb(0x140E0B);   // page bodies
constexpr Colour raised = rgb(0x1A120E);  // resting buttons
constexpr Colour ember = rgb(0x2A1812);   // lit or selected buttons
constexpr Colour rim = rgb(0x4A3428);     // resting outlines
constexpr Colour edge = rgb(0x5A3424);    // page outlines
constexpr Colour flame = rgb(0xE8683A);   // the accent
constexpr Colour amber = rgb(0xF5AA64);   // value arcs, traces
constexpr Colour gold = rgb(0xFFB25A);    // lights
constexpr Colour cream = rgb(0xF0D7B0);   // text
constexpr Colour peach = rgb(0xEEA96F);   // the title

}  // namespace vantik::art::palette
