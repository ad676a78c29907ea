// The component tree after build: children of the plate in order, the knobs and their bindings, hidden pages.

#include "tests/editor/EditorFixture.h"

#include "editor/components/EqStrip.h"
#include "editor/components/Knob.h"
#include "editor/components/SearchBox.h"

namespace vantik::test {
namespace {

// Adds nothing to the fixture; the name only groups these tests.
class ComponentTree : public EditorFixture {};

// Lists names in child order, so index i matches getChildComponent(i).
juce::StringArray childNames(juce::Component& parent)
{
    juce::StringArray names;
    for (auto* child : parent.getChildren())
        names.add(child->getName());
    return names;
}

TEST_F(ComponentTree, ThePlateHoldsSeventyThreeChildrenInDrawingOrder)
{
    openEditor();
    auto& im = impl();
    // Expected indexes: waveform, meter and LED at 0 to 2, 32 oscillator buttons at 3 to 34, seven
    // header controls at 35 to 41, oscillator knobs at 42 to 46, wave controls at 47 to 49, knobs
    // 5 to 15 at 50 to 60, four pages at 61 to 64, seven sub-panels, and the dimmer at 72.
    std::vector<juce::Component*> expected{im.waveformView.get(), im.meter.get(), im.voiceLed.get()};
    for (auto& b : im.oscButtons)
        expected.push_back(b.get());
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &im.oscLabel, &im.oscOn, &im.presetPrev, &im.presetNext, &im.presetName, &im.diceButton, &im.gearButton})
        expected.push_back(c);
    for (auto* k : im.oscKnobs)
        expected.push_back(k);
    for (juce::Component* c : std::initializer_list<juce::Component*>{&im.wavePrev, &im.waveNext, &im.waveName})
        expected.push_back(c);
    for (size_t k = 5; k < 16; ++k)
        expected.push_back(im.knobs[k].get());
    for (juce::Component* c : std::initializer_list<juce::Component*>{im.gearPage.get(), im.presetsPage.get(),
                                                                      im.shapesPage.get(), im.randomizePage.get()})
        expected.push_back(c);
    for (auto& p : im.subPanels)
        expected.push_back(p.get());
    expected.push_back(im.dimmer.get());

    // Asserted so that the loop below never indexes past the 73 expected entries.
    ASSERT_EQ(plate().getNumChildComponents(), 73);
    for (int i = 0; i < 73; ++i)
        EXPECT_EQ(plate().getChildComponent(i), expected[(size_t) i]) << "child " << i << " " << childNames(plate())[i];

    const auto names = childNames(plate());
    EXPECT_EQ(names[3], "osc1");
    EXPECT_EQ(names[34], "osc32");
    EXPECT_EQ(names[42], "osc1.level");
    EXPECT_EQ(names[50], "filter.cutoff");
    EXPECT_EQ(names[60], "master");
    EXPECT_EQ(names[62], "overlay");
    EXPECT_EQ(names[72], "overlay");
    // The search field and the equaliser strip live on their pages; the tooltip window on the editor.
    EXPECT_EQ(im.searchBox->getParentComponent(), im.presetsPage.get());
    EXPECT_EQ(im.eqStrip->getParentComponent(), im.fxPanel);
    EXPECT_EQ(im.eqStrip->getName(), "graphic-eq");
    EXPECT_EQ(im.tooltipWindow->getParentComponent(), editor.get());
}

