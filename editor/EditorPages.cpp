// Pages over the main surface and the placement of every component on the plate.

#include "editor/EditorImpl.h"

#include "editor/DragPageOpener.h"
#include "editor/EditorLayout.h"
#include "editor/components/Dimmer.h"
#include "editor/components/EqStrip.h"
#include "editor/components/Knob.h"
#include "editor/components/Meter.h"
#include "editor/components/OscButton.h"
#include "editor/components/Overlay.h"
#include "editor/components/SearchBox.h"
#include "editor/components/TextButtonSkin.h"
#include "editor/components/VoiceLed.h"
#include "editor/components/WaveformView.h"
#include "plugin/VantikAudioProcessor.h"

#include <algorithm>
#include <utility>

using namespace vantik::ui;
namespace L = vantik::ui::layout;

namespace vantik::ui {

// Lays out a sub-panel's visible children on a knob grid in child order. Hidden children keep
// their old bounds and take no cell, so the visible ones close up. The content is never smaller
// than 200 x 40, so an empty panel still gets a size: zero items give a 1 x 1 grid shape.
void layoutPanelGrid(juce::Component& content)
{
    juce::Array<juce::Component*> items;
    for (auto* child : content.getChildren())
        if (child->isVisible())
            items.add(child);
    const auto shape = L::gridShape(items.size());
    content.setSize(std::max(L::kKnobPitchX * shape.columns - 2, 200), std::max(L::kKnobPitchY * shape.rows - 2, 40));
    for (int k = 0; k < items.size(); ++k)
        items[k]->setBounds(L::gridCell(k, shape.columns, L::kGridMargin));
}

// Works like the plain grid, but the content is as wide as its parent allows. A parent 968 wide
// gives available = 960, and the content becomes 968 wide unless the grid itself needs more. With
// no parent, or a narrow one, kFxMinContentWidth sets the floor. The height is the grid's rows
// plus the top margin, with no minimum.
void layoutFxPanel(juce::Component& content)
{
    juce::Array<juce::Component*> items;
    for (auto* child : content.getChildren())
        if (child->isVisible())
            items.add(child);
    auto* parent = content.getParentComponent();
    const int available =
        parent != nullptr ? std::max(parent->getWidth() - 8, L::kFxMinContentWidth) : L::kFxMinContentWidth;
    const auto shape = L::gridShape(items.size());
    for (int k = 0; k < items.size(); ++k)
        items[k]->setBounds(L::gridCell(k, shape.columns, L::kGridMargin));
    content.setSize(std::max(available + 8, L::kKnobPitchX * shape.columns - 2),
                    L::kGridMargin + L::kKnobPitchY * shape.rows);
}

void layoutKnobRow(const std::vector<Knob*>& row, int y)
{
    // Centres the row in kKnobRowSpan: x0 is half of the span left over after n pitches, so a
    // shorter row sits further in. x0 goes negative when the knobs need more than the span.
    // Callers pass only non-null knobs.
    const int x0 = (L::kKnobRowSpan - L::kKnobPitchX * (int) row.size()) / 2;
    for (size_t i = 0; i < row.size(); ++i)
        row[i]->setBounds(x0 + L::kKnobPitchX * (int) i, y, L::kKnobWidth, L::kKnobHeight);
}

}  // namespace vantik::ui

// Fixed pages map to their own overlays. Any page from Filter2 up maps to subPanels[page -
// Filter2], so Modulation (7) is index 2. None, an unknown number or an index past the end gives
// nullptr.
Overlay* VantikEditor::Impl::pageOverlay(int page) const
{
    switch (page) {
    case EditorPage::Gear:
        return gearPage.get();
    case EditorPage::Presets:
        return presetsPage.get();
    case EditorPage::Shapes:
        return shapesPage.get();
    case EditorPage::Randomize:
        return randomizePage.get();
    default:
        break;
    }
    const int index = page - EditorPage::Filter2;
    if (index >= 0 && index < (int) subPanels.size())
        return subPanels[(size_t) index].get();
    return nullptr;
}

void VantikEditor::Impl::hidePages()
{
    currentPage = EditorPage::None;
    if (dimmer != nullptr)
        dimmer->setVisible(false);
    // Closing an overlay also collapses it to zero size, not just hides it.
    const auto close = [](Overlay* page) {
        if (page != nullptr) {
            page->setVisible(false);
            page->setBounds(0, 0, 0, 0);
        }
    };
    close(gearPage.get());
    close(presetsPage.get());
    close(shapesPage.get());
    close(randomizePage.get());
    for (auto& panel : subPanels)
        close(panel.get());
    // The raised controls go back home last, after every page is closed.
    lowerRaisedControls();
}

