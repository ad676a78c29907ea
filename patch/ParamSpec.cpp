/*
 * Builds the host's parameter table and reads and writes patch fields through it. Each row names
 * one int or float field of Patch by its byte offset from the start of the record, with an id, a
 * display name, a group, a range and a skew; ids and names are copied into the table's text store
 * and rows point at those copies. buildParamTable appends rows family by family in a fixed order,
 * then takes each row's default from the Init patch. getParamSpecs builds the table on first use,
 * and findParamSpec, readParamValue and writeParamValue then work through it, reading or writing
 * with memcpy at the row's offset.
 */
#include "patch/ParamSpec.h"

#include <cmath>
#include <cstring>
#include <string>

namespace vantik {

namespace {

// Keeps a copy of the text in the table and returns its character pointer for use as a row's id or
// name.
const char* storeText(ParamTable& table, std::string_view text) { return table.texts.emplace_back(text).c_str(); }

// Byte position of a field of `base`; the overloads keep int rows on int fields and float rows on float fields.
std::int64_t intField(const Patch& base, const int& field)
{
    // field must be a member of base itself; the distance between the two addresses is then the
    // same in every Patch, so it serves as the row's offset.
    return reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&base);
}
std::int64_t floatField(const Patch& base, const float& field)
{
    return reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&base);
}

// One row of a repeated family: exactly one of the two member pointers is set.
template <class Record>
struct FamilyRow {
    // key is appended to the family's id base and label to its name base: "osc1." plus "level"
    // makes "osc1.level", and "Osc 1 " plus "Level" makes "Osc 1 Level".
    const char* key;
    const char* label;
    float min;
    float max;
    // Used only for float rows; addIntParamSpec gives int rows a skew of 1.
    float skew;
    int Record::*intMember;
    float Record::*floatMember;
};

// record must be a subobject of base, or the offset taken from it points outside the Patch;
// whichever member pointer the row sets decides between the int and float adder.
template <class Record>
void addFamilyRow(ParamTable& table, const Patch& base, const Record& record, const FamilyRow<Record>& row,
                  const std::string& idBase, const std::string& nameBase, const char* groupId, const char* groupName)
{
    const std::string id = idBase + row.key;
    const std::string name = nameBase + row.label;
    if (row.intMember != nullptr)
        addIntParamSpec(table, id, name, groupId, groupName, row.min, row.max, intField(base, record.*row.intMember));
    else
        addFloatParamSpec(table, id, name, groupId, groupName, row.min, row.max, row.skew,
                          floatField(base, record.*row.floatMember));
}

using O = OscSettings;
// Eighteen rows per oscillator, added in this order for each one; min and max are the host range,
// with type limited to 0..3 and shape to 0..31.
const FamilyRow<OscSettings> kOscRows[] = {
    {"enabled", "On", 0, 1, 1, &O::enabled, nullptr},
    {"mute", "Mute", 0, 1, 1, &O::mute, nullptr},
    {"solo", "Solo", 0, 1, 1, &O::solo, nullptr},
    {"type", "Type", 0, 3, 1, &O::type, nullptr},
    {"shape", "Shape", 0, 31, 1, &O::shape, nullptr},
    {"pitch", "Pitch", -48, 48, 1, nullptr, &O::pitch},
    {"fine", "Fine", -100, 100, 1, nullptr, &O::fine},
    {"octave", "Octave", -3, 3, 1, &O::octave, nullptr},
    {"position", "Position", 0, 1, 1, nullptr, &O::position},
    {"level", "Level", 0, 1, 0.7f, nullptr, &O::level},
    {"pan", "Pan", -1, 1, 1, nullptr, &O::pan},
    {"phase", "Phase", 0, 1, 1, nullptr, &O::phase},
    {"randomPhase", "Random Phase", 0, 1, 1, &O::randomPhase, nullptr},
    {"sync", "Sync", 0, 1, 1, nullptr, &O::sync},
    {"pd", "Phase Distort", 0, 1, 1, nullptr, &O::pd},
    {"ratio", "FM Ratio", 0.25f, 16, 0.5f, nullptr, &O::ratio},
    {"index", "FM Index", 0, 8, 0.6f, nullptr, &O::index},
    {"grit", "FM Grit", 0, 1, 1, &O::grit, nullptr},
};

