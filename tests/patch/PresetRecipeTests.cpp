/*
 * Checks how a PresetRecipe becomes a Patch and how single layer tokens set one oscillator. Each
 * test starts from baseRecipe, changes one or two fields and inspects the resulting patch. The
 * behaviours covered are category mapping, arpeggiator and sequencer defaults, option letters,
 * level normalising with the thin-filter boost, route letters, detuning of doubled pitches and
 * text truncation. A layer token reads as a code followed by colon-separated pitch, level %,
 * position % and then either sync % or FM ratio and index.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "patch/PresetRecipe.h"

namespace vantik {
namespace {

// A pad with two tonal layers, a saw at pitch 0 and a sine at -12, and a cutoff route of depth 4.
// The tests below treat it as the neutral starting point.
PresetRecipe baseRecipe()
{
    PresetRecipe r;
    r.bank = "Test Bank";
    r.name = "Test";
    r.tag = "pad";
    r.options = "-";
    r.layers = "As:0:60:30;An:-12:40:0";
    r.cutoff = 2000;
    r.resonance = 0.2f;
    r.filterEnv = 10;
    r.attack = 0.5f;
    r.decay = 0.6f;
    r.sustain = 0.7f;
    r.release = 1.2f;
    r.unisonVoices = 2;
    r.unisonDetune = 8;
    r.unisonSpread = 0.5f;
    r.unisonBlend = 1;
    r.fx3Mix = 0.3f;
    r.lfoRate = 0.2f;
    r.routeDepth = 4;
    r.routeLetter = 'c';
    r.panels = "UE";
    return r;
}

// Compares raw bytes, so -0 and 0 count as different and a NaN equals an identical NaN.
bool samePatch(const Patch& a, const Patch& b) { return std::memcmp(&a, &b, sizeof(Patch)) == 0; }

TEST(CategoryDisplayName, MapsEveryTagAndFallsBackToOther)
{
    struct Case {
        const char* tag;
        const char* shown;
    };
    // Matching is exact and case-sensitive: "Pad" and "pads" fall to "Other", as do the empty
    // string and null.
    const Case cases[] = {
        {"pad", "Pads"},  {"drone", "Atmospheres"}, {"tex", "Atmospheres"}, {"lead", "Leads"},  {"bass", "Bass"},
        {"arp", "Arps"},  {"key", "Keys"},          {"pluck", "Plucks"},    {"fx", "FX"},       {"seq", "Sequences"},
        {"Pad", "Other"}, {"pads", "Other"},        {"", "Other"},          {nullptr, "Other"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(categoryDisplayName(c.tag), c.shown) << (c.tag ? c.tag : "(none)");
}

TEST(PatchFromRecipe, UnknownOrMissingTagSoundsLikeAPad)
{
    const Patch pad = patchFromRecipe(baseRecipe(), 3);
    // The same seed is used throughout, so any difference from the pad patch comes from the tag
    // alone.
    for (const char* tag : {"zzz", "PAD", "", static_cast<const char*>(nullptr)}) {
        PresetRecipe r = baseRecipe();
        r.tag = tag;
        EXPECT_TRUE(samePatch(patchFromRecipe(r, 3), pad)) << (tag ? tag : "(none)");
    }
    // ...and a real category does change the sound.
    PresetRecipe bass = baseRecipe();
    bass.tag = "bass";
    EXPECT_FALSE(samePatch(patchFromRecipe(bass, 3), pad));
}

TEST(PatchFromRecipe, ArpeggiatorDefaultsAndClamps)
{
    struct Case {
        float rate, gate;
        int octaves;
        float wantRate, wantGate;
        int wantOctaves;
    };
    // By these cases, a rate of 0.1 or less becomes 8 while 0.11 is kept, and a gate of 0.01 or
    // less becomes 0.5 while 0.02 is kept. Octaves are held to 1..4: 0 and -3 give 1, and 7 gives
    // 4.
    const Case cases[] = {
        {0, 0, 0, 8, 0.5f, 1},       {0.1f, 0.01f, 1, 8, 0.5f, 1},       {6, 0.4f, 7, 6, 0.4f, 4},
        {12, 0.6f, -3, 12, 0.6f, 1}, {0.11f, 0.02f, 3, 0.11f, 0.02f, 3},
    };
    for (const Case& c : cases) {
        PresetRecipe r = baseRecipe();
        r.arpMode = ArpMode::Up;
        r.arpRate = c.rate;
        r.arpGate = c.gate;
        r.arpOctaves = c.octaves;
        const Patch p = patchFromRecipe(r, 0);
        EXPECT_EQ(p.arp.mode, ArpMode::Up);
        EXPECT_FLOAT_EQ(p.arp.rate, c.wantRate) << c.rate;
        EXPECT_FLOAT_EQ(p.arp.gate, c.wantGate) << c.gate;
        EXPECT_EQ(p.arp.oct, c.wantOctaves) << c.octaves;
        EXPECT_EQ(p.arp.steps, 16);
    }
}

TEST(PatchFromRecipe, SequencePatterns)
{
    struct Case {
        int mode, pattern;
        int wantSemi6, wantOn6, wantSemi15;  // step 6 and the last step
    };
    // A pattern inside 0..9 is applied in any arpeggiator mode, including Off and Up. Only the
    // Sequence mode clamps one outside that range: 42 gives 9 and -7 gives 0.
    const Case cases[] = {
        {ArpMode::Off, 4, 0, 0, -12},                                         // pattern 4 step 6 is off with semitone 0
        {ArpMode::Sequence, 4, 0, 0, -12}, {ArpMode::Sequence, 42, 0, 1, 0},  // clamped to pattern 9
        {ArpMode::Sequence, -7, 7, 1, 0},                                     // clamped to pattern 0
        {ArpMode::Up, 7, 3, 1, -5},
    };
    for (const Case& c : cases) {
        PresetRecipe r = baseRecipe();
        r.arpMode = c.mode;
        r.pattern = c.pattern;
        const Patch p = patchFromRecipe(r, 0);
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " pattern " + std::to_string(c.pattern));
        EXPECT_EQ(p.seqSemi[6], c.wantSemi6);
        EXPECT_EQ(p.seqOn[6], c.wantOn6);
        EXPECT_EQ(p.seqSemi[15], c.wantSemi15);
        // Step 0 gets velocity 0.85 whenever a pattern is applied.
        EXPECT_FLOAT_EQ(p.seqVel[0], 0.85f);
    }
    // Outside the sequencer mode, a pattern outside 0..9 leaves the Init sequence.
    PresetRecipe r = baseRecipe();
    // baseRecipe leaves the arpeggiator mode at its default, so pattern 10 is neither clamped nor
    // applied.
    r.pattern = 10;
    const Patch p = patchFromRecipe(r, 0);
    const Patch init = makeInitPatch();
    EXPECT_EQ(std::memcmp(p.seqSemi, init.seqSemi, sizeof p.seqSemi), 0);
    EXPECT_EQ(std::memcmp(p.seqOn, init.seqOn, sizeof p.seqOn), 0);
    EXPECT_EQ(std::memcmp(p.seqVel, init.seqVel, sizeof p.seqVel), 0);
}

TEST(PatchFromRecipe, OptionLetters)
{
    struct Case {
        const char* options;
        int filterType;
        float key;
        int filter2On;
        float glide;
        int hires;
    };
    // A pad: key tracking 0.15 without "k", filter 2 at 140 Hz with "2".
    const Case cases[] = {
        {"-", FilterType::SvfLowPass, 0.15f, 0, 0, 0},
        {nullptr, FilterType::SvfLowPass, 0.15f, 0, 0, 0},
        {"L", FilterType::LadderLowPass, 0.15f, 0, 0, 0},
        {"P", FilterType::LadderBandPass, 0.15f, 0, 0, 0},
        {"D", FilterType::LadderHighPass, 0.15f, 0, 0, 0},
        {"B", FilterType::SvfBandPass, 0.15f, 0, 0, 0},
        {"H", FilterType::SvfHighPass, 0.15f, 0, 0, 0},
        {"HL", FilterType::LadderLowPass, 0.15f, 0, 0, 0},  // L is looked for first
        {"k2", FilterType::SvfLowPass, 0.75f, 1, 0, 0},
        {"g", FilterType::SvfLowPass, 0.15f, 0, 0.06f, 0},
        {"Gg", FilterType::SvfLowPass, 0.15f, 0, 0.14f, 0},
        {"i", FilterType::SvfLowPass, 0.15f, 0, 0, 1},
    };
    for (const Case& c : cases) {
        PresetRecipe r = baseRecipe();
        r.options = c.options;
        const Patch p = patchFromRecipe(r, 0);
        SCOPED_TRACE(c.options ? c.options : "(none)");
        EXPECT_EQ(p.filter.type, c.filterType);
        EXPECT_FLOAT_EQ(p.filter.key, c.key);
        EXPECT_EQ(p.filter.filter2On, c.filter2On);
        EXPECT_FLOAT_EQ(p.filter.filter2Cutoff, c.filter2On ? 140.0f : 180.0f);
        EXPECT_FLOAT_EQ(p.filter.filter2Res, c.filter2On ? 0.04f : 0.05f);
        EXPECT_FLOAT_EQ(p.global.glide, c.glide);
        EXPECT_EQ(p.global.hires, c.hires);
    }
}

TEST(PatchFromRecipe, ThinFilterBoost)
{
    struct Case {
        const char* tag;
        const char* options;
        float cutoff;
        bool boosted;
    };
    // The SVF low-pass boosts a pad below 450 (449 is boosted, 450 is not). The ladder low-pass at
    // 300 boosts a pad but not a bass. The band-pass and high-pass types boost at any of the
    // cutoffs tried.
    const Case cases[] = {
        {"pad", "-", 449, true},   {"pad", "-", 450, false}, {"pad", "L", 300, true},  {"bass", "L", 300, false},
        {"bass", "B", 3000, true}, {"pad", "H", 5000, true}, {"pad", "D", 5000, true}, {"pad", "P", 5000, true},
    };
    for (const Case& c : cases) {
        PresetRecipe r = baseRecipe();
        r.tag = c.tag;
        r.options = c.options;
        r.cutoff = c.cutoff;
        // The oscillator level sum is normalised to a target (0.82 for a pad, 0.8 for a bass) and
        // split by the layers' level fields. Equal halves of a pad give 0.41 each, and 0.41 × 1.7
        // ≈ 0.70.
        r.layers = "As:0:30:30;An:0:30:0";  // two halves of the target: x1.7 stays below the 0.95 cap
        const Patch p = patchFromRecipe(r, 0);
        SCOPED_TRACE(std::string(c.tag) + " " + c.options + " " + std::to_string(c.cutoff));
        const float target = std::strcmp(c.tag, "bass") == 0 ? 0.8f : 0.82f;
        const float master = std::strcmp(c.tag, "bass") == 0 ? -7.0f : -9.0f;
        EXPECT_NEAR(p.osc[0].level + p.osc[1].level, c.boosted ? target * 1.7f : target, 1e-4f);
        // Unboosted, master is -9 for a pad or -7 for a bass.
        EXPECT_FLOAT_EQ(p.global.master, c.boosted ? -6.0f : master);  // the boost is capped at -6 dB
    }
}

TEST(PatchFromRecipe, LevelsAreCappedAfterNormalising)
{
    PresetRecipe r = baseRecipe();
    r.layers = "As:0:100:0;An:0:1:0";  // nearly all of the 0.82 goes to the first oscillator
    const Patch p = patchFromRecipe(r, 0);
    // 100:1 gives the first oscillator 0.82 × 100 / 101 ≈ 0.812.
    EXPECT_NEAR(p.osc[0].level, 0.82f * 100 / 101, 1e-4f);
    r.tag = "bass";
    r.options = "B";  // the boost would lift it past the cap
    // The bass target 0.8 × 100/101 ≈ 0.792 times the 1.7 boost gives about 1.35, which is held to
    // 0.95.
    EXPECT_FLOAT_EQ(patchFromRecipe(r, 0).osc[0].level, 0.95f);
}

TEST(PatchFromRecipe, RouteLettersAndPitchEnvelope)
{
    struct Case {
        char letter;
        float depth;
        int destBase;  // -1: the cutoff row only
        float wantDepth;
    };
    // The cutoff depth in these cases is a twenty-fourth of routeDepth: 6 gives 0.25 and 12 gives
    // 0.5. The 't' case gives 0.05 for 0.6. The other letters are clamped.
    const Case cases[] = {
        {'c', 6, -1, 0.25f},
        {'t', 0.6f, ModDest::OscPitch, 0.05f},
        {'p', 30, ModDest::OscPosition, 1.0f},  // clamped to 1
        {'l', 20, ModDest::OscLevel, 0.8f},     // clamped to 0.8
        {'f', 12, ModDest::OscFmIndex, 1.0f},   // clamped to 1
        {'x', 12, -1, 0.5f},                    // an unknown letter routes to the cutoff
    };
    for (const Case& c : cases) {
        PresetRecipe r = baseRecipe();
        r.layers = "As:0:60:30;Np:0:20:0;An:7:40:0";
        r.routeLetter = c.letter;
        r.routeDepth = c.depth;
        const Patch p = patchFromRecipe(r, 0);
        SCOPED_TRACE(std::string(1, c.letter));
        if (c.destBase < 0) {
            EXPECT_EQ(p.route[ModDest::FilterCutoff][0].src, ModSource::Slot1);
            EXPECT_FLOAT_EQ(p.route[ModDest::FilterCutoff][0].depth, c.wantDepth);
            continue;
        }
        EXPECT_EQ(p.route[ModDest::FilterCutoff][0].src, ModSource::None);
        // The per-oscillator destinations lie at destBase + n. Only the three layers get a cell,
        // including the pink-noise layer at n = 1, and oscillator 3 stays unrouted.
        for (int n = 0; n < 4; ++n) {
            const ModRoute& cell = p.route[c.destBase + n][0];
            EXPECT_EQ(cell.src, n < 3 ? ModSource::Slot1 : ModSource::None) << n;  // noise layers too
            if (n < 3) {
                EXPECT_FLOAT_EQ(cell.depth, c.wantDepth) << n;
            }
        }
    }

    // The depth threshold, and the unknown letter without any oscillator on.
    PresetRecipe shallow = baseRecipe();
    shallow.routeDepth = 0.01f;
    // A depth of 0.01 falls under the threshold, so no cutoff route is made.
    EXPECT_EQ(patchFromRecipe(shallow, 0).route[ModDest::FilterCutoff][0].src, ModSource::None);
    PresetRecipe silent = baseRecipe();
    silent.layers = nullptr;
    // With no layers, the unknown letter routes nowhere, but an explicit 'c' still routes to the
    // cutoff.
    silent.routeLetter = 'x';
    EXPECT_EQ(patchFromRecipe(silent, 0).route[ModDest::FilterCutoff][0].src, ModSource::None);
    silent.routeLetter = 'c';
    EXPECT_EQ(patchFromRecipe(silent, 0).route[ModDest::FilterCutoff][0].src, ModSource::Slot1);

    // The pitch envelope reaches every pitched oscillator, not the noise.
    PresetRecipe pitched = baseRecipe();
    pitched.layers = "As:0:60:30;Np:0:20:0;An:7:40:0";
    // "p" sets envelope 3's decay to 0.45 and routes it at 0.7 to destinations 0 and 2, which
    // belong to the pitched layers. Destination 1, the noise layer, is left out.
    pitched.options = "p";
    const Patch p = patchFromRecipe(pitched, 0);
    EXPECT_FLOAT_EQ(p.env[2].d, 0.45f);
    EXPECT_EQ(p.route[0][0].src, ModSource::Env3);
    EXPECT_FLOAT_EQ(p.route[0][0].depth, 0.7f);
    EXPECT_EQ(p.route[1][0].src, ModSource::None);
    EXPECT_EQ(p.route[2][0].src, ModSource::Env3);
}

TEST(PatchFromRecipe, DoubledPitchesAreDetunedExceptNoise)
{
    PresetRecipe r = baseRecipe();
    // 0: saw 0; 1: noise 0 (never counts); 2: sine 0.05 (doubles 0); 3: saw 7; 4: table 7.09 (doubles 3);
    // 5: saw 12; 6: FM 12 (doubles 5); 7: square -12.
    r.layers = "As:0:50:0;Np:0:20:0;An:0.05:40:0;As:7:30:0;W3:7.09:30:0;As:12:20:0;Fm:12:20:0:2:1;Aq:-12:20:0";
    const Patch p = patchFromRecipe(r, 0);
    // The first layer at a pitch keeps fine 0. Each later layer within a fraction of a semitone of
    // it gets 6 plus a bonus, which here is 8, 7 and 6 in layer order. Noise is skipped.
    const float want[] = {0, 0, 6 + 2, 0, 6 + 1, 0, 6 + 0, 0};
    for (int n = 0; n < 8; ++n)
        EXPECT_FLOAT_EQ(p.osc[n].fine, want[n]) << n;
}

TEST(PatchFromRecipe, TextsAreTruncatedAndAbsentTextsEmpty)
{
    PresetRecipe r = baseRecipe();
    const std::string longName(80, 'n');
    r.name = longName.c_str();
    r.bank = nullptr;
    const Patch p = patchFromRecipe(r, 0);
    // An 80-byte name keeps 47 bytes, and byte 47 holds the terminator.
    EXPECT_EQ(std::string(p.name), std::string(47, 'n'));
    EXPECT_EQ(p.name[47], '\0');
    // A null bank leaves every group byte zero.
    for (char ch : p.group)
        ASSERT_EQ(ch, '\0');

    PresetRecipe empty = baseRecipe();
    empty.layers = nullptr;
    empty.panels = nullptr;
    // Null layers switch every oscillator off, and null panels leave every panel's v at 0.
    const Patch q = patchFromRecipe(empty, 0);
    for (int n = 0; n < kOscCount; ++n)
        EXPECT_EQ(q.osc[n].enabled, 0);
    for (int k = 0; k < kPanelCount; ++k)
        EXPECT_EQ(q.panel[k].v, 0);
}

// ---- Layer tokens ------------------------------------------------------------------------------------------------

struct TokenCase {
    const char* token;
    int type, shape;
    float pitch, level, position, sync, ratio, index;
};

// The defaults are level 0.6 and position 0.35. FM defaults to ratio 2 and index 1.5; other types
// use ratio 1 and index 0. Pitch is held to ±48, level and position to 0..1, ratio to 0.25..16,
// index to 0..8, sync to 0..1 and the wavetable number to at most 25. Leading digits are read
// ("W7x" gives 7), and a "W" without a digit falls back to an analog saw. Surplus fields are
// ignored. Leading spaces and trailing text on a field are tolerated: " 7dB" gives 7 and " +25"
// gives 0.25.
const TokenCase kTokens[] = {
    {"As:0:68:22", OscType::Analog, AnalogShape::Saw, 0, 0.68f, 0.22f, 0, 1, 0},
    {"Fm:-12:36:20:1:1.4", OscType::Fm, 0, -12, 0.36f, 0.2f, 0, 1, 1.4f},
    {"Fm", OscType::Fm, 0, 0, 0.6f, 0.35f, 0, 2, 1.5f},            // the FM defaults
    {"Fm:0:50:10:40:9", OscType::Fm, 0, 0, 0.5f, 0.1f, 0, 16, 8},  // ratio and index clamped
    {"Fm:0:50:10:0.1:-2:77", OscType::Fm, 0, 0, 0.5f, 0.1f, 0, 0.25f, 0},
    {"W30:0:50:50", OscType::Wavetable, 25, 0, 0.5f, 0.5f, 0, 1, 0},
    {"W7x:0:50:50", OscType::Wavetable, 7, 0, 0.5f, 0.5f, 0, 1, 0},
    {"W99999999999999:0", OscType::Wavetable, 25, 0, 0.6f, 0.35f, 0, 1, 0},
    {"Wx:2", OscType::Analog, AnalogShape::Saw, 2, 0.6f, 0.35f, 0, 1, 0},  // W without a digit is unknown
    {"Zz:3", OscType::Analog, AnalogShape::Saw, 3, 0.6f, 0.35f, 0, 1, 0},
    {"Aq:60:150:-5", OscType::Analog, AnalogShape::Square, 48, 1, 0, 0, 1, 0},
    {"At:-60", OscType::Analog, AnalogShape::Triangle, -48, 0.6f, 0.35f, 0, 1, 0},
    {"An", OscType::Analog, AnalogShape::Sine, 0, 0.6f, 0.35f, 0, 1, 0},
    {"Us:0:50:50:40:9", OscType::Analog, AnalogShape::Supersaw, 0, 0.5f, 0.5f, 0.4f, 1, 0},  // sync, no index
    {"Uh:0:50:50:250", OscType::Analog, AnalogShape::HalfSine, 0, 0.5f, 0.5f, 1, 1, 0},
    {"Um", OscType::Analog, AnalogShape::SquareSaw, 0, 0.6f, 0.35f, 0, 1, 0},
    {"Nw", OscType::Noise, NoiseColour::White, 0, 0.6f, 0.35f, 0, 1, 0},
    {"Np:0:20", OscType::Noise, NoiseColour::Pink, 0, 0.2f, 0.35f, 0, 1, 0},
    {"Nb", OscType::Noise, NoiseColour::Brown, 0, 0.6f, 0.35f, 0, 1, 0},
    {"as:5", OscType::Analog, AnalogShape::Saw, 5, 0.6f, 0.35f, 0, 1, 0},  // codes are case-sensitive
    {"An: 7dB: +25", OscType::Analog, AnalogShape::Sine, 7, 0.25f, 0.35f, 0, 1, 0},
    // Fields that are not finite numbers keep the token's defaults.
    {"An:x:nan:inf", OscType::Analog, AnalogShape::Sine, 0, 0.6f, 0.35f, 0, 1, 0},
    {"Fm:::1e999:-inf:NaN", OscType::Fm, 0, 0, 0.6f, 0.35f, 0, 2, 1.5f},
};

TEST(ApplyLayerToken, SetsOneOscillatorFromItsFields)
{
    for (const TokenCase& c : kTokens) {
        Patch p = makeInitPatch();
        // These prefilled fields must be reset, showing that a token replaces the oscillator
        // rather than merging into it.
        p.osc[3].fine = 33;  // whatever was there before is replaced
        p.osc[3].mute = 1;
        p.osc[3].grit = 1;
        applyLayerToken(p, 3, c.token);
        const OscSettings& o = p.osc[3];
        SCOPED_TRACE(c.token);
        EXPECT_EQ(o.enabled, 1);
        EXPECT_EQ(o.type, c.type);
        EXPECT_EQ(o.shape, c.shape);
        EXPECT_FLOAT_EQ(o.pitch, c.pitch);
        EXPECT_FLOAT_EQ(o.level, c.level);
        EXPECT_FLOAT_EQ(o.position, c.position);
        EXPECT_FLOAT_EQ(o.sync, c.sync);
        EXPECT_FLOAT_EQ(o.ratio, c.ratio);
        EXPECT_FLOAT_EQ(o.index, c.index);
        EXPECT_FLOAT_EQ(o.fine, 0);
        EXPECT_EQ(o.mute, 0);
        EXPECT_EQ(o.grit, 0);
        EXPECT_EQ(o.octave, 0);
        EXPECT_FLOAT_EQ(o.pan, 0);
    }
}

TEST(ApplyLayerToken, OutOfRangeIndexOrEmptyTokenChangesNothing)
{
    const Patch before = makeInitPatch();
    // 32 and above, as well as negative indices, leave every byte of the patch unchanged.
    for (int index : {32, 33, -1, 1000}) {
        Patch p = before;
        applyLayerToken(p, index, "As:0:68:22");
        EXPECT_TRUE(samePatch(p, before)) << index;
    }
    Patch p = before;
    applyLayerToken(p, 0, "");
    EXPECT_TRUE(samePatch(p, before));

    // A trailing ";" hands an empty token to the next oscillator: it stays off.
    PresetRecipe r = baseRecipe();
    r.layers = "As:0:60:30;";
    // The empty token after the semicolon leaves oscillator 1 disabled.
    const Patch q = patchFromRecipe(r, 0);
    EXPECT_EQ(q.osc[0].enabled, 1);
    EXPECT_EQ(q.osc[1].enabled, 0);
}

TEST(PatchFromRecipe, LayersBeyondThirtyTwoAreIgnored)
{
    std::string layers;
    for (int k = 0; k < 40; ++k) {
        layers += k ? ";An:" : "An:";
        layers += std::to_string(k % 12);
        layers += ":50:0";
    }
    PresetRecipe r = baseRecipe();
    r.layers = layers.c_str();
    const Patch p = patchFromRecipe(r, 0);
    for (int n = 0; n < kOscCount; ++n)
        EXPECT_EQ(p.osc[n].enabled, 1) << n;
    // Oscillator 31 holds the 32nd token, whose pitch is 31 % 12 = 7. Tokens 33 to 40 are dropped.
    EXPECT_FLOAT_EQ(p.osc[31].pitch, 31 % 12);
}

}  // namespace
}  // namespace vantik
