/*
 * Constant tables that give each editor knob its host parameter id, its caption and the modulation
 * destination it accepts. The tables are grouped by where the knobs sit: the oscillator row, the
 * main row, and one table for each sub-panel. Labels for the GEAR menu, titles for the sub-panels
 * and names for the randomize scopes follow. Every table is a constexpr array of KnobRow or of C
 * strings, so none holds state.
 */
#pragma once

// Which host parameter each knob of the editor controls, the caption it shows and the modulation destination
// it accepts (-1 for none).

#include "patch/Patch.h"

namespace vantik::ui {

// One knob's entry: the host parameter id, the caption drawn with the knob, and modDest, which is
// either a ModDest value or kNoDest.
struct KnobRow {
    const char* id;
    const char* label;
    int modDest;
};

// It is negative so that checks such as modDest >= 0 read it as having no destination.
constexpr int kNoDest = -1;

inline constexpr KnobRow kOscKnobRows[] = {
    {"level", "LEVEL", kNoDest},       {"pitch", "PITCH", kNoDest}, {"fine", "FINE", kNoDest},
    {"position", "POSITION", kNoDest}, {"pan", "PAN", kNoDest},
};

// Eleven knobs. Only cutoff and resonance accept modulation; the macros M1 to M4, the envelope and
// MASTER accept none.
inline constexpr KnobRow kMainRowKnobs[] = {
    {"filter.cutoff", "CUTOFF", ModDest::FilterCutoff},
    {"filter.res", "RES", ModDest::FilterRes},
    {"env1.a", "ATTACK", kNoDest},
    {"env1.d", "DECAY", kNoDest},
    {"env1.s", "SUSTAIN", kNoDest},
    {"env1.r", "RELEASE", kNoDest},
    {"macro1", "M1", kNoDest},
    {"macro2", "M2", kNoDest},
    {"macro3", "M3", kNoDest},
    {"macro4", "M4", kNoDest},
    {"master", "MASTER", kNoDest},
};

// Drive, together with the second filter's cutoff and resonance, are the only destinations on this
// panel. The two TYPE entries are told apart only by their ids.
inline constexpr KnobRow kFilter2Knobs[] = {
    {"filter.type", "TYPE", kNoDest},
    {"filter.drive", "DRIVE", ModDest::FilterDrive},
    {"filter.key", "TRACK", kNoDest},
    {"filter.env", "ENV", kNoDest},
    {"filter2.on", "ON", kNoDest},
    {"filter2.type", "TYPE 2", kNoDest},
    {"filter2.cutoff", "CUT 2", ModDest::Filter2Cutoff},
    {"filter2.res", "RES 2", ModDest::Filter2Res},
    {"filter.route", "ROUTE", kNoDest},
};

// Twelve knobs giving attack, decay, sustain and release for envelopes 2, 3 and 4 in that order.
// None of them is a destination.
inline constexpr KnobRow kEnvelopeKnobs[] = {
    {"env2.a", "ENV2 A", kNoDest}, {"env2.d", "ENV2 D", kNoDest}, {"env2.s", "ENV2 S", kNoDest},
    {"env2.r", "ENV2 R", kNoDest}, {"env3.a", "ENV3 A", kNoDest}, {"env3.d", "ENV3 D", kNoDest},
    {"env3.s", "ENV3 S", kNoDest}, {"env3.r", "ENV3 R", kNoDest}, {"env4.a", "ENV4 A", kNoDest},
    {"env4.d", "ENV4 D", kNoDest}, {"env4.s", "ENV4 S", kNoDest}, {"env4.r", "ENV4 R", kNoDest},
};

inline constexpr KnobRow kUnisonKnobs[] = {
    {"unison.voices", "VOICES", kNoDest},
    {"unison.detune", "DETUNE", ModDest::UnisonDetune},
    {"unison.spread", "SPREAD", kNoDest},
    {"unison.blend", "BLEND", kNoDest},
};

inline constexpr KnobRow kArpeggiatorKnobs[] = {
    {"arp.mode", "MODE", kNoDest}, {"arp.rate", "RATE", kNoDest},   {"arp.oct", "OCTAVES", kNoDest},
    {"arp.gate", "GATE", kNoDest}, {"arp.steps", "STEPS", kNoDest},
};

inline constexpr KnobRow kSettingsKnobs[] = {
    {"tune", "TUNE", kNoDest},         {"polyphony", "POLYPHONY", kNoDest},
    {"glide", "GLIDE", kNoDest},       {"bend", "BEND", kNoDest},
    {"quality", "QUALITY", kNoDest},   {"hires", "HI-RES", kNoDest},
    {"motion", "MOTION", kNoDest},     {"bpm", "BPM", kNoDest},
    {"vel.sens", "VELOCITY", kNoDest},
};

// The GEAR menu items, in the order of the sub-panels they open.
inline constexpr const char* kGearItems[] = {"Filter 2",    "Envelopes", "Modulation", "Unison",
                                             "Arpeggiator", "Settings",  "FX"};
// This list is in the same order as kGearItems, so entry k titles the sub-panel of page Filter2 +
// k.
inline constexpr const char* kSubPanelTitles[] = {"FILTER 2",    "ENVELOPES", "MODULATION", "UNISON",
                                                  "ARPEGGIATOR", "SETTINGS",  "FX"};
inline constexpr const char* kRandomizeScopes[] = {"Full patch", "Oscillators", "Modulation"};

}  // namespace vantik::ui