TEST_F(ComponentTree, EveryKnobIsBoundToItsParameterAndDestination)
{
    openEditor();
    auto& im = impl();
    // 90 is 5 + 11 + 9 + 12 + 20 + 4 + 5 + 9 + 15, the section sizes listed below, so FILTER 2
    // starts at index 16, MODULATION at 37 and FX at 75.
    ASSERT_EQ(im.knobs.size(), 90u);

    struct Case {
        size_t index;
        const char* id;
        const char* label;
        int modDest;
        int dragSource;
    };
    // Knob order: 5 oscillator knobs, 11 main row, then FILTER 2 (9), ENVELOPES (12), MODULATION (20),
    // UNISON (4), ARPEGGIATOR (5), SETTINGS (9), FX (15).
    const Case cases[] = {
        {5, "filter.cutoff", "CUTOFF", ModDest::FilterCutoff, -1},
        {6, "filter.res", "RES", ModDest::FilterRes, -1},
        {11, "macro1", "M1", -1, ModSource::Macro1},
        {14, "macro4", "M4", -1, ModSource::Macro4},
        {15, "master", "MASTER", -1, -1},
        {17, "filter.drive", "DRIVE", ModDest::FilterDrive, -1},
        {22, "filter2.cutoff", "CUT 2", ModDest::Filter2Cutoff, -1},
        {24, "filter.route", "ROUTE", -1, -1},
        {25, "env2.a", "ENV2 A", -1, -1},
        {36, "env4.r", "ENV4 R", -1, -1},
        {37, "slot1.mode", "MODE 1", -1, -1},
        {52, "slot4.smooth", "SMOOTH 4", -1, -1},
        {53, "macro5", "M5", -1, ModSource::Macro5},
        {56, "macro8", "M8", -1, ModSource::Macro8},
        {58, "unison.detune", "DETUNE", ModDest::UnisonDetune, -1},
        {61, "arp.mode", "MODE", -1, -1},
        {66, "tune", "TUNE", -1, -1},
        {74, "vel.sens", "VELOCITY", -1, -1},
        {75, "fx1.type", "TYPE 1", -1, -1},
        {76, "fx1.mix", "MIX 1", ModDest::Fx1Mix, -1},
        {86, "fx3.mix", "MIX 3", ModDest::Fx3Mix, -1},
        {89, "fx3.c", "C 3", -1, -1},
    };
    for (const auto& c : cases) {
        const auto& k = *im.knobs[c.index];
        EXPECT_EQ(k.getName(), c.id) << c.index;
        EXPECT_EQ(k.label, c.label) << c.index;
        EXPECT_EQ(k.modDest, c.modDest) << c.index;
        EXPECT_EQ(k.dragSource, c.dragSource) << c.index;
        EXPECT_NE(k.parameter, nullptr) << c.id;
    }
    // Only knobs named macro may act as drag sources, and there are eight of them: M1 to M4 in the
    // main row and M5 to M8 in MODULATION.
    int sources = 0;
    for (auto& k : im.knobs)
        if (k->dragSource >= 0) {
            ++sources;
            EXPECT_TRUE(k->getName().startsWith("macro")) << k->getName();
        }
    EXPECT_EQ(sources, 8);
}

TEST_F(ComponentTree, EveryPageStartsHiddenWithEmptyBounds)
{
    openEditor();
    auto& im = impl();
    EXPECT_EQ(im.currentPage, ui::EditorPage::None);
    // Steps through every page id from Gear to Fx, so this relies on those ids being contiguous.
    for (int page = ui::EditorPage::Gear; page <= ui::EditorPage::Fx; ++page) {
        auto* overlay = im.pageOverlay(page);
        ASSERT_NE(overlay, nullptr) << page;
        EXPECT_FALSE(overlay->isVisible()) << page;
        EXPECT_EQ(overlay->getBounds(), juce::Rectangle<int>()) << page;
        EXPECT_EQ(overlay->getName(), "overlay");
    }
    EXPECT_FALSE(im.dimmer->isVisible());
}

TEST_F(ComponentTree, TheSelectedOscillatorIsRestoredWhenTheEditorIsBuilt)
{
    // Stored on the processor before the editor exists, so the value must come from the build
    // itself.
    processor.selectedOsc.store(7);
    openEditor();
    EXPECT_EQ(impl().selectedOsc, 7);
    EXPECT_EQ(impl().presetName.text, "Init");
}

TEST_F(ComponentTree, RandomisingPassesScopeAndAmountAndKeepsThePageOpen)
{
    auto& e = openEditor();
    auto& im = impl();
    e.showPage(ui::EditorPage::Randomize);
    im.mutateAmount->setValue(0.25);

    // The same scope and amount on a twin processor with the same generator state give the same patch.
    VantikAudioProcessor twin;
    twin.randomState = processor.randomState;
    twin.mutateWithUndo(1, 0.25f);

    events().click(centreOf(*im.randomizeItems[1]));
    EXPECT_TRUE(samePatch(processor.snapshotPatch(), twin.snapshotPatch()));
    EXPECT_EQ(im.currentPage, ui::EditorPage::Randomize);
    EXPECT_TRUE(im.randomizePage->isVisible());
    EXPECT_EQ(processor.undoHistory.size(), 1u);
}

}  // namespace
}  // namespace vantik::test
