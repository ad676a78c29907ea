// Routes dragged from the macro knobs onto destination knobs, in a hosted window with real pointer and key
// events: from the main row and from the MODULATION panel, onto the main surface and into an open sub-panel,
// from the macros that stand beside an open page onto its knobs and onto the knobs under the dimmer, through
// pages opened by resting on their buttons, and drags that end on nothing or by Escape.

#include "tests/hosted_editor/HostedEditorFixture.h"
#include "tests/hosted_editor/HostedPointer.h"

#include "editor/EditorLayout.h"
#include "editor/EditorPage.h"
#include "patch/Patch.h"
#include "tools/host/lib/EditorInput.h"
#include "tools/host/lib/EditorPageClicks.h"

#include <sstream>
#include <vector>

namespace vantik::testing_host {
namespace {
namespace vh = vantik::host;
namespace L = vantik::ui::layout;
namespace Page = vantik::ui::EditorPage;

constexpr int kMainRowKnobs = 11;
constexpr int kCutoff = 0, kM1 = 6;
// In the panels: MODULATION's M5 and FILTER 2's CUT 2, by their place in the panel's grid.
constexpr int kModulationM5 = 16, kFilter2Drive = 1, kFilter2Cut2 = 6, kUnisonDetune = 1, kFxMix1 = 1;
constexpr int kFxSlotKnobs = 5;
// A sub-panel's viewport lies this far inside the panel; MODULATION's four rows are 58 units taller than it.
const juce::Point<int> kViewportOffset{14, 48};
constexpr int kModulationScrolledToEnd = 58;
constexpr unsigned long kEscape = 0xff1b;  // X key symbol

juce::Rectangle<float> mainRowKnob(int i)
{
    const int x0 = (L::kKnobRowSpan - L::kKnobPitchX * kMainRowKnobs) / 2;
    return juce::Rectangle<int>(x0 + L::kKnobPitchX * i, L::kMainKnobRowY, L::kKnobWidth, L::kKnobHeight).toFloat();
}

// The oscillator row: LEVEL, PITCH, FINE, POSITION, PAN.
juce::Rectangle<float> oscRowKnob(int i)
{
    const int x0 = (L::kKnobRowSpan - L::kKnobPitchX * 5) / 2;
    return juce::Rectangle<int>(x0 + L::kKnobPitchX * i, L::kOscKnobRowY, L::kKnobWidth, L::kKnobHeight).toFloat();
}

juce::Rectangle<float> subPanelKnob(int k, int scrolledBy)
{
    const auto origin = L::kSubPanelRect.getTopLeft() + kViewportOffset - juce::Point<int>(0, scrolledBy);
    return (L::gridCell(k, L::kGridColumns, L::kGridMargin) + origin).toFloat();
}

// Macro k of M1..M4 while a page with destinations is open: beside the page, over the dimmer.
juce::Rectangle<float> raisedMacro(int k, juce::Rectangle<int> page) { return L::raisedMacroCell(k, page).toFloat(); }

// A macro drag starts from the caption strip under the dial; a drop lands anywhere on the knob.
juce::Point<float> caption(juce::Rectangle<float> knob) { return {knob.getCentreX(), knob.getBottom() - 11.0f}; }
juce::Point<float> dial(juce::Rectangle<float> knob) { return {knob.getCentreX(), knob.getY() + 49.0f}; }

// One routing cell as the saved patch text holds it; src -1 when the text has no such line.
vantik::ModRoute savedRoute(juce::AudioPluginInstance& instance, int dest, int cell)
{
    vantik::ModRoute route;
    std::istringstream text(savedPatchText(instance));
    const std::string prefix = "mod." + std::to_string(dest) + "." + std::to_string(cell) + ".";
    for (std::string line; std::getline(text, line);) {
        if (line.rfind(prefix + "src ", 0) == 0)
            route.src = std::stoi(line.substr(prefix.size() + 4));
        else if (line.rfind(prefix + "depth ", 0) == 0)
            route.depth = std::stof(line.substr(prefix.size() + 6));
    }
    return route;
}

// A point the drag passes, where it rests until the page its button opens shows (in that page's rectangle, in
// plate units: the window's scale is applied when the picture is looked at).
struct Stop {
    juce::Point<float> at;
    juce::Rectangle<int> opens;
};

TEST(HostedMacroDrags, EveryMacroRouteLandsAsTheDragFromM1OntoCutoffDoes)
{
    const Stop restOnGear{L::kGearButton.toFloat().getCentre(), L::kPageRects[Page::Gear]};
    const auto restOnGearItem = [](int page, juce::Rectangle<int> panel) {
        return Stop{vh::menuItemCentre(Page::Gear, page - Page::Filter2), panel};
    };
    // FX keeps its knobs below the equaliser strip: its viewport starts 306 units down.
    const auto fxKnob = [](int k) {
        return (L::gridCell(k, L::kGridColumns, L::kGridMargin) + L::kFxPanelRect.getTopLeft()
                + juce::Point<int>(14, 306))
            .toFloat();
    };
    struct Case {
        const char* what;
        int page;
        juce::Point<float> from;
        std::vector<Stop> stops;
        juce::Point<float> to;
        int dest, source;
        bool fromInsidePage;
        // The first motion after the press, in one step (none: a slow start of a few units toward the target).
        juce::Point<float> quickStart{};
        // Escape pressed before the pointer goes on to the target and lets go: the drag ends there.
        bool escapeFirst = false;
        int width = vh::kPlateWidth;
    };
    // Between the title and the preset arrows lies only the background.
    const juce::Point<float> background(350.0f, 34.0f);
    constexpr int kPosition = 3;
    // From beside FILTER 2 onto CUTOFF under the dimmer: the page steps aside as the drag leaves it and the macro
    // column, and comes back once the drag has ended.
    const Case dimmedDrop{.what = "M1 from beside FILTER 2 onto CUTOFF, under the dimmer",
                          .page = Page::Filter2,
                          .from = caption(raisedMacro(0, L::kSubPanelRect)),
                          .stops = {},
                          .to = dial(mainRowKnob(kCutoff)),
                          .dest = vantik::ModDest::FilterCutoff,
                          .source = vantik::ModSource::Macro1,
                          .fromInsidePage = false};
    auto dimmedDropAt2560 = dimmedDrop;
    dimmedDropAt2560.what = "M1 from beside FILTER 2 onto CUTOFF, under the dimmer, at 2560 wide";
    dimmedDropAt2560.width = 2 * vh::kPlateWidth;
    const Case cases[] = {
        {"M1 onto CUTOFF",
         Page::None,
         caption(mainRowKnob(kM1)),
         {},
         dial(mainRowKnob(kCutoff)),
         vantik::ModDest::FilterCutoff,
         vantik::ModSource::Macro1,
         false},
        {"M5 from the MODULATION panel onto CUTOFF",
         Page::Modulation,
         caption(subPanelKnob(kModulationM5, kModulationScrolledToEnd)),
         {},
         dial(mainRowKnob(kCutoff)),
         vantik::ModDest::FilterCutoff,
         vantik::ModSource::Macro5,
         true},
        {"M1 onto CUT 2 with FILTER 2 open",
         Page::Filter2,
         caption(raisedMacro(0, L::kSubPanelRect)),
         {},
         dial(subPanelKnob(kFilter2Cut2, 0)),
         vantik::ModDest::Filter2Cutoff,
         vantik::ModSource::Macro1,
         false},
        {"M4 onto DETUNE with UNISON open",
         Page::Unison,
         caption(raisedMacro(3, L::kSubPanelRect)),
         {},
         dial(subPanelKnob(kUnisonDetune, 0)),
         vantik::ModDest::UnisonDetune,
         vantik::ModSource::Macro4,
         false},
        {"M1 onto MIX 1 with FX open",
         Page::Fx,
         caption(raisedMacro(0, L::kFxPanelRect)),
         {},
         dial(fxKnob(kFxMix1)),
         vantik::ModDest::Fx1Mix,
         vantik::ModSource::Macro1,
         false},
        {"M2 onto MIX 2 with FX open",
         Page::Fx,
         caption(raisedMacro(1, L::kFxPanelRect)),
         {},
         dial(fxKnob(kFxMix1 + kFxSlotKnobs)),
         vantik::ModDest::Fx2Mix,
         vantik::ModSource::Macro2,
         false},
        {"M3 onto MIX 3 with FX open",
         Page::Fx,
         caption(raisedMacro(2, L::kFxPanelRect)),
         {},
         dial(fxKnob(kFxMix1 + 2 * kFxSlotKnobs)),
         vantik::ModDest::Fx3Mix,
         vantik::ModSource::Macro3,
         false},
        {"M5 onto DRIVE, resting on GEAR and on its FILTER 2 item",
         Page::Modulation,
         caption(subPanelKnob(kModulationM5, kModulationScrolledToEnd)),
         {restOnGear, restOnGearItem(Page::Filter2, L::kSubPanelRect)},
         dial(subPanelKnob(kFilter2Drive, 0)),
         vantik::ModDest::FilterDrive,
         vantik::ModSource::Macro5,
         true},
        {"M1 onto MIX 1, resting on GEAR and on its FX item",
         Page::None,
         caption(mainRowKnob(kM1)),
         {restOnGear, restOnGearItem(Page::Fx, L::kFxPanelRect)},
         dial(fxKnob(kFxMix1)),
         vantik::ModDest::Fx1Mix,
         vantik::ModSource::Macro1,
         false},
        {.what = "M1 pulled 15 units up at once, then onto POSITION",
         .page = Page::None,
         .from = caption(mainRowKnob(kM1)),
         .stops = {},
         .to = dial(oscRowKnob(kPosition)),
         .dest = vantik::ModDest::OscPosition,
         .source = vantik::ModSource::Macro1,
         .fromInsidePage = false,
         .quickStart = {0.0f, -15.0f}},
        dimmedDrop,
        dimmedDropAt2560,
        {.what = "M5 from the MODULATION panel onto CUTOFF, resting on GEAR on the way",
         .page = Page::Modulation,
         .from = caption(subPanelKnob(kModulationM5, kModulationScrolledToEnd)),
         .stops = {restOnGear},
         .to = dial(mainRowKnob(kCutoff)),
         .dest = vantik::ModDest::FilterCutoff,
         .source = vantik::ModSource::Macro5,
         .fromInsidePage = true},
        {.what = "M5 from the MODULATION panel onto CUTOFF, resting on GEAR and on its FILTER 2 item on the way",
         .page = Page::Modulation,
         .from = caption(subPanelKnob(kModulationM5, kModulationScrolledToEnd)),
         .stops = {restOnGear, restOnGearItem(Page::Filter2, L::kSubPanelRect)},
         .to = dial(mainRowKnob(kCutoff)),
         .dest = vantik::ModDest::FilterCutoff,
         .source = vantik::ModSource::Macro5,
         .fromInsidePage = true},
        {.what = "M5 from the MODULATION panel, resting on GEAR, let go on the background",
         .page = Page::Modulation,
         .from = caption(subPanelKnob(kModulationM5, kModulationScrolledToEnd)),
         .stops = {restOnGear},
         .to = background,
         .dest = vantik::ModDest::FilterCutoff,
         .source = -1,
         .fromInsidePage = true},
        {.what = "M5 from the MODULATION panel, resting on GEAR, Escape, then let go on CUTOFF",
         .page = Page::Modulation,
         .from = caption(subPanelKnob(kModulationM5, kModulationScrolledToEnd)),
         .stops = {restOnGear},
         .to = dial(mainRowKnob(kCutoff)),
         .dest = vantik::ModDest::FilterCutoff,
         .source = -1,
         .fromInsidePage = true,
         .escapeFirst = true},
    };
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    const auto withoutRoutes = pluginChunk(*plugin.instance);
    AudioThread audio(*plugin.instance);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restorePluginChunk(*plugin.instance, withoutRoutes);
        ASSERT_EQ(savedRoute(*plugin.instance, c.dest, 0).src, -1);
        vh::EditorWindow window(*plugin.instance);
        ASSERT_TRUE(window.isOpen());
        if (c.width != vh::kPlateWidth) {
            window.resize(c.width, c.width * vh::kPlateHeight / vh::kPlateWidth);
            ASSERT_EQ(window.width(), c.width);
        }
        HostedPointer pointer(window);
        ASSERT_TRUE(pointer.usable());
        // The live displays move while the notes play, so the window never settles: a few frames' time instead.
        vh::pumpMessages(300);
        for (const auto& at : vh::clicksForPage(c.page))
            window.click(at);
        if (c.fromInsidePage) {
            // The panel's last row shows its caption strips only when the panel is scrolled to its end. The
            // wheel turns over the gap between the first two columns, where no knob takes it.
            const auto gap = subPanelKnob(0, 0).getTopRight() + juce::Point<float>(5.0f, 200.0f);
            pointer.moveTo(gap);
            pointer.wheelNotches(10);
        }
        pointer.away();
        // Plate rectangles in the window's pixels, where the window's pictures show them.
        const auto inWindow = [&window](juce::Rectangle<int> plateArea) {
            return (plateArea.toFloat() * ((float) window.width() / (float) vh::kPlateWidth))
                .getSmallestIntegerContainer();
        };
        const auto page = L::kSubPanelRect.toFloat();
        // The page the drag started from comes back as it was unless the drop lands in a page the drag opened;
        // a page the drop lands in shows the new route.
        const bool landsInOpenedPage = !c.stops.empty() && c.stops.back().opens.toFloat().contains(c.to);
        const bool landsInStartPage =
            c.stops.empty() && !c.fromInsidePage && c.page != Page::None
            && (c.page == Page::Fx ? L::kFxPanelRect : L::kSubPanelRect).toFloat().contains(c.to);
        const bool pageComesBack = c.page != Page::None && !landsInOpenedPage && !landsInStartPage;
        juce::Image pageBefore;
        // On a loaded machine the scrolling may pause for a moment: the page counts as scrolled once it has
        // stayed the same over two steady pictures in a row.
        for (int tries = 0; tries < 10 && pageComesBack; ++tries) {
            auto settled = steadyPicture(window, page);
            if (pageBefore.isValid() && differingShare(settled, pageBefore, 2) == 0.0)
                break;
            pageBefore = settled;
        }

        pointer.moveTo(c.from);
        pointer.press();
        const auto first = c.stops.empty() ? c.to : c.stops[0].at;
        auto at = c.from + c.quickStart;
        if (c.quickStart.isOrigin()) {
            // A hand starts slowly: the drag begins after the first few units, while the pointer is still on the
            // caption strip.
            at = c.from + (first - c.from) * (8.0f / c.from.getDistanceFrom(first));
            pointer.glide(c.from, at, 4);
        } else {
            pointer.moveTo(at);
        }
        for (const auto& stop : c.stops) {
            pointer.glide(at, stop.at);
            at = stop.at;
            const auto opens = inWindow(stop.opens);
            const auto arrived = window.capture().getClippedImage(opens);
            bool opened = false;
            for (int waited = 0; waited < 10000 && !opened; waited += 100) {
                vh::pumpMessages(100);
                opened = differingShare(window.capture().getClippedImage(opens), arrived, 16) > 0.05;
            }
            ASSERT_TRUE(opened) << "resting there opened nothing: " << keepPicture(window.capture(), "rest");
        }
        if (c.escapeFirst) {
            ASSERT_TRUE(vh::pressKey(window, kEscape));
            vh::pumpMessages(150);
        }
        pointer.glide(at, c.to);
        pointer.release();
        pointer.away();

        if (pageBefore.isValid()) {
            // The page that stepped aside for the drag is back, scrolled as it was. It comes back once the drag
            // has ended, after any drop, so the routes below are final by then.
            bool back = false;
            for (int waited = 0; waited < 20000 && !back; waited += 100) {
                vh::pumpMessages(100);
                back = differingShare(window.capture().getClippedImage(inWindow(L::kSubPanelRect)), pageBefore, 16)
                       < 0.001;
            }
            EXPECT_TRUE(back) << keepPicture(window.capture(), "page-after-drag") << " / "
                              << keepPicture(pageBefore, "page-before-drag");
        }

        auto route = savedRoute(*plugin.instance, c.dest, 0);
        for (int waited = 0; waited < 5000 && route.src != c.source; waited += 50) {
            vh::pumpMessages(50);
            route = savedRoute(*plugin.instance, c.dest, 0);
        }
        EXPECT_EQ(route.src, c.source);
        if (c.source >= 0) {
            EXPECT_FLOAT_EQ(route.depth, 0.35f);
        }
        EXPECT_EQ(savedRoute(*plugin.instance, c.dest, 1).src, -1);
    }
}

}  // namespace
}  // namespace vantik::testing_host