void VantikEditor::Impl::showPage(int page)
{
    // Closing everything first keeps at most one page open and returns any raised controls before
    // new ones are chosen. currentPage is set even when that page's overlay is null; then nothing
    // shows and the dimmer stays hidden.
    hidePages();
    currentPage = page;
    const auto showDimmer = [this] {
        if (dimmer != nullptr) {
            dimmer->setVisible(true);
            dimmer->setBounds(L::kPlate);
            dimmer->toFront(false);
        }
    };
    // The order of calls sets the stacking. The dimmer comes to the front first, then the controls
    // raised beside the page, then the page itself, so all of them sit above the dimmed plate.
    const auto open = [this, &showDimmer](Overlay& overlay, juce::Rectangle<int> bounds) {
        showDimmer();
        overlay.setVisible(true);
        overlay.setBounds(bounds);
        raiseAbovePage(overlay);
        overlay.toFront(false);
    };

    if (page == EditorPage::Gear && gearPage != nullptr) {
        open(*gearPage, L::kPageRects[EditorPage::Gear]);
        // Here the gear items are laid out as a grid. Whenever layout() runs while this page is
        // visible, it stacks them as a menu column instead.
        layoutPanelGrid(gearPage->content);
    } else if (page == EditorPage::Presets && presetsPage != nullptr) {
        open(*presetsPage, L::kPageRects[EditorPage::Presets]);
        presetsPage->resized();
        rebuildPresetRows();
        if (searchBox != nullptr && searchBox->isShowing())
            searchBox->grabKeyboardFocus();
    } else if (page == EditorPage::Shapes && shapesPage != nullptr) {
        open(*shapesPage, L::kPageRects[EditorPage::Shapes]);
        shapesPage->resized();
        rebuildWaveRows();
    } else if (page == EditorPage::Randomize && randomizePage != nullptr) {
        open(*randomizePage, L::kPageRects[EditorPage::Randomize]);
        randomizePage->resized();
        // The full layout runs because layout() sizes the randomize content only while that page
        // is visible, which it now is.
        layout();
    } else if (page >= EditorPage::Filter2) {
        const size_t index = (size_t) (page - EditorPage::Filter2);
        if (index < subPanels.size() && subPanels[index] != nullptr) {
            auto& panel = *subPanels[index];
            // FX takes the wider and taller rectangle; every other sub-panel shares kSubPanelRect.
            open(panel, &panel == fxPanel ? L::kFxPanelRect : L::kSubPanelRect);
            panel.resized();
        }
    }
}

void VantikEditor::Impl::raiseAbovePage(const Overlay& page)
{
    // Each entry pairs a control with where it should stand while the page is open. Its home is
    // read from its bounds at this point, before it moves.
    std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> beside;
    if (&page == presetsPage.get()) {
        // The preset arrows step the program with the page open, and its rows follow; they lie above the page.
        beside = {{&presetPrev, presetPrev.getBounds()}, {&presetNext, presetNext.getBounds()}};
    } else if (&page == shapesPage.get()) {
        // So do the wave arrows, moved out of the list's way to either side of the page.
        beside = {{&wavePrev, L::kWavePrevBesideShapes}, {&waveNext, L::kWaveNextBesideShapes}};
    } else if (holdsDestinations(page)) {
        // Over a panel with destinations the macros stay usable, so routes can be dragged onto them.
        const auto macros = mainRowMacros();
        // At most four macros are raised, taken in the order of knobs. Any further macro stays
        // under the dimmer. For a sub-panel whose right edge is at 1020, the column is centred at
        // x = (1020 + 1280) / 2 = 1150.
        for (size_t k = 0; k < macros.size() && (int) k < L::kRaisedMacroCount; ++k)
            beside.emplace_back(macros[k], L::raisedMacroCell((int) k, page.getBounds()));
    }
    for (const auto& [control, bounds] : beside) {
        raisedControls.push_back({control, control->getBounds(), bounds});
        // The dimmer and whatever it covers show around the control's own drawing.
        bufferToDeviceImage(*control);
        control->toFront(false);
    }
    // Moves each recorded control to its place beside the page.
    placeRaisedControls();
}

void VantikEditor::Impl::lowerRaisedControls()
{
    // std::exchange empties the list before the loop runs, so a later placeRaisedControls, such as
    // the one in layout(), finds nothing to move.
    for (const auto& raised : std::exchange(raisedControls, {})) {
        raised.control->setBounds(raised.home);
        // Back on the plate, the control buffers against the plate's backdrop again instead of
        // against the dimmer.
        bufferToDeviceImage(*raised.control, plateBackdrop(*raised.control));
        raised.control->repaint();
    }
}

