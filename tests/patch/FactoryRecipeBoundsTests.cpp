// Every recipe row checked against the limits the bank is written to, and against the character of its category.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "patch/FactoryPreset.h"
#include "patch/PresetRecipe.h"

namespace vantik {
namespace {

// Stands for "no upper limit" in the kCharacters table.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Returns views into `text`, so the caller's string must outlive them. There is always at least
// one part: an empty text gives one empty part, and "a;b;" gives "a", "b" and "". The loop ends
// when find returns npos, after the last part is pushed.
std::vector<std::string_view> split(std::string_view text, char sep)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(sep);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

// Succeeds when the whole text parses as a finite double, fractions included, so "2.5" passes.
// "1x" fails because parsing stops before the x, and empty text fails. std::from_chars takes no
// leading '+', so "+7" fails.
bool isWholeNumber(std::string_view text, double& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// A code is either one of the eight fixed codes or 'W' followed by one or two characters that read
// as a whole number from 0 to 25. "W7" and "W25" pass; "W", "W26" and "W1.5" fail.
bool isRecipeCode(std::string_view code)
{
    static const std::set<std::string_view> kCodes = {"As", "An", "Aq", "Us", "Np", "Nw", "Nb", "Fm"};
    if (kCodes.count(code))
        return true;
    if (code.size() < 2 || code.size() > 3 || code[0] != 'W')
        return false;
    double n = -1;
    return isWholeNumber(code.substr(1), n) && n >= 0 && n <= 25 && n == std::floor(n);
}

// What is wrong with a row's layer string, or an empty text.
std::string layerProblems(const char* layers)
{
    if (layers == nullptr)
        return "no layers";
    // Layers are separated by ';'. A trailing ';' gives an empty token, which then fails the code
    // check.
    const auto tokens = split(layers, ';');
    if (tokens.size() < 2 || tokens.size() > 4)
        return "needs 2 to 4 layers";
    for (std::string_view token : tokens) {
        const auto fields = split(token, ':');
        if (!isRecipeCode(fields[0]))
            return "unknown code in " + std::string(token);
        // An Fm token has six fields, a code plus five numbers. Every other code has four: a code
        // plus three numbers.
        const std::size_t want = fields[0] == "Fm" ? 6 : 4;
        if (fields.size() != want)
            return "wrong field count in " + std::string(token);
        // Indexed by field position, so values[0] is never filled. Six slots fit both token
        // shapes.
        double values[6] = {};
        for (std::size_t f = 1; f < fields.size(); ++f)
            if (!isWholeNumber(fields[f], values[f]))
                return "not a number in " + std::string(token);
        // A silent layer or one beyond the playable pitch range is a mistake, not a sound.
        if (std::fabs(values[1]) > 36 || values[2] < 1 || values[2] > 100 || values[3] < 0 || values[3] > 100)
            return "layer value out of range in " + std::string(token);
        if (want == 6 && (values[4] < 0.25 || values[4] > 16 || values[5] < 0 || values[5] > 8))
            return "FM ratio or index out of range in " + std::string(token);
    }
    return {};
}

// "-" means no options. Otherwise the text is one or two distinct letters from the allowed set,
// checked in the order below.
std::string optionProblems(const PresetRecipe& r)
{
    if (r.options == nullptr)
        return "options absent";
    const std::string_view options = r.options;
    if (options == "-")
        return {};
    if (options.empty() || options.size() > 2)
        return "one or two option letters, or -";
    int filterLetters = 0;
    for (std::size_t k = 0; k < options.size(); ++k) {
        if (std::string_view("LPDBHk2gGip").find(options[k]) == std::string_view::npos)
            return "unknown option letter";
        if (options.find(options[k], k + 1) != std::string_view::npos)
            return "repeated option letter";
        // Adds 1 for each letter from "LPDBH", so "LP" counts 2 and is rejected below, while "Lg"
        // counts 1.
        filterLetters += std::string_view("LPDBH").find(options[k]) != std::string_view::npos;
    }
    // Only the first filter letter and the stronger glide take effect: a second one would be dead weight.
    if (filterLetters > 1)
        return "two filter types";
    if (options.find('g') != std::string_view::npos && options.find('G') != std::string_view::npos)
        return "both glide letters";
    // The pitch envelope takes cell 0 of every pitch row, where a vibrato route would have been written.
    if (options.find('p') != std::string_view::npos && r.routeLetter == 't' && r.routeDepth > 0.01f)
        return "pitch envelope overwrites the vibrato route";
    return {};
}

// Valid panel text is one to four distinct letters from "UELMXF"; for example "UEF" passes and
// "UU" fails.
std::string panelProblems(const char* panels)
{
    if (panels == nullptr)
        return "no panels";
    const std::string_view text = panels;
    if (text.empty() || text.size() > 4)
        return "one to four panels";
    for (std::size_t k = 0; k < text.size(); ++k)
        if (std::string_view("UELMXF").find(text[k]) == std::string_view::npos
            || text.find(text[k], k + 1) != std::string_view::npos)
            return "unknown or repeated panel letter";
    return {};
}

// A named value with inclusive bounds. Setting lo equal to hi pins the value exactly.
struct Range {
    const char* field;
    float value, lo, hi;
};

// Row i belongs to bank i / 10, so rows 40 to 49 must carry "bass". The ten tags match the hundred
// rows asserted below.
const char* const kBankTags[] = {"pad", "drone", "tex", "lead", "bass", "arp", "key", "pluck", "fx", "seq"};

TEST(FactoryRecipes, EveryRowStaysInsideTheBankLimits)
{
    const auto recipes = factoryRecipes();
    // Asserted rather than expected: kBankTags[i / 10] would index past its ten entries if there
    // were more rows.
    ASSERT_EQ(recipes.size(), 100u);
    for (std::size_t i = 0; i < recipes.size(); ++i) {
        const PresetRecipe& r = recipes[i];
        SCOPED_TRACE(std::string("row ") + std::to_string(i) + " " + (r.name ? r.name : "?"));
        const std::string_view tag = kBankTags[i / 10];
        EXPECT_EQ(tag, r.tag);
        // Compares each row's bank string with the first row of its block of ten; for example, row
        // 47 is compared with row 40.
        EXPECT_STREQ(r.bank, recipes[i / 10 * 10].bank) << "a bank is ten consecutive rows";

        EXPECT_EQ(layerProblems(r.layers), "");
        EXPECT_EQ(optionProblems(r), "");
        EXPECT_EQ(panelProblems(r.panels), "");
        EXPECT_NE(std::strchr("ctplf", r.routeLetter), nullptr);

        const bool arp = tag == "arp";
        const bool seq = tag == "seq";
        // The arpeggiator fields depend on the category. Rows outside arp and seq are pinned to
        // mode 0, rate 0, gate 0 and one octave. Arp rows take modes 1 to 4, and seq rows take
        // exactly mode 5. Only seq rows get a pattern, equal to the row's offset in the bank (row
        // 93 must use pattern 3); every other row must have -1.
        const Range ranges[] = {
            {"cutoff", r.cutoff, 70, 8000},
            {"resonance", r.resonance, 0.06f, 0.58f},
            {"filterEnv", r.filterEnv, 0, 42},
            {"attack", r.attack, 0.001f, 3.4f},
            {"decay", r.decay, 0.05f, 1.8f},
            {"sustain", r.sustain, 0, 1},
            {"release", r.release, 0.08f, 4.5f},
            {"unisonVoices", r.unisonVoices, 1, 6},
            {"unisonDetune", r.unisonDetune, 0, 18},
            {"unisonSpread", r.unisonSpread, 0, 0.9f},
            {"unisonBlend", r.unisonBlend, 0.5f, 1},
            {"fx1Mix", r.fx1Mix, 0, 0.32f},
            {"fx2Mix", r.fx2Mix, 0, 0.34f},
            {"fx3Mix", r.fx3Mix, 0.02f, 0.55f},
            {"lfoRate", r.lfoRate, 0.015f, 8},
            {"routeDepth", r.routeDepth, 0, 14},
            {"arpMode", float(r.arpMode),
             arp   ? 1.f
             : seq ? 5.f
                   : 0.f,
             arp   ? 4.f
             : seq ? 5.f
                   : 0.f},
            {"arpRate", r.arpRate,
             arp   ? 5.5f
             : seq ? 4.5f
                   : 0.f,
             arp   ? 12.f
             : seq ? 10.f
                   : 0.f},
            {"arpGate", r.arpGate,
             arp   ? 0.35f
             : seq ? 0.36f
                   : 0.f,
             arp   ? 0.6f
             : seq ? 0.72f
                   : 0.f},
            {"arpOctaves", float(r.arpOctaves), 1,
             arp   ? 3.f
             : seq ? 2.f
                   : 1.f},
            {"pattern", float(r.pattern), seq ? float(i - 90) : -1.f, seq ? float(i - 90) : -1.f},
        };
        for (const Range& range : ranges)
            EXPECT_TRUE(range.value >= range.lo && range.value <= range.hi)
                << range.field << " = " << range.value << " outside " << range.lo << ".." << range.hi;
    }
}

// Per-category bounds, with kInf meaning no upper limit and 0 no lower one. The attack pair is
// stored maximum first, so the table's attack column reads max then min; pads, for example, have
// no maximum and a minimum of 0.4 s.
struct Character {
    const char* tag;
    float maxAttack, minAttack;
    float minDecay, maxDecay;
    float minSustain, maxSustain;
    float minRelease, maxRelease;
    float maxCutoff;
    float minSpread, maxSpread;
};

// What makes each category sound like itself: pads swell and linger wide, drones hold for ever, basses and plucks
// speak at once and stop short, keys decay like struck strings.
const Character kCharacters[] = {
    //  tag     attack       decay       sustain     release      cutoff  spread
    {"pad", kInf, 0.4f, 0, kInf, 0, 1, 2.0f, kInf, kInf, 0.5f, 1},
    {"drone", kInf, 1.0f, 0, kInf, 0.8f, 1, 2.5f, kInf, kInf, 0, 1},
    {"lead", 0.05f, 0, 0, kInf, 0.6f, 1, 0, kInf, kInf, 0, 1},
    {"bass", 0.01f, 0, 0, kInf, 0, 1, 0, 0.4f, 1200, 0, 0.4f},
    {"arp", 0.01f, 0, 0, kInf, 0, 1, 0, 0.4f, kInf, 0, 1},
    {"key", 0.03f, 0, 0.5f, kInf, 0, 1, 0, kInf, kInf, 0, 1},
    {"pluck", 0.005f, 0, 0, 0.6f, 0, 0.1f, 0, kInf, kInf, 0, 1},
    {"seq", 0.01f, 0, 0, kInf, 0, 1, 0, 0.5f, kInf, 0, 1},
};

TEST(FactoryRecipes, EveryRowHasItsCategorysCharacter)
{
    for (const PresetRecipe& r : factoryRecipes()) {
        SCOPED_TRACE(r.name);
        // Tags with no entry in kCharacters, such as "tex" and "fx", are not checked by this loop.
        for (const Character& c : kCharacters) {
            if (std::strcmp(c.tag, r.tag) != 0)
                continue;
            EXPECT_LE(r.attack, c.maxAttack);
            EXPECT_GE(r.attack, c.minAttack);
            EXPECT_GE(r.decay, c.minDecay);
            EXPECT_LE(r.decay, c.maxDecay);
            EXPECT_GE(r.sustain, c.minSustain);
            EXPECT_LE(r.sustain, c.maxSustain);
            EXPECT_GE(r.release, c.minRelease);
            EXPECT_LE(r.release, c.maxRelease);
            EXPECT_LE(r.cutoff, c.maxCutoff);
            EXPECT_GE(r.unisonSpread, c.minSpread);
            EXPECT_LE(r.unisonSpread, c.maxSpread);
        }
        if (std::strcmp(r.tag, "bass") == 0) {
            // A bass has at least one layer an octave or more below the played note.
            bool low = false;
            // Field 1 of each token is read as the layer's pitch. One token at -12 or lower, such
            // as "W3:-12:60:20", is enough.
            for (std::string_view token : split(r.layers, ';')) {
                double pitch = 0;
                low |= isWholeNumber(split(token, ':')[1], pitch) && pitch <= -12;
            }
            EXPECT_TRUE(low);
        }
    }
}

// A route letter puts slot 1 into cell 0 of its destinations; nothing later in the build may replace it.
TEST(FactoryRecipes, LfoRoutesSurviveInTheFinishedPatch)
{
    // Recipe i is compared with preset i, so both lists must keep the same order.
    const auto recipes = factoryRecipes();
    const auto& presets = getFactoryPresets();
    for (std::size_t i = 0; i < recipes.size(); ++i) {
        const PresetRecipe& r = recipes[i];
        // Rows at or below 0.01 depth are skipped, matching the check in optionProblems.
        if (!(r.routeDepth > 0.01f))
            continue;
        SCOPED_TRACE(r.name);
        const Patch& p = presets[i].patch;
        // Letter 'c' and any other unmatched letter mean a single FilterCutoff route. The other
        // four letters mean one destination row per oscillator, base + n.
        int base = ModDest::FilterCutoff;
        bool perOscillator = true;
        switch (r.routeLetter) {
        case 't':
            base = ModDest::OscPitch;
            break;
        case 'p':
            base = ModDest::OscPosition;
            break;
        case 'l':
            base = ModDest::OscLevel;
            break;
        case 'f':
            base = ModDest::OscFmIndex;
            break;
        default:
            perOscillator = false;
            break;
        }
        int found = 0, expected = 0;
        // Disabled oscillators are skipped. For example, with 't' and oscillators 0 to 2 enabled,
        // all three OscPitch rows must carry Slot1 in cell 0 with a positive depth.
        for (int n = 0; n < (perOscillator ? kOscCount : 1); ++n) {
            if (perOscillator && p.osc[n].enabled == 0)
                continue;
            ++expected;
            found += p.route[base + n][0].src == ModSource::Slot1 && p.route[base + n][0].depth > 0.0f;
        }
        // Guards against a per-oscillator row that passes vacuously because no oscillator is
        // enabled.
        EXPECT_GT(expected, 0);
        EXPECT_EQ(found, expected);
    }
}

}  // namespace
}  // namespace vantik
