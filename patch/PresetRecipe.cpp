/*
 * Builds a factory Patch from a PresetRecipe. patchFromRecipe starts from the Init patch, clears
 * every oscillator and hands each ';'-separated layers token to applyLayerToken. The tag then
 * picks a row of kCategories for envelope 2, filter, effects, level target, master, polyphony and
 * EQ, and single option letters switch filter type, filter 2, glide, hires and a pitch envelope.
 * Later steps read what earlier ones wrote, so their order matters.
 */
#include "patch/PresetRecipe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vantik {
namespace {

// The category a tag selects; it picks the per-category constants below.
enum Category : int { Pad, Drone, Tex, Lead, Bass, Arp, Key, Pluck, Fx, Seq, kCategoryCount };

// findTag matches `tag` exactly and case-sensitively; drone and tex share one display name.
struct TagRow {
    const char* tag;
    const char* displayName;
    Category category;
};

constexpr TagRow kTags[] = {
    {"pad", "Pads", Pad},      {"drone", "Atmospheres", Drone}, {"tex", "Atmospheres", Tex},
    {"lead", "Leads", Lead},   {"bass", "Bass", Bass},          {"arp", "Arps", Arp},
    {"key", "Keys", Key},      {"pluck", "Plucks", Pluck},      {"fx", "FX", Fx},
    {"seq", "Sequences", Seq},
};

constexpr const char* kOtherDisplayName = "Other";

// A null or unlisted tag gives null, which categoryOf turns into Pad and categoryDisplayName into
// "Other".
const TagRow* findTag(const char* tag) noexcept
{
    if (tag == nullptr)
        return nullptr;
    for (const TagRow& row : kTags)
        if (std::strcmp(row.tag, tag) == 0)
            return &row;
    return nullptr;
}

// An unknown tag sounds like a pad.
Category categoryOf(const char* tag) noexcept
{
    const TagRow* row = findTag(tag);
    return row != nullptr ? row->category : Pad;
}

struct CategoryConstants {
    float env2DecayFactor;
    float env2Sustain;
    float drive;
    float keyTrack;         // used unless the options ask for "k"
    float filter2CutoffHz;  // used when the options switch filter 2 on
    float chorusA, delayA, reverbA;
    float levelTarget;  // sum of the oscillator levels after normalisation
    float masterDb;
    int polyphony;
    float eqLowDb, eqHighDb;
};

// Indexed by Category, so the rows follow the enum order. Most columns share one value: only drone
// raises env 2 sustain and lowers filter 2 to 70 Hz, and only lead and bass use drive 0.08.
constexpr CategoryConstants kCategories[kCategoryCount] = {
    //  F     env2 s drive key   f2 Hz  fx1 a fx2 a fx3 a  T     master poly  low  high
    {1.15f, 0.25f, 0.02f, 0.15f, 140.f, 0.25f, 0.28f, 0.55f, 0.82f, -9.f, 8, 0.0f, 0.0f},  // pad
    {1.15f, 0.70f, 0.02f, 0.15f, 70.f, 0.40f, 0.28f, 0.72f, 0.70f, -8.f, 8, 2.0f, 0.0f},   // drone
    {1.15f, 0.25f, 0.02f, 0.15f, 140.f, 0.40f, 0.28f, 0.55f, 0.55f, -8.f, 8, 0.0f, 0.0f},  // tex
    {1.15f, 0.25f, 0.08f, 0.55f, 140.f, 0.40f, 0.28f, 0.55f, 0.75f, -8.f, 8, 0.0f, 0.0f},  // lead
    {1.15f, 0.25f, 0.08f, 0.35f, 140.f, 0.40f, 0.28f, 0.55f, 0.80f, -7.f, 8, 1.5f, 0.0f},  // bass
    {0.80f, 0.25f, 0.02f, 0.15f, 140.f, 0.40f, 0.22f, 0.55f, 0.75f, -9.f, 8, 0.0f, 0.0f},  // arp
    {1.15f, 0.25f, 0.02f, 0.15f, 140.f, 0.40f, 0.28f, 0.55f, 0.75f, -8.f, 8, 0.0f, 1.2f},  // key
    {0.80f, 0.25f, 0.02f, 0.15f, 140.f, 0.40f, 0.28f, 0.55f, 0.62f, -9.f, 8, 0.0f, 1.2f},  // pluck
    {1.15f, 0.25f, 0.02f, 0.15f, 140.f, 0.40f, 0.28f, 0.55f, 0.55f, -9.f, 6, 0.0f, 0.0f},  // fx
    {1.15f, 0.25f, 0.02f, 0.15f, 140.f, 0.40f, 0.28f, 0.55f, 0.75f, -8.f, 8, 0.0f, 0.0f},  // seq
};

// Semitone offsets of the 16 steps; 91 or more marks a step that is off.
constexpr int kSequencePatternCount = 10;
constexpr int kStepOffThreshold = 91;
constexpr std::int8_t kSequencePatterns[kSequencePatternCount][kSeqSteps] = {
    {0, 0, 7, 0, 3, 0, 7, 10, 0, 0, 7, 12, 10, 7, 3, 0},     {0, 3, 7, 12, 7, 3, 0, -5, 0, 3, 7, 10, 7, 3, 0, 3},
    {0, 0, 0, 7, 5, 5, 3, 0, -2, 0, 5, 7, 3, 0, -5, 0},      {0, 10, 7, 3, 0, 3, 7, 12, 15, 12, 7, 3, 7, 10, 7, 0},
    {0, 12, 0, 7, 0, 15, 99, 7, 0, 12, 10, 7, 3, 7, 0, -12}, {0, 0, 5, 7, 0, 0, 3, 5, 0, 0, -2, 0, 5, 7, 5, 0},
    {0, 1, 0, 5, 7, 8, 7, 3, 0, 1, 0, -4, 0, 5, 7, 0},       {0, 7, 12, 19, 12, 7, 3, 0, -5, 0, 3, 7, 12, 7, 0, -5},
    {0, 0, 3, 0, 7, 0, 3, 0, 10, 7, 3, 0, 7, 3, 0, -5},      {0, 3, 7, 10, 7, 3, 0, 3, 7, 10, 12, 10, 7, 5, 3, 0},
};
constexpr float kSequenceStepVelocity = 0.85f;

// Where each panel letter places its panel; the preset index nudges it so that neighbours do not overlap exactly.
struct PanelBase {
    char letter;
    float x, y;
};
constexpr PanelBase kPanelBases[kPanelCount] = {
    {'U', 18.f, 392.f}, {'E', 270.f, 392.f}, {'L', 540.f, 400.f},
    {'M', 18.f, 548.f}, {'X', 300.f, 540.f}, {'F', 700.f, 470.f},
};
constexpr float kPanelNudgeX = 8.0f;
constexpr float kPanelNudgeY = 10.0f;

constexpr float kDoubledPitchSemitones = 0.1f;
constexpr float kKeyTrackWithK = 0.75f;
constexpr float kGlideShortSeconds = 0.06f;
constexpr float kGlideLongSeconds = 0.14f;
constexpr float kFilter2Res = 0.04f;
constexpr float kMinLfoRateHz = 0.01f;
constexpr float kSlotSmooth = 0.05f;
constexpr float kRouteMinDepth = 0.01f;
constexpr float kMacroCutoffDepth = 0.55f;
constexpr float kMaxOscLevel = 0.95f;
constexpr float kThinFilterBoost = 1.7f;
constexpr float kThinFilterBoostDb = 4.0f;
constexpr float kBoostedMasterCapDb = -6.0f;
constexpr float kThinCutoffHz = 450.0f;
constexpr float kLevelSumFloor = 0.001f;
constexpr float kFxOnMix = 0.001f;

// Clears all 48 bytes and copies at most 47, so the field always ends in a zero; a longer text is
// cut, and a null text leaves the field empty.
void writeText(char (&field)[kPatchTextBytes], const char* text) noexcept
{
    std::memset(field, 0, sizeof field);
    if (text != nullptr)
        std::strncpy(field, text, kPatchTextBytes - 1);
}

// Case-sensitive: 'p' (pitch envelope) and 'P' (ladder band-pass) are separate options.
bool has(const char* options, char letter) noexcept
{
    return options != nullptr && std::strchr(options, letter) != nullptr;
}

bool isOn(const OscSettings& osc) noexcept { return osc.enabled != 0; }

// Always writes cell 0 with source Slot1, replacing what was there; the macro route uses cell 1.
void setSlotRoute(Patch& patch, int dest, float depth) noexcept
{
    patch.route[dest][0] = ModRoute{ModSource::Slot1, depth};
}

int filterTypeFromOptions(const char* options) noexcept
{
    struct Letter {
        char letter;
        int type;
    };
    // Looked for in this order, so a row naming two types gets the first of this list.
    static constexpr Letter kFilterLetters[] = {
        {'L', FilterType::LadderLowPass}, {'P', FilterType::LadderBandPass}, {'D', FilterType::LadderHighPass},
        {'B', FilterType::SvfBandPass},   {'H', FilterType::SvfHighPass},
    };
    // Options "LH" give LadderLowPass, since L is tried first; options with none of these letters
    // give SvfLowPass.
    for (const Letter& l : kFilterLetters)
        if (has(options, l.letter))
            return l.type;
    return FilterType::SvfLowPass;
}

// Two oscillators at the same pitch would cancel and reinforce each other in a fixed pattern; a few cents apart
// they beat and sound wider.
void detuneDoubledPitches(Patch& patch) noexcept
{
    // Oscillator 0 has no earlier one, so the scan starts at 1. Only pitch is compared: a
    // different octave or fine does not keep two oscillators apart.
    for (int n = 1; n < kOscCount; ++n) {
        OscSettings& osc = patch.osc[n];
        if (!isOn(osc) || osc.type == OscType::Noise)
            continue;
        for (int m = 0; m < n; ++m) {
            const OscSettings& earlier = patch.osc[m];
            if (isOn(earlier) && earlier.type != OscType::Noise
                && std::fabs(osc.pitch - earlier.pitch) < kDoubledPitchSemitones) {
                // Oscillator 1 gets 7 cents, 2 gets 8 and 3 gets 6; the earlier oscillator keeps
                // its own fine.
                osc.fine = static_cast<float>(6 + n % 3);
                break;
            }
        }
    }
}

void writeSlotRoute(Patch& patch, const PresetRecipe& recipe) noexcept
{
    const float depth = recipe.routeDepth;
    // Negated so that a NaN depth, like any depth of 0.01 or less, writes no route.
    if (!(depth > kRouteMinDepth))
        return;
    auto forEachOn = [&](int destBase, float routeDepth) {
        for (int n = 0; n < kOscCount; ++n)
            if (isOn(patch.osc[n]))
                setSlotRoute(patch, destBase + n, routeDepth);
    };
    switch (recipe.routeLetter) {
    case 'c':
        // Depth 12 gives 0.5. Unlike the default case, this writes even when no oscillator is on.
        setSlotRoute(patch, ModDest::FilterCutoff, depth / 24.0f);
        break;
    case 't':
        forEachOn(ModDest::OscPitch, depth / 12.0f);
        break;
    case 'p':
        forEachOn(ModDest::OscPosition, std::clamp(depth / 20.0f, 0.0f, 1.0f));
        break;
    case 'l':
        // Capped at 0.8 rather than 1: depth 20 gives 1.0 and stores 0.8.
        forEachOn(ModDest::OscLevel, std::clamp(depth / 20.0f, 0.0f, 0.8f));
        break;
    case 'f':
        forEachOn(ModDest::OscFmIndex, std::clamp(depth * 0.125f, 0.0f, 1.0f));
        break;
    // Any other letter routes to the cutoff like 'c', but only when some oscillator is on.
    default:
        if (std::any_of(std::begin(patch.osc), std::end(patch.osc), isOn))
            setSlotRoute(patch, ModDest::FilterCutoff, depth / 24.0f);
        break;
    }
}

void writeSequence(Patch& patch, const PresetRecipe& recipe) noexcept
{
    // The sequence arp always gets a pattern, its index forced into 0..9 (14 becomes 9); other
    // modes write one only for a valid index.
    int p = recipe.pattern;
    if (recipe.arpMode == ArpMode::Sequence)
        p = std::clamp(p, 0, kSequencePatternCount - 1);
    else if (p < 0 || p >= kSequencePatternCount)
        return;  // the Init sequence stays
    for (int s = 0; s < kSeqSteps; ++s) {
        const int v = kSequencePatterns[p][s];
        // An off step stores offset 0, not its table value; every step, on or off, gets velocity
        // 0.85.
        const bool on = v < kStepOffThreshold;
        patch.seqSemi[s] = on ? v : 0;
        patch.seqOn[s] = on ? 1 : 0;
        patch.seqVel[s] = kSequenceStepVelocity;
    }
}

void writePanels(Patch& patch, const char* panels, int presetIndex) noexcept
{
    // Every panel is reset, named or not: v and c to 0, z and order to its index. x and y keep
    // their Init values unless a letter moves the panel.
    for (int p = 0; p < kPanelCount; ++p) {
        patch.panel[p].v = 0;
        patch.panel[p].c = 0;
        patch.panel[p].z = p;
        patch.panelOrder[p] = p;
    }
    if (panels == nullptr)
        return;
    // Non-negative remainders, so that any index gives a position inside the plate.
    const auto i = static_cast<unsigned>(presetIndex);
    for (const char* ch = panels; *ch != '\0'; ++ch) {
        for (int p = 0; p < kPanelCount; ++p) {
            if (kPanelBases[p].letter != *ch)
                continue;
            PanelState& panel = patch.panel[p];
            panel.v = 1;
            // presetIndex 7 puts panel L (p = 2) at x = 540 + 2 * 8 = 556 and y = 400 + 1 * 10 =
            // 410.
            panel.x = kPanelBases[p].x + static_cast<float>(i % 5u) * kPanelNudgeX;
            panel.y = kPanelBases[p].y + static_cast<float>(i % 3u) * kPanelNudgeY;
            // presetIndex 9 sets c on panel L, as (2 + 9) % 11 == 0; when presetIndex % 11 is 1 to
            // 5, no panel gets it.
            panel.c = (static_cast<unsigned>(p) + i) % 11u == 0 ? 1 : 0;
        }
    }
}

// Scales the levels of the oscillators that are on so they add up to target, each capped at 0.95:
// two at 0.75 with target 0.82 become 0.41 each. A sum of 0.001 or less, or NaN, changes nothing
// and avoids dividing by zero.
void normaliseLevels(Patch& patch, float target) noexcept
{
    float sum = 0.0f;
    for (const OscSettings& osc : patch.osc)
        if (isOn(osc))
            sum += osc.level;
    if (!(sum > kLevelSumFloor))
        return;
    for (OscSettings& osc : patch.osc)
        if (isOn(osc))
            osc.level = std::clamp(osc.level * target / sum, 0.0f, kMaxOscLevel);
}

// Band-pass, high-pass and very low low-pass settings take away most of the energy; a bass is meant to sit that low.
void boostThinFilter(Patch& patch, Category category, float recipeCutoff) noexcept
{
    // A bass is exempt only from the very-low low-pass case; with band-pass or high-pass it is
    // boosted too.
    const int type = patch.filter.type;
    const bool bandOrHigh = type == FilterType::SvfBandPass || type == FilterType::SvfHighPass
                            || type == FilterType::LadderBandPass || type == FilterType::LadderHighPass;
    const bool lowPassVeryLow = (type == FilterType::SvfLowPass || type == FilterType::LadderLowPass)
                                && category != Bass && recipeCutoff < kThinCutoffHz;
    if (!bandOrHigh && !lowPassVeryLow)
        return;
    // A level of 0.41 becomes 0.697. Every category master lies in -9..-7 dB, so adding 4 dB
    // always meets the -6 dB cap.
    for (OscSettings& osc : patch.osc)
        if (isOn(osc))
            osc.level = std::min(osc.level * kThinFilterBoost, kMaxOscLevel);
    patch.global.master = std::min(patch.global.master + kThinFilterBoostDb, kBoostedMasterCapDb);
}

}  // namespace

