#pragma once

// The whole sound as one plain record. Every field is a 32-bit int or float (flags are ints, 0 = off) apart from
// the two 48-byte text fields, so a Patch is copied whole by value and may be handed between threads as a byte copy.
// Values are not limited when stored; the parameter table clamps host values, and each reader of a field decides
// how it treats a value outside its set.

#include <cstddef>
#include <type_traits>

namespace vantik {

inline constexpr int kOscCount = 32;
inline constexpr int kEnvCount = 4;
inline constexpr int kModSlotCount = 4;
inline constexpr int kModSlotSteps = 8;
inline constexpr int kModSlotCurvePoints = 16;
inline constexpr int kMacroCount = 8;
inline constexpr int kFxSlotCount = 3;
inline constexpr int kGraphicEqBands = 12;
inline constexpr int kSeqSteps = 16;
inline constexpr int kRoutesPerDest = 3;
inline constexpr int kPanelCount = 6;
inline constexpr int kPatchTextBytes = 48;  // NUL-terminated, so at most 47 characters

// ---- Value sets, stored in the record as plain ints -------------------------------------------------------------

struct OscType {
    enum Value : int { Wavetable = 0, Analog = 1, Noise = 2, Fm = 3, Count = 4 };
};

struct AnalogShape {
    enum Value : int {
        Saw = 0,
        Square = 1,
        Triangle = 2,
        Sine = 3,
        Supersaw = 4,
        HalfSine = 5,
        SquareSaw = 6,
        Count = 7
    };
};

struct NoiseColour {
    enum Value : int { White = 0, Pink = 1, Brown = 2, Count = 3 };
};

// Response is (value mod 3); values 3 and above select the ladder.
struct FilterType {
    enum Value : int {
        SvfLowPass = 0,
        SvfBandPass = 1,
        SvfHighPass = 2,
        LadderLowPass = 3,
        LadderBandPass = 4,
        LadderHighPass = 5,
        Count = 6
    };
};

struct FilterRouting {
    enum Value : int { Serial = 0, Parallel = 1, Count = 2 };
};

struct FxType {
    enum Value : int { Off = 0, Chorus = 1, Delay = 2, Reverb = 3, Count = 4 };
};

struct ModSlotMode {
    enum Value : int { Lfo = 0, Steps = 1, Table = 2, Count = 3 };
};

struct LfoShape {
    enum Value : int { Sine = 0, Triangle = 1, Saw = 2, Square = 3, SampleHold = 4, Count = 5 };
};

struct ArpMode {
    enum Value : int { Off = 0, Up = 1, Down = 2, UpDown = 3, Random = 4, Sequence = 5, Count = 6 };
};

// Oversampling factor 1, 2 or 4.
struct Quality {
    enum Value : int { Oversample1x = 0, Oversample2x = 1, Oversample4x = 2, Count = 3 };
};

struct PanelKind {
    enum Value : int { PanelU = 0, PanelE = 1, PanelL = 2, PanelM = 3, PanelX = 4, PanelF = 5, Count = 6 };
};

// The value of a route cell's `src`. A cell whose source lies outside 0..15 contributes nothing.
struct ModSource {
    enum Value : int {
        None = -1,
        Env1 = 0,
        Env2 = 1,
        Env3 = 2,
        Env4 = 3,
        Slot1 = 4,
        Slot2 = 5,
        Slot3 = 6,
        Slot4 = 7,
        Macro1 = 8,
        Macro2 = 9,
        Macro3 = 10,
        Macro4 = 11,  // the modulation wheel adds to Macro1
        Macro5 = 12,
        Macro6 = 13,
        Macro7 = 14,
        Macro8 = 15,
        Count = 16
    };
};

// The first index of `Patch::route`. The per-oscillator destinations are a base plus the oscillator index 0..31.
struct ModDest {
    enum Value : int {
        OscPitch = 0,
        OscPosition = 32,
        OscLevel = 64,
        OscPan = 96,
        FilterCutoff = 128,
        FilterRes = 129,
        FilterDrive = 130,
        Filter2Cutoff = 131,
        Filter2Res = 132,
        Fx1Mix = 133,
        Fx2Mix = 134,
        Fx3Mix = 135,
        UnisonDetune = 136,
        OscFmIndex = 137,
        Count = 169
    };
};

// ---- Records ----------------------------------------------------------------------------------------------------

// One oscillator; every field is the host parameter "osc<n>.<field>".
struct OscSettings {
    int enabled = 0;
    int mute = 0;
    int solo = 0;
    int type = OscType::Analog;
    int shape = 0;       // wavetable number, AnalogShape or NoiseColour by type; unused by Fm
    float pitch = 0.0f;  // semitones
    float fine = 0.0f;   // cents
    int octave = 0;
    float position = 0.35f;
    float level = 0.75f;
    float pan = 0.0f;    // -1 left .. 1 right
    float phase = 0.0f;  // start phase as a fraction of a cycle
    int randomPhase = 0;
    float sync = 0.0f;
    float pd = 0.0f;     // phase distortion
    float ratio = 1.0f;  // FM modulator frequency ratio
    float index = 0.0f;  // FM modulation index
    int grit = 0;
};

struct UnisonSettings {
    float voices = 1.0f;  // read by the engine as the nearest whole number, at least 1
    float detune = 8.0f;  // cents
    float spread = 0.4f;
    float blend = 1.0f;
};

// Times in seconds; `s` is a level.
struct EnvSettings {
    float a = 0.01f;
    float d = 0.25f;
    float s = 0.8f;
    float r = 0.4f;
};

struct ModSlot {
    int mode = ModSlotMode::Lfo;
    int shape = LfoShape::Sine;
    float rate = 0.4f;  // cycles per second
    float smooth = 0.04f;
    float step[kModSlotSteps] = {};        // not host parameters: they travel in PatchExtras
    float perf[kModSlotCurvePoints] = {};  // likewise
};

struct FilterSettings {
    int type = FilterType::SvfLowPass;
    float cutoff = 14000.0f;  // Hz
    float res = 0.08f;
    float drive = 0.0f;
    float key = 0.2f;
    float env = 0.0f;  // envelope amount in semitones of cutoff
    int filter2On = 0;
    int filter2Type = FilterType::SvfHighPass;
    float filter2Cutoff = 160.0f;  // Hz
    float filter2Res = 0.05f;
    int route = FilterRouting::Serial;
};

struct FxSlot {
    int type = FxType::Off;
    float mix = 0.0f;
    float a = 0.35f;
    float b = 0.3f;
    float c = 0.25f;
};

struct EqSettings {
    float low = 0.0f;               // dB
    float mid = 0.0f;               // dB
    float high = 0.0f;              // dB
    float lowF = 140.0f;            // Hz
    float midF = 1100.0f;           // Hz
    float highF = 6800.0f;          // Hz
    float g[kGraphicEqBands] = {};  // graphic band gains in dB
};

struct GlobalSettings {
    float velSens = 1.0f;
    float master = -6.0f;  // dB
    float tune = 0.0f;     // cents
    int polyphony = 8;
    float glide = 0.0f;  // seconds
    int bend = 2;        // semitones
    int quality = Quality::Oversample2x;
    int hires = 0;
    int motion = 1;      // stored only; the sound does not depend on it
    float bpm = 110.0f;  // stored only; the sound does not depend on it
};

struct ArpSettings {
    int mode = ArpMode::Off;
    float rate = 8.0f;
    int oct = 1;
    float gate = 0.55f;  // fraction of a step that a note sounds
    int steps = 16;      // sequencer length
};

// One cell of the modulation matrix; `src` is a ModSource, -1 for an empty cell.
struct ModRoute {
    int src = ModSource::None;
    float depth = 0.0f;
};

// A stored panel record carried unchanged with the patch; nothing in the sound reads it.
struct PanelState {
    int v = 0;
    int c = 0;
    float x = 24.0f;
    float y = 420.0f;
    int z = 0;
};

struct Patch {
    OscSettings osc[kOscCount];
    UnisonSettings unison;
    EnvSettings env[kEnvCount];  // env[0] drives the amplifier
    ModSlot mod[kModSlotCount];
    float macro[kMacroCount] = {};
    FilterSettings filter;
    FxSlot fx[kFxSlotCount];
    EqSettings eq;
    GlobalSettings global;
    ArpSettings arp;
    int seqSemi[kSeqSteps] = {};
    int seqOn[kSeqSteps] = {};
    float seqVel[kSeqSteps] = {};
    ModRoute route[ModDest::Count][kRoutesPerDest];  // route[d][k]: cell k of destination d
    PanelState panel[kPanelCount];                   // indexed by PanelKind
    int panelOrder[kPanelCount] = {0, 1, 2, 3, 4, 5};
    char name[kPatchTextBytes] = {};
    char group[kPatchTextBytes] = {};
};

// The part of a Patch that is no host parameter. It moves whole between the editor, the processor and the audio
// thread. A default-constructed PatchExtras equals the extras of a default-constructed Patch.
struct PatchExtras {
    float step[kModSlotCount][kModSlotSteps] = {};
    float perf[kModSlotCount][kModSlotCurvePoints] = {};
    int seqSemi[kSeqSteps] = {};
    int seqOn[kSeqSteps] = {};
    float seqVel[kSeqSteps] = {};
    ModRoute route[ModDest::Count][kRoutesPerDest];
    PanelState panel[kPanelCount];
    int panelOrder[kPanelCount] = {0, 1, 2, 3, 4, 5};
    char name[kPatchTextBytes] = {};
    char group[kPatchTextBytes] = {};
};

// Byte copies between threads are only sound for plain records without hidden parts.
static_assert(std::is_trivially_copyable_v<Patch> && std::is_standard_layout_v<Patch>);
static_assert(std::is_trivially_copyable_v<PatchExtras> && std::is_standard_layout_v<PatchExtras>);
static_assert(sizeof(OscSettings) == 18 * 4);
static_assert(sizeof(ModRoute) == 8 && sizeof(PanelState) == 20);

// The Init patch: program 0, the host defaults and the base of every factory preset. Constant stores only, so the
// audio thread may call it; every call gives a byte-identical record.
Patch makeInitPatch() noexcept;

// Copies the ten extras members out of a patch.
PatchExtras extractPatchExtras(const Patch& patch) noexcept;

// Copies the ten extras members into `patch`, leaving every host-parameter field as it was.
void mergePatchExtras(Patch& patch, const PatchExtras& extras) noexcept;

}  // namespace vantik
