// Saving and restoring the plug-in's state chunk through a VST3 host.

#include "tests/integration/StateChunk.h"

#include "patch/FactoryPreset.h"
#include "patch/Migrations.h"
#include "patch/ParamSpec.h"
#include "patch/PatchText.h"
#include "patch/Randomizer.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace {
namespace th = vantik::testing_host;
namespace vh = vantik::host;
using vantik::Patch;

// What a chunk holds; a missing optional is an attribute the chunk leaves out.
struct ChunkParts {
    // The defaults describe a current chunk: our tag and version 3. Every other attribute is left
    // out unless a case sets it.
    juce::String tag = "VANTIK2";
    std::optional<juce::String> version = juce::String("3");
    std::optional<std::string> patch;
    std::optional<int> program;
    std::optional<int> osc;
    std::optional<int> uiW;
    std::optional<int> uiH;
};

// Adds only the attributes that are present, then wraps the element in JUCE's binary XML form
// through chunkOf.
juce::MemoryBlock build(const ChunkParts& s)
{
    juce::XmlElement element(s.tag);
    if (s.version)
        element.setAttribute("version", *s.version);
    if (s.patch)
        element.setAttribute("patch", th::fromStd(*s.patch));
    if (s.program)
        element.setAttribute("program", *s.program);
    if (s.osc)
        element.setAttribute("osc", *s.osc);
    if (s.uiW)
        element.setAttribute("uiW", *s.uiW);
    if (s.uiH)
        element.setAttribute("uiH", *s.uiH);
    return th::chunkOf(element);
}

// Takes the patch by value, so the caller's patch stays unfolded.
Patch folded(Patch p)
{
    vantik::foldLegacyEq(p);
    return p;
}

std::string textOf(const Patch& p) { return vantik::patchToText(p); }

// A sound unlike Init and unlike any preset, with a name that needs escaping in XML.
Patch randomisedPatch(int preset, int scope, float amount, std::uint32_t state, const char* name)
{
    // This is a preset index, which is one below its program number.
    Patch p = vantik::getFactoryPresets()[(size_t) preset].patch;
    vantik::mutatePatch(p, scope, amount, state);
    std::memset(p.name, 0, sizeof p.name);
    // Copying at most sizeof - 1 bytes after zeroing keeps the last byte zero, even for a name
    // that fills the field.
    std::strncpy(p.name, name, sizeof p.name - 1);
    return p;
}

// The sound every restore case starts from: program 12's number on a randomised patch, oscillator 7 shown and an
// editor of 1600 x 900.
struct Baseline {
    // The arguments are fixed, so every Baseline() yields the same patch. Each case can then
    // compare against a fresh Baseline().patch.
    Patch patch = randomisedPatch(40, vantik::RandomizeScope::FullPatch, 0.8f, 77u, "Start & \"Mid\" <End>");
    juce::MemoryBlock chunk()
    {
        ChunkParts s;
        s.patch = textOf(patch);
        s.program = 12;
        s.osc = 7;
        s.uiW = 1600;
        s.uiH = 900;
        return build(s);
    }
};

float peakOf(const juce::AudioBuffer<float>& audio)
{
    // Returns the largest absolute sample over all channels. Any NaN or infinity returns INFINITY
    // at once, so the finiteness check in the caller fails.
    float peak = 0.0f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i) {
            const float v = audio.getSample(c, i);
            if (!std::isfinite(v))
                return INFINITY;
            peak = std::max(peak, std::abs(v));
        }
    return peak;
}

TEST(HostedState, SavedStateRestoresIntoAFreshInstance)
{
    auto first = th::load();
    ASSERT_NE(first.instance, nullptr);
    th::restorePluginChunk(*first.instance, Baseline().chunk());
    // An edit through the host after the restore: a value the tree holds only in normalised form.
    auto* cutoff = first.instance->getParameters()[vantik::findParamSpec("filter.cutoff")];
    cutoff->setValueNotifyingHost(0.3137f);
    vh::pumpMessages(20);
    const juce::MemoryBlock saved = th::pluginChunk(*first.instance);
    const auto savedElement = th::chunkElement(saved);
    ASSERT_NE(savedElement, nullptr);
    EXPECT_EQ(savedElement->getTagName(), "VANTIK2");
    EXPECT_EQ(savedElement->getIntAttribute("version"), 3);
    // The saved text must differ from the baseline, which shows that the host's edit reached the
    // saved patch.
    EXPECT_NE(
        vantik::test::textDifference(savedElement->getStringAttribute("patch").toStdString(), textOf(Baseline().patch)),
        "")
        << "the host's edit is part of the saved sound";

    auto second = th::load();
    ASSERT_NE(second.instance, nullptr);
    th::restorePluginChunk(*second.instance, saved);
    const auto restored = th::chunkElement(th::pluginChunk(*second.instance));
    ASSERT_NE(restored, nullptr);
    // Comparing as text names the attribute that differs; the integer checks and the byte
    // comparison below then confirm the values.
    for (const char* attribute : {"patch", "program", "osc", "uiW", "uiH"})
        EXPECT_EQ(vantik::test::textDifference(restored->getStringAttribute(attribute).toStdString(),
                                               savedElement->getStringAttribute(attribute).toStdString()),
                  "")
            << attribute;
    EXPECT_EQ(restored->getIntAttribute("program"), 12);
    EXPECT_EQ(restored->getIntAttribute("osc"), 7);
    EXPECT_EQ(restored->getIntAttribute("uiW"), 1600);
    EXPECT_EQ(restored->getIntAttribute("uiH"), 900);
    EXPECT_EQ(th::chunkDifference(th::pluginChunk(*second.instance), saved), "") << "the whole chunk, byte for byte";
}