using E = EnvSettings;
const FamilyRow<EnvSettings> kEnvRows[] = {
    {"a", "Attack", 0.001f, 8, 0.35f, nullptr, &E::a},
    {"d", "Decay", 0.001f, 8, 0.35f, nullptr, &E::d},
    {"s", "Sustain", 0, 1, 1, nullptr, &E::s},
    {"r", "Release", 0.001f, 12, 0.35f, nullptr, &E::r},
};
// Indexed by envelope number, one group per envelope; the slot and FX tables below follow the same
// pattern.
const char* const kEnvGroupIds[kEnvCount] = {"env1", "env2", "env3", "env4"};
const char* const kEnvGroupNames[kEnvCount] = {"Amp Env", "Env 2", "Env 3", "Env 4"};

using M = ModSlot;
const FamilyRow<ModSlot> kSlotRows[] = {
    {"mode", "Mode", 0, 2, 1, &M::mode, nullptr},
    {"shape", "Shape", 0, 4, 1, &M::shape, nullptr},
    {"rate", "Rate", 0.02f, 20, 0.4f, nullptr, &M::rate},
    {"smooth", "Smooth", 0, 1, 1, nullptr, &M::smooth},
};
const char* const kSlotGroupIds[kModSlotCount] = {"slot1", "slot2", "slot3", "slot4"};
const char* const kSlotGroupNames[kModSlotCount] = {"Mod 1", "Mod 2", "Mod 3", "Mod 4"};

using F = FxSlot;
const FamilyRow<FxSlot> kFxRows[] = {
    {"type", "Type", 0, 3, 1, &F::type, nullptr}, {"mix", "Mix", 0, 1, 1, nullptr, &F::mix},
    {"a", "A", 0, 1, 1, nullptr, &F::a},          {"b", "B", 0, 1, 1, nullptr, &F::b},
    {"c", "C", 0, 1, 1, nullptr, &F::c},
};
const char* const kFxGroupIds[kFxSlotCount] = {"fx1", "fx2", "fx3"};

// Short labels for the centres in graphicEqFrequencies, in the same order, used to name eq.g1 to
// eq.g12.
const char* const kGraphicBandLabels[kGraphicEqBands] = {"31", "63", "125", "250", "500", "1k",
                                                         "2k", "4k", "6k",  "8k",  "12k", "16k"};