// A null or unknown tag shows as "Other", while categoryOf treats it as a pad.
const char* categoryDisplayName(const char* tag) noexcept
{
    const TagRow* row = findTag(tag);
    return row != nullptr ? row->displayName : kOtherDisplayName;
}

Patch patchFromRecipe(const PresetRecipe& r, int presetIndex) noexcept
{
    Patch patch = makeInitPatch();
    writeText(patch.group, r.bank);
    writeText(patch.name, r.name);

    for (OscSettings& osc : patch.osc)
        osc = OscSettings{};  // every oscillator off at its record defaults; the layers switch some on
    // "a;b" passes (0, "a") then (1, "b"); an empty string or a trailing ';' passes an empty
    // token. Null layers leave every oscillator off.
    if (r.layers != nullptr) {
        std::string_view rest = r.layers;
        for (int k = 0;; ++k) {
            const std::size_t semicolon = rest.find(';');
            applyLayerToken(patch, k, rest.substr(0, semicolon));
            if (semicolon == std::string_view::npos)
                break;
            rest.remove_prefix(semicolon + 1);
        }
    }

    const Category category = categoryOf(r.tag);
    const CategoryConstants& cat = kCategories[category];
    detuneDoubledPitches(patch);

    patch.env[0] = EnvSettings{r.attack, r.decay, r.sustain, r.release};
    // With the pad factor 1.15, a decay of 1 s gives 1.15 s and a release of 0.4 s gives 0.3 s;
    // the attack is held to 0.4 s at most.
    patch.env[1] = EnvSettings{std::min(r.attack, 0.4f), std::clamp(r.decay * cat.env2DecayFactor, 0.02f, 4.0f),
                               cat.env2Sustain, std::max(r.release * 0.75f, 0.08f)};
    patch.env[2] = EnvSettings{0.01f, 0.35f, 0.0f, 0.3f};
    patch.env[3] = EnvSettings{0.2f, 0.8f, 0.4f, 0.6f};

    FilterSettings& filter = patch.filter;
    filter.type = filterTypeFromOptions(r.options);
    filter.cutoff = r.cutoff;
    filter.res = r.resonance;
    filter.env = r.filterEnv;
    filter.drive = cat.drive;
    filter.key = has(r.options, 'k') ? kKeyTrackWithK : cat.keyTrack;

    if (has(r.options, '2')) {
        filter.filter2On = 1;
        filter.filter2Type = FilterType::SvfHighPass;
        filter.filter2Cutoff = cat.filter2CutoffHz;
        filter.filter2Res = kFilter2Res;
        filter.route = FilterRouting::Serial;
    }
    if (has(r.options, 'g'))
        patch.global.glide = kGlideShortSeconds;
    // Tested after 'g', so options holding both give the long glide.
    if (has(r.options, 'G'))
        patch.global.glide = kGlideLongSeconds;
    if (has(r.options, 'i'))
        patch.global.hires = 1;

    patch.unison = UnisonSettings{r.unisonVoices, r.unisonDetune, r.unisonSpread, r.unisonBlend};

    // Slot k is always the same effect; only its first parameter follows the category.
    const float mixes[kFxSlotCount] = {r.fx1Mix, r.fx2Mix, r.fx3Mix};
    const int types[kFxSlotCount] = {FxType::Chorus, FxType::Delay, FxType::Reverb};
    const float slotA[kFxSlotCount] = {cat.chorusA, cat.delayA, cat.reverbA};
    const float slotB[kFxSlotCount] = {0.45f, 0.34f, 0.48f};
    const float slotC[kFxSlotCount] = {0.35f, 0.45f, 0.3f};
    // A mix of 0.001 or less turns the slot off but is still stored.
    for (int k = 0; k < kFxSlotCount; ++k)
        patch.fx[k] = FxSlot{mixes[k] > kFxOnMix ? types[k] : FxType::Off, mixes[k], slotA[k], slotB[k], slotC[k]};

    ModSlot& slot = patch.mod[0];
    slot.mode = ModSlotMode::Lfo;
    slot.shape = LfoShape::Sine;
    slot.rate = std::max(r.lfoRate, kMinLfoRateHz);
    slot.smooth = kSlotSmooth;
    writeSlotRoute(patch, r);

    // Melodic categories get the modulation wheel on the cutoff.
    if (category == Lead || category == Bass || category == Arp || category == Seq) {
        // Cell 1, so a cutoff route that writeSlotRoute put in cell 0 stays.
        patch.route[ModDest::FilterCutoff][1] = ModRoute{ModSource::Macro1, kMacroCutoffDepth};
        patch.macro[0] = 0.0f;
    }

    // Runs after writeSlotRoute: its Env3 routes replace, in cell 0 of each non-noise oscillator's
    // pitch, any Slot1 route the letter 't' wrote. Fx gets decay 0.25 s and depth 1.4, others 0.45
    // s and 0.7.
    if (has(r.options, 'p')) {
        const bool fx = category == Fx;
        patch.env[2] = EnvSettings{0.005f, fx ? 0.25f : 0.45f, 0.0f, 0.2f};
        for (int n = 0; n < kOscCount; ++n)
            if (isOn(patch.osc[n]) && patch.osc[n].type != OscType::Noise)
                patch.route[ModDest::OscPitch + n][0] = ModRoute{ModSource::Env3, fx ? 1.4f : 0.7f};
    }

    patch.arp.mode = r.arpMode;
    // A rate of 0.1 or less falls back to 8, and a gate of 0.01 or less falls back to 0.5.
    patch.arp.rate = r.arpRate > 0.1f ? r.arpRate : 8.0f;
    patch.arp.gate = r.arpGate > 0.01f ? r.arpGate : 0.5f;
    patch.arp.oct = std::clamp(r.arpOctaves, 1, 4);
    patch.arp.steps = kSeqSteps;
    writeSequence(patch, r);

    writePanels(patch, r.panels, presetIndex);

    // Levels are normalised before the boost raises them, and the master is set before the boost
    // adds to it; in the other order, the boost would be undone.
    normaliseLevels(patch, cat.levelTarget);
    patch.global.master = cat.masterDb;
    boostThinFilter(patch, category, r.cutoff);

    patch.global.polyphony = cat.polyphony;
    patch.global.quality = Quality::Oversample2x;
    patch.global.motion = 1;

    if (cat.eqLowDb != 0.0f)
        patch.eq.low = cat.eqLowDb;
    if (cat.eqHighDb != 0.0f)
        patch.eq.high = cat.eqHighDb;
    return patch;
}

}  // namespace vantik