TEST(HostedState, RestoreRules)
{
    // Version 1 and 2 states: oscillator 1 on the removed wavetable 19, oscillator 2 on wavetable 20 and three-band
    // gains to fold. Version 1 renumbers the wavetables; versions 1 and 2 fold the gains, a current state keeps them
    // as they were saved.
    Patch legacy = vantik::makeInitPatch();
    legacy.osc[0].type = vantik::OscType::Wavetable;
    legacy.osc[0].shape = 19;
    legacy.osc[1].type = vantik::OscType::Wavetable;
    legacy.osc[1].shape = 20;
    legacy.eq.low = 6.0f;
    legacy.eq.high = -4.0f;
    std::strcpy(legacy.name, "Legacy");
    Patch renumbered = legacy;
    // Renumbering moves oscillator 1 off wavetable 19 and onto an analog oscillator, as the
    // assertion below checks.
    vantik::renumberWavetableShapes(renumbered);
    ASSERT_EQ(renumbered.osc[0].type, vantik::OscType::Analog);
    const std::string legacyText = textOf(legacy);
    // Version 1 renumbers and then folds; version 2 only folds, so oscillator 1 stays on wavetable
    // 19.
    const std::string asVersion1 = textOf(folded(renumbered));
    const std::string asVersion2 = textOf(folded(legacy));

    // A sound built from a different preset and scope than Baseline, so an accepted chunk is seen
    // as a change.
    const Patch other = randomisedPatch(100, vantik::RandomizeScope::Modulation, 0.6f, 5u, "Other sound");
    const std::string otherText = textOf(other);
    const std::string otherSaved = textOf(other);

    struct Expected {
        std::string patch;
        int program = 0;
        int osc = 0;
        int uiW = 0;  // 0: no size saved
        int uiH = 0;
    };
    struct Case {
        const char* what;
        juce::MemoryBlock chunk;
        std::optional<Expected> accepted;  // nothing: the chunk is ignored whole
    };

    // Each variant starts from a valid current chunk with program 3 and oscillator 2; the edit
    // then changes one thing.
    const auto variant = [&](auto&& edit) {
        ChunkParts s;
        s.patch = otherText;
        s.program = 3;
        s.osc = 2;
        edit(s);
        return build(s);
    };
    const auto none = [](ChunkParts&) {};
    juce::MemoryBlock garbage;
    for (int i = 0; i < 300; ++i)
        garbage.append(std::array<char, 1>{(char) ((i * 131 + 7) % 251)}.data(), 1);
    const juce::MemoryBlock valid = variant(none);
    // The first half of a valid chunk: the header is intact but the element is cut off.
    const juce::MemoryBlock truncated(valid.getData(), valid.getSize() / 2);
    juce::XmlElement foreign("PARAMETERS");
    foreign.createNewChildElement("PARAM")->setAttribute("id", "gain");
    // JUCE's binary XML starts with a 4-byte magic number and a 4-byte length. Dropping 8 bytes
    // leaves just the XML text.
    const juce::MemoryBlock plainText(valid.begin() + 8, valid.getSize() - 8);

    // Accepted tags are ours in any case or the older tag; anything else, even VANTIK3, is
    // ignored. An accepted program is clamped to 0..190 (500 gives 190, -7 gives 0), and an
    // oscillator to 0..31 (40 gives 31, -3 gives 0).
    const Case cases[] = {
        {"a current state", variant(none), Expected{otherSaved, 3, 2}},
        {"the tag in lower case", variant([](ChunkParts& s) { s.tag = "vantik2"; }), Expected{otherSaved, 3, 2}},
        {"the older tag", variant([](ChunkParts& s) { s.tag = "Vantik"; }), Expected{otherSaved, 3, 2}},
        {"another tag", variant([](ChunkParts& s) { s.tag = "Other"; }), std::nullopt},
        {"a tag that only begins like ours", variant([](ChunkParts& s) { s.tag = "VANTIK3"; }), std::nullopt},
        {"version 1", variant([&](ChunkParts& s) {
             s.version = "1";
             s.patch = legacyText;
         }),
         Expected{asVersion1, 3, 2}},
        {"no version: read as version 1", variant([&](ChunkParts& s) {
             // A missing version is read like version 1, as is version 0.
             s.version.reset();
             s.patch = legacyText;
         }),
         Expected{asVersion1, 3, 2}},
        {"version 0: read as version 1", variant([&](ChunkParts& s) {
             s.version = "0";
             s.patch = legacyText;
         }),
         Expected{asVersion1, 3, 2}},
        {"version 2", variant([&](ChunkParts& s) {
             s.version = "2";
             s.patch = legacyText;
         }),
         Expected{asVersion2, 3, 2}},
        {"version 3 keeps the wavetable numbers and the three-band gains",
         variant([&](ChunkParts& s) { s.patch = legacyText; }), Expected{legacyText, 3, 2}},
        {"a newer version", variant([](ChunkParts& s) { s.version = "4"; }), std::nullopt},
        {"patch text that is not ours", variant([](ChunkParts& s) {
             // Unreadable patch text rejects the whole chunk, so program 9 is not applied either.
             s.patch = "hello";
             s.program = 9;
         }),
         std::nullopt},
        {"the header in capitals", variant([&](ChunkParts& s) { s.patch = "VANTIK 1" + otherText.substr(8); }),
         std::nullopt},
        {"a parameter value that is no number",
         variant([&](ChunkParts& s) { s.patch = otherText + "filter.cutoff loud\n"; }), std::nullopt},
        {"no patch text", variant([](ChunkParts& s) { s.patch.reset(); }), std::nullopt},
        {"a program beyond the last keeps the restored sound", variant([](ChunkParts& s) { s.program = 500; }),
         Expected{otherSaved, 190, 2}},
        {"a negative program keeps the restored sound", variant([](ChunkParts& s) { s.program = -7; }),
         Expected{otherSaved, 0, 2}},
        {"the last program", variant([](ChunkParts& s) { s.program = 190; }), Expected{otherSaved, 190, 2}},
        {"no program, oscillator or size", variant([](ChunkParts& s) {
             // A missing program or oscillator falls back to 0, and without size attributes none
             // is saved.
             s.program.reset();
             s.osc.reset();
         }),
         Expected{otherSaved, 0, 0}},
        {"an oscillator beyond 31", variant([](ChunkParts& s) { s.osc = 40; }), Expected{otherSaved, 3, 31}},
        {"a negative oscillator", variant([](ChunkParts& s) { s.osc = -3; }), Expected{otherSaved, 3, 0}},
        {"an editor size", variant([](ChunkParts& s) {
             s.uiW = 1920;
             s.uiH = 1080;
         }),
         Expected{otherSaved, 3, 2, 1920, 1080}},
        {"a negative width: no size is saved again", variant([](ChunkParts& s) {
             // A non-positive width drops the size altogether, so the valid height of 300 is not
             // saved either.
             s.uiW = -5;
             s.uiH = 300;
         }),
         Expected{otherSaved, 3, 2}},
        {"garbage bytes", garbage, std::nullopt},
        {"an empty chunk", juce::MemoryBlock(), std::nullopt},
        {"a truncated chunk", truncated, std::nullopt},
        {"another plug-in's chunk", th::chunkOf(foreign), std::nullopt},
        {"the element as text without the binary header", plainText, std::nullopt},
    };

    auto plugin = th::load();
    ASSERT_NE(plugin.instance, nullptr);
    auto& p = *plugin.instance;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restoring the baseline before each case means an ignored chunk is compared with the
        // baseline and not with the previous case's result.
        th::restorePluginChunk(p, Baseline().chunk());
        const juce::MemoryBlock before = th::pluginChunk(p);
        ASSERT_EQ(vantik::test::textDifference(th::savedPatchText(p), textOf(Baseline().patch)), "");

        th::restorePluginChunk(p, c.chunk);
        const juce::MemoryBlock after = th::pluginChunk(p);
        if (!c.accepted) {
            // An ignored chunk must leave the whole saved chunk byte for byte as it was.
            EXPECT_EQ(th::chunkDifference(after, before), "")
                << "an ignored chunk changes nothing: sound, program, oscillator, size";
            continue;
        }
        const auto element = th::chunkElement(after);
        ASSERT_NE(element, nullptr);
        const std::string saved = element->getStringAttribute("patch").toStdString();
        EXPECT_EQ(vantik::test::textDifference(saved, c.accepted->patch), "");
        EXPECT_EQ(element->getIntAttribute("program", -1), c.accepted->program);
        EXPECT_EQ(element->getIntAttribute("osc", -1), c.accepted->osc);
        // Both size attributes are expected only when the expected width is positive.
        EXPECT_EQ(element->hasAttribute("uiW"), c.accepted->uiW > 0);
        EXPECT_EQ(element->hasAttribute("uiH"), c.accepted->uiW > 0);
        if (c.accepted->uiW > 0) {
            EXPECT_EQ(element->getIntAttribute("uiW"), c.accepted->uiW);
            EXPECT_EQ(element->getIntAttribute("uiH"), c.accepted->uiH);
        }
    }

    // After all of it the plug-in still plays.
    vh::RenderOptions o;
    o.seconds = 0.5;
    const float peak = peakOf(vh::render(p, vh::notesToSequence({{60, 0.0, 0.3, 110}}), o));
    EXPECT_TRUE(std::isfinite(peak));
    // A peak above 0.001 means the note was audible and not silent.
    EXPECT_GT(peak, 0.001f);
}

}  // namespace