ParamTable buildParamTable()
{
    ParamTable t;
    t.rows.reserve(kParamCount);
    // Only the addresses of this default Patch are used, to take offsets; its values never become
    // defaults.
    const Patch base{};

    for (int i = 0; i < kOscCount; ++i) {
        // Numbers are 1-based: oscillator 0 gets group "osc1" and name "Osc 1".
        const std::string n = std::to_string(i + 1);
        // Group id and name are stored once per oscillator and shared by all eighteen of its rows.
        const char* groupId = storeText(t, "osc" + n);
        const char* groupName = storeText(t, "Osc " + n);
        for (const auto& row : kOscRows)
            addFamilyRow(t, base, base.osc[i], row, std::string(groupId) + ".", std::string(groupName) + " ", groupId,
                         groupName);
    }

    const char* const unison = "unison";
    const char* const unisonName = "Unison";
    const UnisonSettings& us = base.unison;
    // Voices is a float row ranging 1 to 8, so a written value is clamped but not rounded.
    addFloatParamSpec(t, "unison.voices", "Unison Voices", unison, unisonName, 1, 8, 1, floatField(base, us.voices));
    addFloatParamSpec(t, "unison.detune", "Unison Detune", unison, unisonName, 0, 60, 0.7f,
                      floatField(base, us.detune));
    addFloatParamSpec(t, "unison.spread", "Unison Spread", unison, unisonName, 0, 1, 1, floatField(base, us.spread));
    addFloatParamSpec(t, "unison.blend", "Unison Blend", unison, unisonName, 0, 1, 1, floatField(base, us.blend));

    for (int i = 0; i < kEnvCount; ++i)
        for (const auto& row : kEnvRows)
            addFamilyRow(t, base, base.env[i], row, std::string(kEnvGroupIds[i]) + ".",
                         std::string(kEnvGroupNames[i]) + " ", kEnvGroupIds[i], kEnvGroupNames[i]);

    for (int i = 0; i < kModSlotCount; ++i)
        for (const auto& row : kSlotRows)
            addFamilyRow(t, base, base.mod[i], row, std::string(kSlotGroupIds[i]) + ".",
                         std::string(kSlotGroupNames[i]) + " ", kSlotGroupIds[i], kSlotGroupNames[i]);

    for (int i = 0; i < kMacroCount; ++i) {
        const std::string n = std::to_string(i + 1);
        // Macro ids run macro1 upward, each ranging 0..1, all in the "macros" group.
        addFloatParamSpec(t, "macro" + n, "Macro " + n, "macros", "Macros", 0, 1, 1, floatField(base, base.macro[i]));
    }

    const char* const filter = "filter";
    const char* const filterName = "Filter";
    const FilterSettings& fs = base.filter;
    // Filter type, second-filter switch, second type and routing are int rows, so values written
    // to them round to whole numbers.
    addIntParamSpec(t, "filter.type", "Filter Type", filter, filterName, 0, 5, intField(base, fs.type));
    addFloatParamSpec(t, "filter.cutoff", "Cutoff", filter, filterName, 20, 20000, 0.3f, floatField(base, fs.cutoff));
    addFloatParamSpec(t, "filter.res", "Resonance", filter, filterName, 0, 1, 1, floatField(base, fs.res));
    addFloatParamSpec(t, "filter.drive", "Drive", filter, filterName, 0, 1, 1, floatField(base, fs.drive));
    addFloatParamSpec(t, "filter.key", "Key Track", filter, filterName, 0, 1, 1, floatField(base, fs.key));
    addFloatParamSpec(t, "filter.env", "Env Amount", filter, filterName, -64, 64, 1, floatField(base, fs.env));
    addIntParamSpec(t, "filter2.on", "Filter 2", filter, filterName, 0, 1, intField(base, fs.filter2On));
    addIntParamSpec(t, "filter2.type", "Filter 2 Type", filter, filterName, 0, 5, intField(base, fs.filter2Type));
    addFloatParamSpec(t, "filter2.cutoff", "Cutoff 2", filter, filterName, 20, 20000, 0.3f,
                      floatField(base, fs.filter2Cutoff));
    addFloatParamSpec(t, "filter2.res", "Resonance 2", filter, filterName, 0, 1, 1, floatField(base, fs.filter2Res));
    addIntParamSpec(t, "filter.route", "Routing", filter, filterName, 0, 1, intField(base, fs.route));

    // Every FX row gets the group name "FX"; its name base is the group id, giving names such as
    // "fx2 Mix".
    for (int i = 0; i < kFxSlotCount; ++i)
        for (const auto& row : kFxRows)
            addFamilyRow(t, base, base.fx[i], row, std::string(kFxGroupIds[i]) + ".", std::string(kFxGroupIds[i]) + " ",
                         kFxGroupIds[i], "FX");

    const char* const eq = "eq";
    const char* const eqName = "EQ";
    const EqSettings& es = base.eq;
    addFloatParamSpec(t, "eq.low", "EQ Low", eq, eqName, -18, 18, 1, floatField(base, es.low));
    addFloatParamSpec(t, "eq.mid", "EQ Mid", eq, eqName, -18, 18, 1, floatField(base, es.mid));
    addFloatParamSpec(t, "eq.high", "EQ High", eq, eqName, -18, 18, 1, floatField(base, es.high));
    addFloatParamSpec(t, "eq.lowF", "EQ Low Freq", eq, eqName, 40, 400, 0.5f, floatField(base, es.lowF));
    addFloatParamSpec(t, "eq.midF", "EQ Mid Freq", eq, eqName, 200, 8000, 0.4f, floatField(base, es.midF));
    addFloatParamSpec(t, "eq.highF", "EQ High Freq", eq, eqName, 1000, 16000, 0.5f, floatField(base, es.highF));
    // Ids run eq.g1 to eq.g12 and names from "EQ 31" to "EQ 16k".
    for (int i = 0; i < kGraphicEqBands; ++i)
        addFloatParamSpec(t, "eq.g" + std::to_string(i + 1), std::string("EQ ") + kGraphicBandLabels[i], eq, eqName,
                          -12, 12, 1, floatField(base, es.g[i]));

    const char* const global = "global";
    const char* const globalName = "Global";
    const GlobalSettings& gs = base.global;
    addFloatParamSpec(t, "vel.sens", "Velocity", global, globalName, 0, 1, 1, floatField(base, gs.velSens));
    addFloatParamSpec(t, "master", "Master", global, globalName, -80, 6, 1.4f, floatField(base, gs.master));
    addFloatParamSpec(t, "tune", "Tune", global, globalName, -100, 100, 1, floatField(base, gs.tune));
    addIntParamSpec(t, "polyphony", "Polyphony", global, globalName, 1, 32, intField(base, gs.polyphony));
    addFloatParamSpec(t, "glide", "Glide", global, globalName, 0, 2, 0.4f, floatField(base, gs.glide));
    addIntParamSpec(t, "bend", "Bend Range", global, globalName, 0, 24, intField(base, gs.bend));
    addIntParamSpec(t, "quality", "Quality", global, globalName, 0, 2, intField(base, gs.quality));
    addIntParamSpec(t, "hires", "Hi-Res", global, globalName, 0, 1, intField(base, gs.hires));
    addIntParamSpec(t, "motion", "Motion", global, globalName, 0, 2, intField(base, gs.motion));
    addFloatParamSpec(t, "bpm", "BPM", global, globalName, 40, 240, 1, floatField(base, gs.bpm));

    const char* const arp = "arp";
    const char* const arpName = "Arp";
    const ArpSettings& as = base.arp;
    addIntParamSpec(t, "arp.mode", "Arp Mode", arp, arpName, 0, 5, intField(base, as.mode));
    addFloatParamSpec(t, "arp.rate", "Arp Rate", arp, arpName, 0.5f, 24, 0.5f, floatField(base, as.rate));
    addIntParamSpec(t, "arp.oct", "Arp Octaves", arp, arpName, 1, 4, intField(base, as.oct));
    addFloatParamSpec(t, "arp.gate", "Arp Gate", arp, arpName, 0.05f, 0.95f, 1, floatField(base, as.gate));
    addIntParamSpec(t, "arp.steps", "Sequence Steps", arp, arpName, 1, 16, intField(base, as.steps));

    // Host defaults come from the Init patch.
    const Patch init = makeInitPatch();
    // Defaults are filled after every row exists and before the table is returned; writeParamValue
    // falls back to them for non-finite input, and filter.cutoff, for one, defaults to Init's
    // 12000.
    for (ParamSpec& row : t.rows)
        row.defaultValue = readParamValue(init, row);
    return t;
}

