// The names the editor shows for the bank's shapes. Constant tables only: they
// never touch the tables of the bank, so they work before it is built.
#include "engine/wavetables/Bank.h"

namespace vantik::wt {
namespace {

// One row per wavetable in bank slot order, the same order as kGenerators; only the first string,
// name, is read in this file.
constexpr WavetableInfo kWavetableInfo[kNumWavetables] = {
    {"Dune", "Original", "saw"},
    {"Crater", "Original", "formant_blob"},
    {"Solis", "Original", "comb"},
    {"Mare Choir", "Soft and Vocal", "formant_blob"},
    {"Habitat Vowel", "Soft and Vocal", "quatrefoil"},
    {"Dust Hymn", "Soft and Vocal", "sine_decay"},
    {"Airlock Ah", "Soft and Vocal", "peak_soft"},
    {"Lull Mesa", "Soft and Vocal", "sine"},
    {"Sol Grid", "Bright and Digital", "comb"},
    {"Vantik PWM", "Bright and Digital", "square"},
    {"Sync Scarp", "Bright and Digital", "saw"},
    {"Beacon Steps", "Bright and Digital", "pulse_sinc"},
    {"Glass Comb", "Bright and Digital", "phase_0"},
    {"Neon Ridge", "Bright and Digital", "triangle"},
    {"Crater Bell", "Metallic", "bell"},
    {"Iron Chime", "Metallic", "phase_90"},
    {"Shard Ring", "Metallic", "peak_sharp"},
    {"Hull Gong", "Metallic", "phase_135"},
    {"Torvan FM", "Metallic", "phase_45"},
    {"Basalt", "Dark and Sub", "sine"},
    {"Umbra Pulse", "Dark and Sub", "square"},
    {"Core Heat", "Dark and Sub", "peak_soft"},
    {"Regolith", "Textures", "noise_x"},
    {"Fine Dust", "Textures", "chaos"},
    {"Pebble Cycle", "Textures", "crosshair"},
    {"Ash Fall", "Textures", "trapezoid"},
};

// Indexed by analog shape, following the analog generators' numbering, e.g. 4 is Supersaw and 5
// Half Sine as Generators.h describes.
constexpr const char* kAnalogShapeNames[kNumAnalogShapes] = {"Saw",      "Square",    "Triangle",  "Sine",
                                                             "Supersaw", "Half Sine", "Square Saw"};

}  // namespace

// unsigned(i) turns a negative index into a huge one, so -1 and anything at or above
// kNumWavetables both return row 0.
const WavetableInfo& Bank::wavetableInfo(int i) noexcept
{
    return kWavetableInfo[unsigned(i) < unsigned(kNumWavetables) ? i : 0];
}

// Inherits that fallback: a bad index reads as "Dune".
const char* Bank::wavetableName(int i) noexcept { return wavetableInfo(i).name; }

// Same clamp against kNumAnalogShapes; an invalid index yields "Saw".
const char* Bank::analogShapeName(int i) noexcept
{
    return kAnalogShapeNames[unsigned(i) < unsigned(kNumAnalogShapes) ? i : 0];
}

}  // namespace vantik::wt