// layout() calls this right after it lays out the main knob row; without it, raised macros would
// be pulled back to their row positions under the dimmer.
void VantikEditor::Impl::placeRaisedControls()
{
    for (const auto& raised : raisedControls) {
        raised.control->setBounds(raised.beside);
        raised.control->repaint();
    }
}

std::vector<Knob*> VantikEditor::Impl::mainRowMacros() const
{
    // Macros are the knobs with a non-negative dragSource that sit directly on the plate, in the
    // order of knobs. Knobs inside panels never count.
    std::vector<Knob*> macros;
    for (const auto& knob : knobs)
        if (knob->dragSource >= 0 && knob->getParentComponent() == editor.getPlate())
            macros.push_back(knob.get());
    return macros;
}

bool VantikEditor::Impl::holdsDestinations(const Overlay& panel) const
{
    // True when at least one knob with a non-negative modDest is a direct child of the panel's
    // content.
    return std::any_of(knobs.begin(), knobs.end(), [&panel](const auto& knob) {
        return knob->modDest >= 0 && knob->getParentComponent() == &panel.content;
    });
}

void VantikEditor::Impl::modulationDragStarted(const juce::DragAndDropTarget::SourceDetails& details)
{
    auto* source = details.sourceComponent.get();
    if (dragPageOpener != nullptr)
        dragPageOpener->dragStarted(source);
    auto* page = pageOverlay(currentPage);
    // The page and its scroll position are recorded so that modulationDragEnded can put them back,
    // and routeDropped is cleared for this drag.
    dragStartPage = currentPage;
    dragStartScroll = page != nullptr ? page->viewport.getViewPosition() : juce::Point<int>();
    routeDropped = false;
    // With no page open, or no source component, there is nothing to hide or watch.
    if (page == nullptr || source == nullptr)
        return;
    if (!page->isParentOf(source)) {
        // From beside the page (a macro raised over the dimmer): the page stays while the drag is over it or its
        // source, and steps aside as the drag leaves them, so that the knobs under the dimmer take the drop.
        const auto sourceArea = editor.getPlate()->getLocalArea(source, source->getLocalBounds());
        if (dragPageOpener != nullptr)
            dragPageOpener->watchOpenPage(currentPage, page->getBounds().getUnion(sourceArea).toFloat());
        return;
    }
    // The dragged knob stays the mouse's target while hidden, so the drag goes on with the page away.
    hidePages();
}

void VantikEditor::Impl::modulationDragEnded()
{
    // Both exchanges reset the drag state for the next drag, whichever branch returns.
    const int opened = dragPageOpener != nullptr ? dragPageOpener->dragEnded() : EditorPage::None;
    const int startPage = std::exchange(dragStartPage, EditorPage::None);
    // While a page the drag opened shows, the dimmer covers the rest: a drop that landed, landed in that page.
    if (std::exchange(routeDropped, false) && opened != EditorPage::None && currentPage == opened)
        return;
    // The drag left the same page showing, so nothing is reopened and the scroll is left alone.
    if (currentPage == startPage)
        return;
    // Reopens the page the drag started on. If no page was open at the start, showPage(None)
    // closes whatever the drag opened. The scroll position is restored only after resized() has
    // laid the page out again.
    showPage(startPage);
    editor.resized();
    if (auto* overlay = pageOverlay(startPage))
        overlay->viewport.setViewPosition(dragStartScroll);
}

DragPageOpener::PageButton VantikEditor::Impl::pageButtonAt(juce::Point<float> platePoint) const
{
    // Outside the GEAR page, the only target is the gear button, which opens GEAR.
    if (currentPage != EditorPage::Gear) {
        const auto gear = gearButton.getBounds().toFloat();
        return gear.contains(platePoint) ? DragPageOpener::PageButton{EditorPage::Gear, gear}
                                         : DragPageOpener::PageButton{};
    }
    auto* plate = editor.getPlate();
    // With GEAR open, item j opens page Filter2 + j, so the seventh item (j = 6) opens Fx (11).
    // Item areas are converted to plate coordinates to match platePoint, and items that are not
    // showing are skipped.
    for (size_t j = 0; j < gearItems.size(); ++j) {
        auto& item = *gearItems[j];
        const auto area = plate->getLocalArea(&item, item.getLocalBounds()).toFloat();
        if (item.isShowing() && area.contains(platePoint))
            return {EditorPage::Filter2 + (int) j, area};
    }
    return {};
}

