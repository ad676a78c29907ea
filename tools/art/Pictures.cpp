/*
 * Lists every picture the tool writes. Each entry pairs a file name with a drawing function and
 * with the size and channel count that main checks the drawing against and encodes with.
 */
#include "tools/art/Pictures.h"

namespace vantik::art {

const std::vector<Picture>& allPictures()
{
    // A function-local static, built on the first call and reused after that; main draws and
    // writes the pictures in this order, giving each the next seed.
    static const std::vector<Picture> pictures = {
        {"background.png", 1280, 720, 3, drawBackground},
        {"corner.png", 860, 860, 4, drawCorner},
        {"glow.png", 1280, 720, 3, drawGlow},
        {"logo.png", 64, 64, 4, drawLogo},
        {"name_frame.png", 400, 72, 4, drawNameFrame},
        {"gear.png", 48, 48, 4, drawGear},
        {"chevron_left.png", 16, 28, 4, drawChevronLeft},
        {"chevron_right.png", 16, 28, 4, drawChevronRight},
        {"panel_frame.png", 1141, 682, 4, drawPanelFrame},
        {"pill_off.png", 160, 77, 4, drawPillOff},
        {"pill_on.png", 160, 78, 4, drawPillOn},
        {"wave_frame.png", 868, 397, 4, drawWaveFrame},
        {"knob_face.png", 160, 160, 4, drawKnobFace},
        {"knob_glow.png", 256, 256, 3, drawKnobGlow},
    };
    return pictures;
}

}  // namespace vantik::art