// A row's field must lie whole inside the record and on a 32-bit boundary; rows made by hand may not.
bool fieldInsidePatch(const ParamSpec& row) noexcept
{
    // Every field is four bytes: with a 400-byte Patch, offset 396 passes, 400 fails as it would
    // end past the record, and 398 fails as unaligned.
    constexpr std::int64_t kFieldBytes = 4;
    return row.offset >= 0 && row.offset <= static_cast<std::int64_t>(sizeof(Patch)) - kFieldBytes
           && row.offset % kFieldBytes == 0;
}

}  // namespace

const std::vector<ParamSpec>& getParamSpecs()
{
    // Built and filled inside one once-only initialisation, so concurrent first calls see the finished table.
    static const ParamTable table = buildParamTable();
    // The table is const and built once, so a row's index stays fixed for the life of the process.
    return table.rows;
}

// Linear search by exact id text; gives the first matching row's index, or -1 when no row has that
// id.
int findParamSpec(std::string_view id)
{
    const auto& rows = getParamSpecs();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (id == rows[i].id)
            return static_cast<int>(i);
    return -1;
}

void addIntParamSpec(ParamTable& table, std::string_view id, std::string_view name, const char* groupId,
                     const char* groupName, float min, float max, std::int64_t offset)
{
    ParamSpec row;
    row.id = storeText(table, id);
    row.name = storeText(table, name);
    row.groupId = groupId;
    row.groupName = groupName;
    row.min = min;
    row.max = max;
    // Int rows always get skew 1 and isInt 1, which makes readParamValue and writeParamValue treat
    // the field as an int.
    row.skew = 1.0f;
    row.offset = offset;
    row.isInt = 1;
    table.rows.push_back(row);
}

