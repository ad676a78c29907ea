// Pages open one at a time in their rectangles over the dimmer; the layout places every component where the
// layout tables say; panel grids size their contents.

#include "tests/editor/EditorFixture.h"

#include "editor/EditorLayout.h"

#include <algorithm>

namespace vantik::test {
namespace {

namespace L = ui::layout;

// Adds nothing to EditorFixture; its openEditor, impl, plate and event helpers do the work.
class PagesLayout : public EditorFixture {};

TEST_F(PagesLayout, EachPageOpensInItsRectangleAndClosesTheOneBefore)
{
    struct Case {
        int page;
        juce::Rectangle<int> bounds;
    };
    // All six sub-panels share (260, 90, 760, 520); Gear, Presets, Shapes, Randomize and Fx each
    // have their own rectangle.
    const Case cases[] = {
        {ui::EditorPage::Gear, {960, 60, 280, 420}},        {ui::EditorPage::Presets, {200, 70, 880, 560}},
        {ui::EditorPage::Shapes, {280, 108, 720, 520}},     {ui::EditorPage::Randomize, {860, 64, 340, 280}},
        {ui::EditorPage::Filter2, {260, 90, 760, 520}},     {ui::EditorPage::Envelopes, {260, 90, 760, 520}},
        {ui::EditorPage::Modulation, {260, 90, 760, 520}},  {ui::EditorPage::Unison, {260, 90, 760, 520}},
        {ui::EditorPage::Arpeggiator, {260, 90, 760, 520}}, {ui::EditorPage::Settings, {260, 90, 760, 520}},
        {ui::EditorPage::Fx, {160, 16, 960, 688}},
    };
    auto& e = openEditor();
    auto& im = impl();
    int previous = ui::EditorPage::None;
    for (const auto& c : cases) {
        // Pages are shown in sequence without closing in between, so each showPage must hide the
        // page before it.
        e.showPage(c.page);
        auto* overlay = im.pageOverlay(c.page);
        EXPECT_EQ(im.currentPage, c.page);
        EXPECT_TRUE(overlay->isVisible()) << c.page;
        EXPECT_EQ(overlay->getBounds(), c.bounds) << c.page;
        EXPECT_TRUE(im.dimmer->isVisible());
        // The dimmer covers the whole plate whichever page is open.
        EXPECT_EQ(im.dimmer->getBounds(), L::kPlate);
        // The page lies above the dimmer, the dimmer above the main surface.
        EXPECT_GT(plate().getIndexOfChildComponent(overlay), plate().getIndexOfChildComponent(im.dimmer.get()));
        if (previous != ui::EditorPage::None) {
            // A closed page is hidden and also given empty bounds.
            EXPECT_FALSE(im.pageOverlay(previous)->isVisible()) << previous;
            EXPECT_EQ(im.pageOverlay(previous)->getBounds(), juce::Rectangle<int>()) << previous;
        }
        previous = c.page;
    }
    // A number past the last page keeps currentPage at that value but leaves every overlay, pages
    // 1 to 11, hidden.
    e.showPage(12);  // beyond the pages: nothing shows, the number is kept
    EXPECT_EQ(im.currentPage, 12);
    for (int page = 1; page <= 11; ++page)
        EXPECT_FALSE(im.pageOverlay(page)->isVisible());
}

TEST_F(PagesLayout, TheMainSurfaceMatchesTheLayoutTables)
{
    openEditor();
    auto& im = impl();
    struct Case {
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    const Case cases[] = {
        {&im.presetPrev, L::kPresetPrev},
        {&im.presetName, L::kPresetName},
        {&im.presetNext, L::kPresetNext},
        {im.voiceLed.get(), L::kVoiceLed},
        {&im.diceButton, L::kDiceButton},
        {&im.gearButton, L::kGearButton},
        {im.waveformView.get(), L::kWaveformView},
        {&im.wavePrev, L::kWavePrev},
        {&im.waveName, L::kWaveName},
        {&im.waveNext, L::kWaveNext},
        {im.meter.get(), L::kMeter},
        {&im.oscLabel, L::kOscLabel},
        {&im.oscOn, L::kOscOn},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.component->getBounds(), c.bounds) << c.component->getName();
    // The 32 oscillator buttons sit 38 apart, each 34 wide, so button 31 starts at x 34 + 1178 =
    // 1212.
    EXPECT_EQ(im.oscButtons[0]->getBounds(), juce::Rectangle<int>(34, 344, 34, 40));
    EXPECT_EQ(im.oscButtons[31]->getBounds(), juce::Rectangle<int>(34 + 38 * 31, 344, 34, 40));

    // Knob cells are 104 wide on a 114 step, leaving a 10-pixel gap. The oscillator knobs have
    // their own vector. The main row uses knobs 5 to 15, starting at x 18.
    const int oscX[] = {360, 474, 588, 702, 816};
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(im.oscKnobs[(size_t) j]->getBounds(), juce::Rectangle<int>(oscX[j], 428, 104, 120));
    const int mainX[] = {18, 132, 246, 360, 474, 588, 702, 816, 930, 1044, 1158};
    for (int j = 0; j < 11; ++j)
        EXPECT_EQ(im.knobs[(size_t) (5 + j)]->getBounds(), juce::Rectangle<int>(mainX[j], 568, 104, 120));
}

TEST_F(PagesLayout, ControlsAboveAnOpenPageStandBesideItAndGoHomeWhenItCloses)
{
    auto& e = openEditor();
    auto& im = impl();
    std::vector<juce::Component*> macros;
    // The macros are knobs from index 11 on, that is the seventh main knob (x 702) and those after
    // it.
    for (int k = 0; k < L::kRaisedMacroCount; ++k)
        macros.push_back(im.knobs[(size_t) (5 + 6 + k)].get());
    const std::vector<juce::Component*> presetArrows{&im.presetPrev, &im.presetNext};
    const std::vector<juce::Component*> waveArrows{&im.wavePrev, &im.waveNext};
    std::vector<juce::Component*> candidates = macros;
    candidates.insert(candidates.end(), presetArrows.begin(), presetArrows.end());
    candidates.insert(candidates.end(), waveArrows.begin(), waveArrows.end());
    // Home positions are taken with no page open, before any case runs.
    std::vector<juce::Rectangle<int>> home;
    for (auto* c : candidates)
        home.push_back(c->getBounds());

    struct Case {
        int page;
        std::vector<juce::Component*> raised;
    };
    // Each case names the controls the page lifts above the dimmer. Every other candidate must
    // stay where it was.
    const Case cases[] = {
        {ui::EditorPage::Gear, {}},           {ui::EditorPage::Presets, presetArrows},
        {ui::EditorPage::Shapes, waveArrows}, {ui::EditorPage::Randomize, {}},
        {ui::EditorPage::Filter2, macros},    {ui::EditorPage::Envelopes, {}},
        {ui::EditorPage::Modulation, {}},     {ui::EditorPage::Unison, macros},
        {ui::EditorPage::Arpeggiator, {}},    {ui::EditorPage::Settings, {}},
        {ui::EditorPage::Fx, macros},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        e.showPage(c.page);
        const auto page = im.pageOverlay(c.page)->getBounds();
        const int dimmerIndex = plate().getIndexOfChildComponent(im.dimmer.get());
        for (size_t i = 0; i < candidates.size(); ++i) {
            auto* control = candidates[i];
            const bool raised = std::find(c.raised.begin(), c.raised.end(), control) != c.raised.end();
            // A control counts as raised exactly when its child index on the plate is above the
            // dimmer's.
            EXPECT_EQ(plate().getIndexOfChildComponent(control) > dimmerIndex, raised) << control->getName();
            if (!raised) {
                EXPECT_EQ(control->getBounds(), home[i]) << control->getName();
                continue;
            }
            // A raised control stays on the plate, clear of the page and of every other raised
            // control.
            EXPECT_TRUE(L::kPlate.contains(control->getBounds())) << control->getName();
            EXPECT_FALSE(control->getBounds().intersects(page)) << control->getName();
            for (auto* other : c.raised)
                EXPECT_TRUE(other == control || !other->getBounds().intersects(control->getBounds()));
        }
        if (c.raised == macros) {
            // The macro cells depend on the page's rectangle, so they are checked against
            // raisedMacroCell for that page.
            for (int k = 0; k < L::kRaisedMacroCount; ++k)
                EXPECT_EQ(macros[(size_t) k]->getBounds(), L::raisedMacroCell(k, page));
        }
        // After the page is hidden and the editor laid out again, every candidate must be back at
        // its home bounds.
        im.hidePages();
        e.resized();
        for (size_t i = 0; i < candidates.size(); ++i)
            EXPECT_EQ(candidates[i]->getBounds(), home[i]) << candidates[i]->getName();
    }
}

TEST_F(PagesLayout, PanelGridsPlaceTheirItemsAndSizeTheirContent)
{
    struct Case {
        int items;
        int width;
        int height;
    };
    // Cells are 104 x 120 on steps of 114 and 130, five to a row, starting at 8. So 5 items give a
    // width of 8 + 5 x 104 + 4 x 10 = 568. 12 items fill 3 rows for a height of 8 + 3 x 120 + 2 x
    // 10 = 388. Zero or one item still gets 200 x 128.
    const Case cases[] = {{0, 200, 128}, {1, 200, 128}, {4, 454, 128}, {5, 568, 128}, {12, 568, 388}};
    for (const auto& c : cases) {
        juce::Component content;
        std::vector<std::unique_ptr<juce::Component>> items;
        for (int i = 0; i < c.items; ++i) {
            items.push_back(std::make_unique<juce::Component>());
            content.addAndMakeVisible(*items.back());
        }
        ui::layoutPanelGrid(content);
        EXPECT_EQ(content.getWidth(), c.width) << c.items;
        EXPECT_EQ(content.getHeight(), c.height) << c.items;
        if (c.items == 12) {
            // Item 4 ends the first row; item 11 = 2 x 5 + 1 sits in row 2, column 1.
            EXPECT_EQ(items[4]->getBounds(), juce::Rectangle<int>(8 + 114 * 4, 8, 104, 120));
            EXPECT_EQ(items[11]->getBounds(), juce::Rectangle<int>(8 + 114, 8 + 260, 104, 120));
        }
    }
}

TEST_F(PagesLayout, TheModulationPanelScrollsAndTheFxPanelTakesOneRowPerSlot)
{
    auto& e = openEditor();
    auto& im = impl();
    e.showPage(ui::EditorPage::Modulation);
    // Index 2 of subPanels is taken here as the panel that the Modulation page shows.
    auto& modulation = *im.subPanels[2];
    EXPECT_EQ(modulation.content.getWidth(), 568);
    // 518 = 8 + 4 x 120 + 3 x 10 means four rows, 58 pixels more than the 460-high viewport, so
    // the panel scrolls.
    EXPECT_EQ(modulation.content.getHeight(), 518);
    EXPECT_EQ(modulation.viewport.getHeight(), 460);
    auto* mode2 = modulation.content.getChildComponent(4);
    EXPECT_EQ(mode2->getName(), "slot2.mode");
    EXPECT_EQ(mode2->getBounds().getY(), 8);
    auto* macro5 = modulation.content.getChildComponent(16);
    EXPECT_EQ(macro5->getName(), "macro5");
    // Child 16 = 3 x 5 + 1 lands in row 3, column 1.
    EXPECT_EQ(macro5->getBounds(), juce::Rectangle<int>(8 + 114, 8 + 390, 104, 120));

    e.showPage(ui::EditorPage::Fx);
    auto& fx = *im.fxPanel;
    EXPECT_EQ(im.eqStrip->getBounds(), juce::Rectangle<int>(20, 50, 920, 248));
    // The viewport starts 8 below the 248-high equaliser strip: 50 + 248 + 8 = 306.
    EXPECT_EQ(fx.viewport.getBounds(), juce::Rectangle<int>(14, 306, 932, 370));
    EXPECT_EQ(fx.content.getWidth(), 932);
    EXPECT_EQ(fx.content.getHeight(), 398);
    // Each effect slot has five children on one row, with rows 130 apart whatever the slot's knob
    // count.
    for (int slot = 0; slot < 3; ++slot)
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(fx.content.getChildComponent(slot * 5 + k)->getY(), 8 + 130 * slot);
}

TEST_F(PagesLayout, GearItemsFormAListAndRandomizeStacksItsControls)
{
    auto& e = openEditor();
    auto& im = impl();
    e.showPage(ui::EditorPage::Gear);
    // Seven gear rows of 236 x 36 on a 44 step; the content is 8 + 236 + 8 = 252 wide and 8 + 6 x
    // 44 + 36 + 8 = 316 high.
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(im.gearItems[(size_t) k]->getBounds(), juce::Rectangle<int>(8, 8 + 44 * k, 236, 36));
    EXPECT_EQ(im.gearPage->content.getBounds().getWidth(), 252);
    EXPECT_EQ(im.gearPage->content.getBounds().getHeight(), 316);

    e.showPage(ui::EditorPage::Randomize);
    // The slider at y 140, 24 high, sits between the third item (ending at 132) and the fourth at
    // 172. The content ends at 172 + 36 + 8 = 216.
    const int ys[] = {8, 52, 96, 172};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(im.randomizeItems[(size_t) k]->getBounds(), juce::Rectangle<int>(8, ys[k], 300, 36));
    EXPECT_EQ(im.mutateAmount->getBounds(), juce::Rectangle<int>(8, 140, 300, 24));
    EXPECT_EQ(im.randomizePage->content.getWidth(), 316);
    EXPECT_EQ(im.randomizePage->content.getHeight(), 216);
}

TEST_F(PagesLayout, GearItemsOpenTheirPanelsAboveTheDimmer)
{
    auto& e = openEditor();
    auto& im = impl();
    e.showPage(ui::EditorPage::Gear);
    // Gear item 3 opens the Unison panel, which replaces the gear page rather than stacking over
    // it.
    events().click(centreOf(*im.gearItems[3]));
    EXPECT_EQ(im.currentPage, ui::EditorPage::Unison);
    EXPECT_FALSE(im.gearPage->isVisible());
    EXPECT_TRUE(im.dimmer->isVisible());
    EXPECT_GT(plate().getIndexOfChildComponent(im.subPanels[3].get()),
              plate().getIndexOfChildComponent(im.dimmer.get()));
    // A click on the dimmer closes the page.
    events().click(windowPoint({100, 700}));
    // The click at (100, 700) falls left of the Unison rectangle, which starts at x 260, so it
    // lands on the dimmer.
    EXPECT_EQ(im.currentPage, ui::EditorPage::None);
    EXPECT_FALSE(im.subPanels[3]->isVisible());
}

TEST_F(PagesLayout, ToggleButtonsCloseTheirOwnPageAndTheDiceReopensRandomize)
{
    openEditor();
    auto& im = impl();
    auto ev = events();
    struct Case {
        juce::Button* button;
        int page;
        bool toggles;
    };
    // toggles says whether a second click on the same button closes the page. The dice instead
    // opens Randomize again.
    const Case cases[] = {{&im.gearButton, ui::EditorPage::Gear, true},
                          {&im.presetName, ui::EditorPage::Presets, true},
                          {&im.waveName, ui::EditorPage::Shapes, true},
                          {&im.diceButton, ui::EditorPage::Randomize, false}};
    for (const auto& c : cases) {
        c.button->triggerClick();
        ev.move({1, 1});
        pumpMessages(30);
        EXPECT_EQ(im.currentPage, c.page);
        c.button->triggerClick();
        pumpMessages(30);
        // hidePages resets the editor between cases, so each button starts with no page open.
        EXPECT_EQ(im.currentPage, c.toggles ? ui::EditorPage::None : c.page);
        im.hidePages();
    }
}

TEST_F(PagesLayout, TheLayoutAuditPassesOnTheMainSurfaceAndEveryPage)
{
    auto& e = openEditor();
    // The audit runs once with no page and once with each page open. It must pass and write
    // nothing to the report.
    EXPECT_EQ(e.pageCount(), 12);
    for (int page = 0; page < e.pageCount(); ++page) {
        e.showPage(page);
        juce::String report;
        EXPECT_TRUE(e.auditLayout(&report)) << "page " << page << ": " << report;
        EXPECT_TRUE(report.isEmpty());
    }
}

}  // namespace
}  // namespace vantik::test
