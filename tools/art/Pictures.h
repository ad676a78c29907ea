#pragma once

// The editor's fourteen pictures, one drawing function each, and the table that names their files.

#include "tools/art/Canvas.h"

#include <vector>

namespace vantik::art {

Canvas drawBackground();    // 1280 x 720, opaque
Canvas drawCorner();        // 860 x 860, light for the top-right corner
Canvas drawGlow();          // 1280 x 720, light on black
Canvas drawLogo();          // 64 x 64
Canvas drawNameFrame();     // 400 x 72, nine-patch 18
Canvas drawGear();          // 48 x 48
Canvas drawChevronLeft();   // 16 x 28
Canvas drawChevronRight();  // 16 x 28
Canvas drawPanelFrame();    // 1141 x 682, nine-patch 24 / 48 / 24 / 24
Canvas drawPillOff();       // 160 x 77, nine-patch 16
Canvas drawPillOn();        // 160 x 78, nine-patch 16
Canvas drawWaveFrame();     // 868 x 397, nine-patch 16
Canvas drawKnobFace();      // 160 x 160
Canvas drawKnobGlow();      // 256 x 256, light on black

struct Picture {
    const char* file;
    int width, height;
    int channels;  // 3: RGB, 4: RGBA
    Canvas (*draw)();
};

// In the order the editor loads them.
const std::vector<Picture>& allPictures();

}  // namespace vantik::art