void VantikEditor::Impl::openSubPanel(int index)
{
    // index counts from Filter2: 0 opens Filter2 (5) and 6 opens Fx (11).
    showPage(index + EditorPage::Filter2);
    editor.resized();
}

void VantikEditor::Impl::refreshAfterUndo()
{
    // When there is nothing to undo, nothing is refreshed.
    if (!processor.undoPatch())
        return;
    presetName.text = processor.getProgramName(processor.getCurrentProgram());
    presetName.repaint();
    refreshOscPanel();
}

void VantikEditor::Impl::layout()
{
    presetPrev.setBounds(L::kPresetPrev);
    presetName.setBounds(L::kPresetName);
    presetNext.setBounds(L::kPresetNext);
    if (voiceLed != nullptr)
        voiceLed->setBounds(L::kVoiceLed);
    diceButton.setBounds(L::kDiceButton);
    gearButton.setBounds(L::kGearButton);
    if (waveformView != nullptr)
        waveformView->setBounds(L::kWaveformView);
    wavePrev.setBounds(L::kWavePrev);
    waveName.setBounds(L::kWaveName);
    waveNext.setBounds(L::kWaveNext);
    if (meter != nullptr)
        meter->setBounds(L::kMeter);
    // The buttons step 38 px apart and are 34 wide, leaving 4 px between them; button 2 sits at x
    // = 34 + 76 = 110.
    for (size_t i = 0; i < oscButtons.size(); ++i)
        oscButtons[i]->setBounds(L::kOscButtonX + L::kOscButtonStep * (int) i, L::kOscButtonY, L::kOscButtonWidth,
                                 L::kOscButtonHeight);
    oscLabel.setBounds(L::kOscLabel);
    oscOn.setBounds(L::kOscOn);

    std::vector<Knob*> oscRow;
    for (auto* knob : oscKnobs)
        if (knob != nullptr)
            oscRow.push_back(knob);
    layoutKnobRow(oscRow, L::kOscKnobRowY);

    // The main row is every knob parented directly on the plate except the oscillator knobs. Knobs
    // on panels are left out by their parent, while raised macros are still plate children and get
    // their row place here too.
    std::vector<Knob*> mainRow;
    for (auto& knob : knobs)
        if (knob->getParentComponent() == editor.getPlate()
            && std::find(oscKnobs.begin(), oscKnobs.end(), knob.get()) == oscKnobs.end())
            mainRow.push_back(knob.get());
    layoutKnobRow(mainRow, L::kMainKnobRowY);
    placeRaisedControls();

    if (gearPage != nullptr && gearPage->isVisible()) {
        // GEAR items stack as a menu column at least 196 wide. Item k starts at y = margin + 44k
        // and is 36 tall, leaving 8 px between items.
        const int w = std::max(gearPage->viewport.getWidth(), L::kMenuMinWidth);
        auto& content = gearPage->content;
        for (int k = 0; k < content.getNumChildComponents(); ++k)
            content.getChildComponent(k)->setBounds(L::kGridMargin, L::kGridMargin + L::kMenuItemPitch * k,
                                                    w - 2 * L::kGridMargin, L::kMenuItemHeight);
        content.setSize(w, std::max(L::kGridMargin + L::kMenuItemPitch * content.getNumChildComponents(), 40));
    }

    for (auto& panel : subPanels) {
        if (panel == nullptr || !panel->isVisible())
            continue;
        if (panel.get() == fxPanel)
            layoutFxPanel(panel->content);
        else
            layoutPanelGrid(panel->content);
    }

    if (randomizePage != nullptr && randomizePage->isVisible()) {
        // Visible children stack down from the top margin. Sliders are 24 tall and everything else
        // 36, each followed by one margin, so a slider then a button ends at margin + 24 + margin
        // + 36 + margin.
        int y = L::kGridMargin;
        auto& content = randomizePage->content;
        for (auto* child : content.getChildren()) {
            if (!child->isVisible())
                continue;
            const int h =
                dynamic_cast<juce::Slider*>(child) != nullptr ? L::kRandomizeSliderHeight : L::kMenuItemHeight;
            child->setBounds(L::kGridMargin, y, L::kRandomizeItemWidth, h);
            y += h + L::kGridMargin;
        }
        // The content is one item wide plus a margin on each side. Its height is where the stack
        // ended, at least 40.
        content.setSize(L::kRandomizeItemWidth + 2 * L::kGridMargin, std::max(y, 40));
    }
}