void addFloatParamSpec(ParamTable& table, std::string_view id, std::string_view name, const char* groupId,
                       const char* groupName, float min, float max, float skew, std::int64_t offset)
{
    ParamSpec row;
    row.id = storeText(table, id);
    row.name = storeText(table, name);
    row.groupId = groupId;
    row.groupName = groupName;
    row.min = min;
    row.max = max;
    row.skew = skew;
    row.offset = offset;
    row.isInt = 0;
    table.rows.push_back(row);
}

float readParamValue(const Patch& patch, const ParamSpec& row) noexcept
{
    // A row failing fieldInsidePatch reads as 0; memcpy copies the four bytes without reading a
    // float through an int pointer or the reverse.
    if (!fieldInsidePatch(row))
        return 0.0f;
    const char* field = reinterpret_cast<const char*>(&patch) + row.offset;
    if (row.isInt) {
        int v;
        std::memcpy(&v, field, sizeof v);
        return static_cast<float>(v);
    }
    float v;
    std::memcpy(&v, field, sizeof v);
    return v;
}

void writeParamValue(Patch& patch, const ParamSpec& row, float value) noexcept
{
    if (!fieldInsidePatch(row))
        return;
    // Non-finite input becomes the row's default, then the value is held inside min..max: with
    // range 0..1, 1.7 stores 1 and NaN stores the default.
    const float v = std::isfinite(value) ? value : row.defaultValue;
    float c = v > row.max ? row.max : (v < row.min ? row.min : v);
    if (!std::isfinite(c))
        c = 0.0f;  // only a hand-made row with a non-finite default or bound gets here

    char* field = reinterpret_cast<char*>(&patch) + row.offset;
    if (row.isInt) {
        // Largest floats below +-2^31, so the conversion is defined whatever the row's bounds.
        constexpr float kIntLimit = 2147483520.0f;
        // Int rows round before storing: 7.5 becomes 8 and -2.5 becomes -3.
        const float r = std::round(c);  // halves away from zero
        const int i = static_cast<int>(r > kIntLimit ? kIntLimit : (r < -kIntLimit ? -kIntLimit : r));
        std::memcpy(field, &i, sizeof i);
        return;
    }
    // Float rows store the clamped value unrounded.
    std::memcpy(field, &c, sizeof c);
}

}  // namespace vantik
