// The editor's knob in its window: value text, drags, double-click, menu, modulation drag and drop, rings,
// and what the host sees of it.

#include "tests/editor/EditorFixture.h"

#include "editor/EditorPage.h"
#include "editor/EditorResources.h"
#include "editor/components/EqStrip.h"
#include "editor/components/Knob.h"
#include "patch/Patch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace vantik::test {
namespace {

using vantik::ui::Knob;

// Drives the editor's knobs with simulated mouse events inside an open editor window. The tests
// check value text, tooltips, menus, modulation drops and ring drawing against the processor's
// parameters and route table. HostView listens on the processor and records gesture begins, ends
// and value changes the way a host would see them. The KnobInWindow fixture opens the editor in
// SetUp and supplies the shared helpers: finding a visible knob, setting values, synthetic drags,
// writing route rows and clicking menu items through the popup's own peer. Most helpers pump the
// message loop after acting, so queued updates land before a test reads anything back.
const auto kLeft = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
const auto kShift = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);

// What a host sees of the parameters: gestures, and value changes inside and outside them.
class HostView : public juce::AudioProcessorListener {
public:
    // Registers itself on construction and unregisters in the destructor, so a HostView records
    // only while its scope lasts; tests open one block per scenario to get a fresh record.
    explicit HostView(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~HostView() override { processor.removeListener(this); }

    // Every change is logged by index. It counts as outside a gesture only when no begin is open
    // at that moment, whatever index the open gesture belongs to.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        changes.push_back(index);
        if (open.empty())
            changesOutsideGesture++;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        // open keeps begun but not yet ended indices, duplicates included, so two begins of one
        // index need two ends before changes count as outside again.
        begins.push_back(index);
        open.push_back(index);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        ends.push_back(index);
        // Only the first matching entry leaves open. An end with no matching begin is still logged
        // in ends but leaves open unchanged.
        if (auto it = std::find(open.begin(), open.end(), index); it != open.end())
            open.erase(it);
    }

    juce::AudioProcessor& processor;
    // changes, begins and ends keep arrival order, so tests can compare them with exact vectors.
    std::vector<int> changes, begins, ends, open;
    int changesOutsideGesture = 0;
};

// Each test starts with the editor open at its design width, so window coordinates and plate
// coordinates agree for the event helpers.
class KnobInWindow : public EditorFixture {
protected:
    void SetUp() override
    {
        openEditor();
        ASSERT_EQ(editor->getWidth(), VantikEditor::kDesignWidth);  // window and plate pixels are the same
    }

    // Matches on component name and skips knobs that are not showing, so a knob on an inactive
    // page is not found. On a miss it records a non-fatal failure and returns null, which callers
    // stop on with ASSERT_NE.
    Knob* knob(const juce::String& id)
    {
        for (auto& k : impl().knobs)
            if (k->getName() == id && k->isShowing())
                return k.get();
        ADD_FAILURE() << "no visible knob " << id;
        return nullptr;
    }

    // Dereferences the lookup with no check, so id must name an existing parameter.
    juce::RangedAudioParameter& parameter(const juce::String& id) { return *processor.getParameterById(id); }

    void setNormalised(const juce::String& id, float value)
    {
        // Goes through setValueNotifyingHost, as host automation would, then pumps a few rounds so
        // the knob can pick up the new value before the caller reads it.
        parameter(id).setValueNotifyingHost(value);
        pumpMessages(5);
    }

    juce::Point<float> faceCentre(Knob& k) { return centreOf(k.face); }
    juce::Point<float> captionPoint(Knob& k)
    {
        // The point 8 px above the knob's bottom edge, centred horizontally, converted to editor
        // coordinates; on a 104 x 120 knob that is (52, 112) in the knob's own coordinates.
        return editor->getLocalPoint(&k, juce::Point<float>((float) k.getWidth() / 2, (float) k.getHeight() - 8));
    }

    // A press at from, held moves by delta in steps (with moveMods), a release at the end.
    void dragBy(juce::Point<float> from, juce::Point<float> delta, juce::ModifierKeys pressMods = {},
                juce::ModifierKeys moveMods = {}, int steps = 20)
    {
        auto ev = events();
        ev.move(from, pressMods);
        // The press adds the left-button flag to pressMods, while every step carries moveMods
        // instead, so a test can hold Shift at the press and not during the movement, or the other
        // way round.
        ev.press(from, pressMods.withFlags(juce::ModifierKeys::leftButtonModifier));
        // Steps land at equal fractions of delta, and the last one lands exactly on from + delta;
        // with 20 steps and a delta of (140, 0), each step moves 7 px.
        for (int i = 1; i <= steps; ++i)
            ev.press(from + delta * ((float) i / (float) steps),
                     moveMods.withFlags(juce::ModifierKeys::leftButtonModifier));
        // The release carries moveMods without the button flag, ending the drag at the final
        // point.
        ev.release(from + delta, moveMods);
        pumpMessages(20);
    }

    void setRoutes(int dest, std::initializer_list<ModRoute> cells)
    {
        // Works on a copy read from the processor and publishes it whole, so the other destination
        // rows keep their cells.
        auto e = processor.readExtras();
        int k = 0;
        // The whole row is emptied first. The listed cells then fill from index 0 in the given
        // order, so the list must not be longer than the row.
        for (auto& c : e.route[dest])
            c = ModRoute{};
        for (const auto& c : cells)
            e.route[dest][k++] = c;
        processor.publishExtras(e);
    }

    // A modulation drag counts as running while the editor's plate reports an active
    // drag-and-drop.
    bool dragRunning() { return editor->getPlate()->isDragAndDropActive(); }

    static bool sameRoutes(const PatchExtras& a, const PatchExtras& b)
    {
        // Compares only the route tables, byte for byte, and ignores the rest of the extras.
        return std::memcmp(a.route, b.route, sizeof a.route) == 0;
    }

    // The menu window the framework opened, or null.
    static juce::Component* openMenuWindow(juce::Component* except)
    {
        // Walks peers from last to first and returns the first showing top-level component, other
        // than except, that has children. When except is null, the editor's own window qualifies
        // too.
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (auto* c = &juce::ComponentPeer::getPeer(i)->getComponent(); c != except && c->isShowing())
                if (c->getNumChildComponents() > 0)
                    return c;
        return nullptr;
    }

    // Chooses the menu item with the given text by pointing at it and clicking, through the menu's own peer.
    static bool chooseMenuItem(juce::Component& menu, const juce::String& text)
    {
        for (auto* item : menu.getChildren()) {
            auto* handler = item->getAccessibilityHandler();
            // Items are matched by accessibility title, so only item components that carry a
            // handler can be chosen. The first match is clicked and any later ones are ignored.
            if (handler == nullptr || handler->getTitle() != text)
                continue;
            // Events go to the menu's own peer, because the popup is a window separate from the
            // editor.
            PeerEvents ev(menu);
            const auto at = menu.getLocalPoint(item, item->getLocalBounds().toFloat().getCentre());
            ev.move(at);
            pumpMessages(300);  // the menu ignores a release in its first 250 ms
            ev.press(at);
            pumpMessages(60);
            ev.release(at);
            // The pumps after the press and the release let the menu act on each event and run the
            // chosen item's callback before the caller checks the result.
            pumpMessages(60);
            return true;
        }
        // Returned when no child carries the given title.
        return false;
    }
};

TEST_F(KnobInWindow, ValueTextCarriesTheUnitOfItsIdentifier)
{
    struct Case {
        const char* id;
        const char* unit;
    };
    // Every row checks unitForParameter. Only rows whose id names a real parameter continue to the
    // value-text and tooltip checks below.
    const Case cases[] = {
        {"filter2.cutoff", "Hz"},
        {"master", "dB"},
        {"eq.g3", "dB"},
        {"osc1.pitch", "st"},
        {"osc1.fine", "cents"},
        {"tune", "cents"},
        {"env1.a", "s"},
        {"env1.r", "s"},
        {"glide", "s"},
        {"bpm", "bpm"},
        {"env1.s", ""},
        {"filter.res", ""},
        {"cutoff.pitch", "Hz"},
        {"eq.pitch", "dB"},
        {"osc1.pitch.fine", "st"},
        {"Cutoff", ""},
        {"env1.ar", ""},
        {"env4.d", "s"},
        {"fx1.a", ""},
        {"fx3.a", ""},
        {"fx2.c", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vantik::ui::unitForParameter(c.id), c.unit) << c.id;
        auto* p = processor.getParameterById(c.id);
        // Built directly with destination -1 and never added to the editor, so only its own text
        // logic is exercised.
        Knob k(processor, *editor, "CAP", c.id, -1);
        // An id with no parameter leaves the knob with no attachment and an empty value text,
        // rather than failing.
        if (p == nullptr) {
            EXPECT_EQ(k.valueText(), "") << c.id << " names no parameter";
            EXPECT_TRUE(k.attachment == nullptr);
            continue;
        }
        const auto text = k.valueText();
        // fromFirstOccurrenceOf gives empty when the text has no space, so unitless rows expect a
        // bare number. The number part, or the whole text when there is no space, must be at most
        // 8 characters.
        EXPECT_EQ(text.fromFirstOccurrenceOf(" ", false, false), c.unit) << c.id << ": " << text;
        EXPECT_LE(text.upToFirstOccurrenceOf(" ", false, false).length(), 8) << c.id;
        // The tooltip is the caption, a colon and the value text, and the dial face carries the
        // same tooltip so hovering either part shows one text.
        EXPECT_EQ(k.getTooltip(), "CAP: " + text) << c.id;
        EXPECT_EQ(k.face.getTooltip(), k.getTooltip()) << c.id;
    }
}

// Whole-number and on/off parameters show the whole number the sound uses; continuous ones the digits their unit
// needs, so a default reads as it was set.
TEST_F(KnobInWindow, ValueTextsShowWholeNumbersAndOnlyTheDigitsTheUnitNeeds)
{
    // A marker value: rows that hold it set the parameter's default instead of a plain value.
    constexpr float kDefault = -1000.0f;
    struct Case {
        const char* id;
        float value;  // plain value, or kDefault
        const char* text;
    };
    const Case cases[] = {
        {"filter.type", 3.0f, "3"},
        {"filter2.on", 0.0f, "0"},
        {"filter2.on", 1.0f, "1"},
        {"arp.mode", 1.428571f, "1"},
        {"arp.mode", 3.6f, "4"},
        {"osc1.octave", -2.0f, "-2"},
        {"polyphony", kDefault, "8"},
        {"filter2.cutoff", kDefault, "180 Hz"},
        {"filter.cutoff", kDefault, "12000 Hz"},
        {"filter.cutoff", 440.4f, "440 Hz"},
        {"master", kDefault, "-6 dB"},
        {"eq.g3", -4.26f, "-4.3 dB"},
        {"env1.a", kDefault, "0.005 s"},
        {"env1.r", 12.0f, "12 s"},
        {"osc1.pitch", 7.25f, "7.25 st"},
        {"osc1.fine", -3.14159f, "-3.1 cents"},
        {"bpm", kDefault, "110 bpm"},
        {"osc1.level", kDefault, "0.72"},
        {"filter.res", kDefault, "0.1"},
        {"osc1.pan", -0.0001f, "0"},
        {"unison.voices", 2.6f, "2.6"},  // a float row, even with whole-number bounds
        {"filter.env", -63.98765f, "-63.988"},
    };
    for (const auto& c : cases) {
        auto& p = parameter(c.id);
        // Plain values go through convertTo0to1 first. The rows expect stepped parameters to round
        // to the nearest whole number (arp.mode 3.6 reads "4"), and a tiny negative pan to read
        // "0" with no sign.
        setNormalised(c.id, c.value == kDefault ? p.getDefaultValue() : p.convertTo0to1(c.value));
        // A fresh knob is built after the value is set, so its text reflects that value.
        Knob k(processor, *editor, "CAP", c.id, -1);
        EXPECT_EQ(k.valueText(), juce::String(c.text)) << c.id << " at " << c.value;
        EXPECT_EQ(k.getTooltip(), juce::String("CAP: ") + c.text) << c.id;
    }
    // The knobs the editor shows, as they are.
    setNormalised("filter2.cutoff", parameter("filter2.cutoff").getDefaultValue());
    const auto& knobs = impl().knobs;
    // Uses find_if over all knobs instead of knob(), so the editor's filter2.cutoff knob is found
    // even while its page is not showing.
    const auto shown =
        std::find_if(knobs.begin(), knobs.end(), [](const auto& k) { return k->getName() == "filter2.cutoff"; });
    ASSERT_NE(shown, knobs.end());
    EXPECT_EQ((*shown)->valueText(), "180 Hz");
}

TEST_F(KnobInWindow, ADragOf140PixelsCoversTheRangeAnd900WithShift)
{
    struct Case {
        juce::Point<float> delta;
        juce::ModifierKeys pressMods;
        juce::ModifierKeys moveMods;
        float change;
    };
    // change is the normalised value reached from 0. 140 px without Shift, or 900 px with Shift,
    // covers the whole range, so 70 px and 450 px give 0.5. The last row expects Shift held only
    // at the press to leave the movement at the normal rate.
    const Case cases[] = {
        {{70, 0}, {}, {}, 0.5f},          {{140, 0}, {}, {}, 1.0f},
        {{0, -70}, {}, {}, 0.5f},         {{35, -35}, {}, {}, 0.5f},  // right and up add up
        {{450, 0}, kShift, kShift, 0.5f}, {{900, 0}, kShift, kShift, 1.0f},
        {{450, 0}, {}, kShift, 0.5f},  // Shift pressed during the drag counts from the next movement
        {{70, 0}, kShift, {}, 0.5f},
    };
    auto* k = knob("filter.res");
    ASSERT_NE(k, nullptr);
    for (const auto& c : cases) {
        // Each case restarts from 0, so the value reached equals the expected change.
        setNormalised("filter.res", 0.0f);
        dragBy(faceCentre(*k), c.delta, c.pressMods, c.moveMods);
        EXPECT_NEAR(parameter("filter.res").getValue(), c.change, 0.01f) << c.delta.toString();
        // After the release, no case may leave the knob dragging or the editor counting an open
        // interaction.
        EXPECT_FALSE(k->dragging);
        EXPECT_EQ(editor->interactionCount, 0);
    }
    // Dragging down from the bottom stops at 0.
    setNormalised("filter.res", 0.3f);
    // 100 px down from 0.3 would reach about 0.3 - 100/140 ≈ -0.41, so the result shows clamping
    // at 0.
    dragBy(faceCentre(*k), {0, 100});
    EXPECT_FLOAT_EQ(parameter("filter.res").getValue(), 0.0f);
}

TEST_F(KnobInWindow, EachDragIsOneGestureAndBindingChangesNothing)
{
    auto* k = knob("filter.res");
    ASSERT_NE(k, nullptr);
    const int index = parameter("filter.res").getParameterIndex();
    {
        HostView host(processor);
        auto ev = events();
        const auto from = faceCentre(*k);
        ev.move(from);
        // The press alone begins the gesture: before any move, the knob reports dragging and the
        // editor counts one interaction.
        ev.press(from, kLeft);
        EXPECT_TRUE(k->dragging);
        EXPECT_EQ(editor->interactionCount, 1);
        EXPECT_TRUE(editor->interacting);
        // Ten moves of 3 px upward, 30 px in all, which is about 0.21 of the range at 140 px per
        // range.
        for (int i = 1; i <= 10; ++i)
            ev.press(from + juce::Point<float>(0, -3.0f * (float) i), kLeft);
        ev.release(from + juce::Point<float>(0, -30));
        pumpMessages(10);
        // The whole drag is exactly one begin and one end for this parameter, and every change
        // falls inside it.
        EXPECT_EQ(host.begins, std::vector<int>{index});
        EXPECT_EQ(host.ends, std::vector<int>{index});
        EXPECT_GE(host.changes.size(), 1u);
        EXPECT_EQ(host.changesOutsideGesture, 0);
        EXPECT_EQ(editor->interactionCount, 0);
        EXPECT_FALSE(editor->interacting);
    }
    {
        HostView host(processor);
        // Set before the record is cleared, so the checks count only what the construction and
        // binding below produce.
        setNormalised("osc3.pitch", 0.8f);
        host.changes.clear();
        host.changesOutsideGesture = 0;
        // A second knob is built on osc3.pitch, and k is rebound there and back. Neither step may
        // send a value change or a gesture to the host.
        Knob fresh(processor, *editor, "PITCH", "osc3.pitch", ModDest::OscPitch + 2);
        k->bindParameter("osc3.pitch", ModDest::OscPitch + 2);
        k->bindParameter("filter.res", ModDest::FilterRes);
        pumpMessages(20);
        EXPECT_TRUE(host.changes.empty());
        EXPECT_TRUE(host.begins.empty());
        // The new knob's face shows the stored 0.8 as its proportion right away, without any
        // event.
        EXPECT_NEAR(fresh.face.valueToProportionOfLength(fresh.face.getValue()), 0.8, 1e-6);
        // osc3.pitch is expected to be bipolar and filter.res not; k's flag follows its latest
        // binding.
        EXPECT_TRUE(fresh.bipolar);
        EXPECT_FALSE(k->bipolar);
    }
    {
        // Rebound in the middle of a drag: each parameter gets one begin and one end.
        HostView host(processor);
        const int other = parameter("osc3.pitch").getParameterIndex();
        auto ev = events();
        const auto from = faceCentre(*k);
        ev.move(from);
        ev.press(from, kLeft);
        ev.press(from + juce::Point<float>(0, -10), kLeft);
        // Rebinding with the button held must close filter.res's gesture and open one for
        // osc3.pitch, with no change outside either. k stays bound to osc3.pitch afterwards.
        k->bindParameter("osc3.pitch", ModDest::OscPitch + 2);
        ev.press(from + juce::Point<float>(0, -20), kLeft);
        ev.release(from + juce::Point<float>(0, -20));
        pumpMessages(10);
        EXPECT_EQ(host.begins, (std::vector<int>{index, other}));
        EXPECT_EQ(host.ends, (std::vector<int>{index, other}));
        EXPECT_EQ(host.changesOutsideGesture, 0);
    }
}

TEST_F(KnobInWindow, AutomationArrivingWhileTheEditorOpensAndClosesIsSafe)
{
    auto& cutoff = parameter("filter.cutoff");
    auto& level = parameter("osc1.level");
    std::atomic<bool> stop{false};
    // Sets two parameters in a tight loop, as a host's automation thread would, while the message
    // thread closes and reopens the editor six times.
    std::thread automation([&] {
        for (int i = 0; !stop.load(); ++i) {
            cutoff.setValueNotifyingHost((float) (i % 100) / 100.0f);
            level.setValueNotifyingHost((float) (i % 37) / 37.0f);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 6; ++i) {
        closeEditor();
        openEditor();
        pumpMessages(20);
    }
    // Stopped and joined before the final check, so no further value can arrive after it.
    stop.store(true);
    automation.join();
    // Lets the last automated values reach the newly opened editor's knob.
    pumpMessages(20);
    auto* k = knob("filter.cutoff");
    ASSERT_NE(k, nullptr);
    // The face's proportion must match the parameter's normalised value after all the reopening.
    EXPECT_NEAR(k->face.valueToProportionOfLength(k->face.getValue()), cutoff.getValue(), 1e-5);
}

TEST_F(KnobInWindow, DoubleClickReturnsToTheDefault)
{
    auto* k = knob("filter.cutoff");
    ASSERT_NE(k, nullptr);
    auto& p = parameter("filter.cutoff");
    setNormalised("filter.cutoff", 0.93f);
    HostView host(processor);
    auto ev = events();
    // Two clicks at the same point in quick succession form the double-click.
    ev.click(faceCentre(*k));
    ev.click(faceCentre(*k));
    pumpMessages(20);
    EXPECT_NEAR(p.getValue(), p.getDefaultValue(), 1e-5f);
    // However the reset is reported, begins and ends must pair up and no change may land outside a
    // gesture.
    EXPECT_EQ(host.begins.size(), host.ends.size());
    EXPECT_EQ(host.changesOutsideGesture, 0);
    EXPECT_EQ(editor->interactionCount, 0);
}

// On a page that scrolls the wheel scrolls the page; a knob or fader there says how it takes the wheel instead.
TEST_F(KnobInWindow, TooltipsOnAScrollingPageSayHowTheWheelTurnsTheControl)
{
    const juce::String hint = " (Ctrl + wheel turns it)";
    struct Case {
        int page;
        const char* id;
        bool scrolls;
    };
    // The first two rows expect the plain tooltip and the last two expect it with the wheel hint
    // appended.
    const Case cases[] = {
        {vantik::ui::EditorPage::None, "filter.cutoff", false},
        {vantik::ui::EditorPage::Filter2, "filter2.cutoff", false},
        {vantik::ui::EditorPage::Modulation, "slot1.rate", true},
        {vantik::ui::EditorPage::Fx, "fx1.a", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // resized() after showPage lays out the page, so its knobs count as showing for knob().
        impl().showPage(c.page);
        editor->resized();
        auto* k = knob(c.id);
        ASSERT_NE(k, nullptr);
        // The plain form is built from the knob's label and its current value text.
        const auto plain = k->label + ": " + k->valueText();
        EXPECT_EQ(k->getTooltip(), c.scrolls ? plain + hint : plain);
        EXPECT_EQ(k->face.getTooltip(), k->getTooltip());
    }
    // The equaliser's faders stand above FX's scrolling knobs.
    auto& fader = *impl().eqStrip->getChildComponent(5);
    EXPECT_TRUE(dynamic_cast<juce::TooltipClient&>(fader).getTooltip().endsWith(hint));
}

TEST_F(KnobInWindow, TheMenuOffersClearingOnlyOnDestinations)
{
    struct Case {
        const char* id;
        std::vector<juce::String> items;
    };
    // Among these knobs only filter.cutoff expects "Clear modulation", listed before "Reset to
    // default"; the others list the reset alone.
    const Case cases[] = {
        {"filter.cutoff", {"Clear modulation", "Reset to default"}},
        {"env1.a", {"Reset to default"}},
        {"macro1", {"Reset to default"}},
        {"master", {"Reset to default"}},
    };
    for (const auto& c : cases) {
        auto* k = knob(c.id);
        ASSERT_NE(k, nullptr);
        std::vector<juce::String> items;
        // buildMenu is called directly, so no menu window opens here. The iterator collects item
        // texts in menu order.
        const auto menu = k->buildMenu();
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            items.push_back(it.getItem().text);
        EXPECT_EQ(items, c.items) << c.id;
    }
}

TEST_F(KnobInWindow, ClearModulationEmptiesEveryCellOfTheDestinationOnly)
{
    auto* cutoff = knob("filter.cutoff");
    auto* attack = knob("env1.a");
    ASSERT_TRUE(cutoff != nullptr && attack != nullptr);
    // Cells on cutoff and on resonance, so clearing one row can be told apart from touching
    // another.
    setRoutes(ModDest::FilterCutoff, {{0, 0.5f}, {9, -0.2f}, {3, 1.0f}});
    setRoutes(ModDest::FilterRes, {{4, 0.3f}});
    const auto before = processor.readExtras();

    // menuResult is called with a result id directly, without opening a menu.
    attack->menuResult(1);  // no destination: nothing to clear
    EXPECT_TRUE(sameRoutes(before, processor.readExtras()));

    cutoff->menuResult(1);
    const auto after = processor.readExtras();
    // Every cell of the cutoff row must be back to src -1 and depth 0, not only the three cells
    // that were written.
    for (const auto& cell : after.route[ModDest::FilterCutoff]) {
        EXPECT_EQ(cell.src, -1);
        EXPECT_EQ(cell.depth, 0.0f);
    }
    EXPECT_EQ(after.route[ModDest::FilterRes][0].src, 4);
    EXPECT_EQ(after.route[ModDest::FilterRes][0].depth, 0.3f);

    // A knob whose destination lies outside the table changes nothing either.
    Knob outside(processor, *editor, "X", "filter.cutoff", ModDest::Count);
    // Cutoff gets a cell again, so a clear that reached the row through the out-of-table knob
    // would show.
    setRoutes(ModDest::FilterCutoff, {{2, 0.5f}});
    const auto kept = processor.readExtras();
    outside.menuResult(1);
    EXPECT_TRUE(sameRoutes(kept, processor.readExtras()));
}

TEST_F(KnobInWindow, ResetToDefaultTellsTheHostInOneGesture)
{
    auto* k = knob("filter.cutoff");
    ASSERT_NE(k, nullptr);
    auto& p = parameter("filter.cutoff");
    setNormalised("filter.cutoff", 0.1f);
    HostView host(processor);
    // Result 2 is the reset; it must produce exactly one change, one begin and one end, all for
    // cutoff's index.
    k->menuResult(2);
    EXPECT_FLOAT_EQ(p.getValue(), p.getDefaultValue());
    EXPECT_EQ(host.changes, std::vector<int>{p.getParameterIndex()});
    EXPECT_EQ(host.begins, std::vector<int>{p.getParameterIndex()});
    EXPECT_EQ(host.ends, std::vector<int>{p.getParameterIndex()});
    EXPECT_EQ(host.changesOutsideGesture, 0);
    // The face holds plain units, so it is compared with the default converted from normalised.
    EXPECT_NEAR(k->face.getValue(), p.convertFrom0to1(p.getDefaultValue()), 1e-3);

    // A knob on a missing parameter, and a dismissed result 0, must add nothing, leaving the
    // single change recorded above.
    Knob unbound(processor, *editor, "X", "no.such.parameter", -1);
    unbound.menuResult(2);
    unbound.menuResult(0);  // a dismissed menu
    EXPECT_EQ(host.changes.size(), 1u);
}

TEST_F(KnobInWindow, ARightClickOpensTheMenuAndItsChoiceArrives)
{
    auto* k = knob("filter.cutoff");
    ASSERT_NE(k, nullptr);
    auto& p = parameter("filter.cutoff");
    setNormalised("filter.cutoff", 0.2f);
    HostView host(processor);
    // Pumps so the menu window has opened before it is looked for, and checks that the
    // right-button press started no drag or interaction.
    events().rightClick(faceCentre(*k));
    pumpMessages(30);
    EXPECT_FALSE(k->dragging);
    EXPECT_EQ(editor->interactionCount, 0);
    EXPECT_TRUE(host.begins.empty());  // the slider never saw the right-button press
    // The menu is found as a separate peer, not as a child of the editor.
    auto* menu = openMenuWindow(editor.get());
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(chooseMenuItem(*menu, "Reset to default"));
    EXPECT_FLOAT_EQ(p.getValue(), p.getDefaultValue());
    // After a choice the menu window must be gone.
    EXPECT_EQ(openMenuWindow(editor.get()), nullptr);

    // The caption strip opens it too.
    setRoutes(ModDest::FilterCutoff, {{5, 0.4f}});
    // The click lands on the caption strip, away from the dial face.
    events().rightClick(captionPoint(*k));
    pumpMessages(30);
    menu = openMenuWindow(editor.get());
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(chooseMenuItem(*menu, "Clear modulation"));
    EXPECT_EQ(processor.readExtras().route[ModDest::FilterCutoff][0].src, -1);
}

TEST_F(KnobInWindow, ClosingTheEditorClosesAnOpenMenuAndItsResultDoesNothing)
{
    auto* k = knob("filter.cutoff");
    ASSERT_NE(k, nullptr);
    setNormalised("filter.cutoff", 0.2f);
    setRoutes(ModDest::FilterCutoff, {{5, 0.4f}});
    events().rightClick(faceCentre(*k));
    pumpMessages(30);
    // Passing null lets any showing window with children count, including the editor's own window.
    ASSERT_NE(openMenuWindow(nullptr), nullptr);
    // Closing the editor dismisses the open menu. The route and value checks then show that no
    // late result acted on the knob.
    closeEditor();
    pumpMessages(30);
    EXPECT_EQ(openMenuWindow(nullptr), nullptr);
    EXPECT_EQ(processor.readExtras().route[ModDest::FilterCutoff][0].src, 5);
    EXPECT_FLOAT_EQ(parameter("filter.cutoff").getValue(), 0.2f);
}

// The window the framework opens takes the editor's look: its rows in the medium typeface, on the editor's colours.
TEST_F(KnobInWindow, TheMenuIsDrawnInTheEditorsTypefaceAndColours)
{
    auto* k = knob("filter.cutoff");
    ASSERT_NE(k, nullptr);
    events().rightClick(faceCentre(*k));
    pumpMessages(30);
    auto* menu = openMenuWindow(editor.get());
    ASSERT_NE(menu, nullptr);
    // The medium typeface must have loaded, or the font comparison below would be meaningless.
    const auto& medium = vantik::ui::loadResources().medium;
    ASSERT_NE(medium, nullptr);
    auto& look = menu->getLookAndFeel();
    // The menu's font must use the medium typeface, compared by name.
    EXPECT_EQ(look.getPopupMenuFont().getTypefaceName(), medium->getName());
    // The background must differ from the framework's default look and match the plate's, so the
    // menu takes the editor's look.
    EXPECT_NE(look.findColour(juce::PopupMenu::backgroundColourId),
              juce::LookAndFeel_V4().findColour(juce::PopupMenu::backgroundColourId));
    EXPECT_EQ(look.findColour(juce::PopupMenu::backgroundColourId),
              plate().getLookAndFeel().findColour(juce::PopupMenu::backgroundColourId));
}

TEST_F(KnobInWindow, ADropFillsCellZeroThenKeepsReplacingCellOne)
{
    auto* k = knob("filter.cutoff");
    ASSERT_NE(k, nullptr);
    // Details carry only the text, with no source component and a zero position. The knob must
    // accept them before itemDropped is called directly, without a mouse.
    const auto drop = [&](const juce::String& text) {
        const Knob::SourceDetails details(text, nullptr, {});
        ASSERT_TRUE(k->isInterestedInDragSource(details)) << text;
        k->itemDropped(details);
    };
    // Returns a copy of the cutoff row for comparison.
    const auto cells = [&] {
        const auto e = processor.readExtras();
        return std::vector<ModRoute>(std::begin(e.route[ModDest::FilterCutoff]),
                                     std::end(e.route[ModDest::FilterCutoff]));
    };
    struct Cell {
        int src;
        float depth;
    };
    struct Case {
        std::vector<ModRoute> before;
        const char* dropped;
        Cell after[3];
    };
    // The rows encode the rule: an empty cell 0 is filled; otherwise cell 1 is written whether or
    // not it is taken, and cell 2 stays as it was. The depth is kept from the written cell unless
    // it is too small (0.0005), in which case 0.35 is used. "mod:abc" expects source 0.
    const Case cases[] = {
        {{}, "mod:9", {{9, 0.35f}, {-1, 0}, {-1, 0}}},
        {{{9, 0.35f}}, "mod:3", {{9, 0.35f}, {3, 0.35f}, {-1, 0}}},
        {{{9, 0.35f}, {3, 0.35f}}, "mod:5", {{9, 0.35f}, {5, 0.35f}, {-1, 0}}},
        {{{9, 0.5f}, {3, -0.7f}, {12, 0.9f}}, "mod:15", {{9, 0.5f}, {15, -0.7f}, {12, 0.9f}}},  // all taken
        {{{-1, 0.2f}}, "mod:1", {{1, 0.2f}, {-1, 0}, {-1, 0}}},                                 // depth kept
        {{{-1, 0.0005f}}, "mod:1", {{1, 0.35f}, {-1, 0}, {-1, 0}}},                             // too small
        {{}, "mod:abc", {{0, 0.35f}, {-1, 0}, {-1, 0}}},
        {{}, "mod:42", {{42, 0.35f}, {-1, 0}, {-1, 0}}},  // stored unchanged, ignored by the engine
    };
    for (const auto& c : cases) {
        auto e = processor.readExtras();
        // Only cells 0 to 2 are written for each case; the row is not cleared past them.
        for (int i = 0; i < 3; ++i)
            e.route[ModDest::FilterCutoff][i] = i < (int) c.before.size() ? c.before[(size_t) i] : ModRoute{};
        processor.publishExtras(e);
        drop(c.dropped);
        const auto now = cells();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(now[(size_t) i].src, c.after[i].src) << c.dropped << " cell " << i;
            EXPECT_FLOAT_EQ(now[(size_t) i].depth, c.after[i].depth) << c.dropped << " cell " << i;
        }
    }
}

TEST_F(KnobInWindow, KnobsWithoutADestinationRefuseDrops)
{
    // A source text that filter.cutoff would accept, offered to knobs without a destination.
    const Knob::SourceDetails mod("mod:8", nullptr, {});
    for (const auto* id : {"env1.a", "macro2", "master"}) {
        auto* k = knob(id);
        ASSERT_NE(k, nullptr);
        EXPECT_FALSE(k->isInterestedInDragSource(mod)) << id;
    }
    auto* cutoff = knob("filter.cutoff");
    ASSERT_NE(cutoff, nullptr);
    EXPECT_FALSE(cutoff->isInterestedInDragSource(Knob::SourceDetails("wave:3", nullptr, {})));
    // "xmod:3" contains "mod:3" but not at the start, and is refused as well.
    EXPECT_FALSE(cutoff->isInterestedInDragSource(Knob::SourceDetails("xmod:3", nullptr, {})));

    const auto before = processor.readExtras();
    Knob outside(processor, *editor, "X", "filter.cutoff", ModDest::Count);
    // itemDropped is called without asking isInterestedInDragSource first; a destination outside
    // the table must still leave every route unchanged.
    outside.itemDropped(mod);
    EXPECT_TRUE(sameRoutes(before, processor.readExtras()));
}

// A main-row knob is 104 x 120: its dial is 72 wide, centred on (52, 49), which leaves room for the rings inside
// the knob; cell i's ring has radius 42 + 3 i.
const juce::Point<float> kDialCentre(52, 49);
// Degrees run clockwise from twelve o'clock and screen y grows downward, hence +sin for x and -cos
// for y. For example, dialPoint(42, 67.5) gives about (52 + 38.8, 49 - 16.1) = (90.8, 32.9).
juce::Point<float> dialPoint(float radius, float degrees)
{
    const float a = degrees * juce::MathConstants<float>::pi / 180.0f;
    return {kDialCentre.x + radius * std::sin(a), kDialCentre.y - radius * std::cos(a)};
}

// The most opaque pixel near p, so that a thin antialiased stroke is found where its centre line passes.
juce::Colour strongestNear(const juce::Image& image, juce::Point<float> p)
{
    // Only a strictly more opaque pixel replaces the best so far, so ties keep the first pixel
    // scanned and an empty area returns transparent black.
    juce::Colour best = juce::Colours::transparentBlack;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const auto c = image.getPixelAt(juce::roundToInt(p.x) + dx, juce::roundToInt(p.y) + dy);
            if (c.getAlpha() > best.getAlpha())
                best = c;
        }
    return best;
}

// Compares each RGB channel within 8 and ignores alpha; callers check alpha separately.
bool closeTo(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) <= 8 && std::abs(a.getGreen() - b.getGreen()) <= 8
           && std::abs(a.getBlue() - b.getBlue()) <= 8;
}

TEST_F(KnobInWindow, RingsShowEachRoutedCellInItsSourceColour)
{
    auto* k = knob("filter.cutoff");
    ASSERT_NE(k, nullptr);
    // Moves the pointer far from the knob, to the top right of the window, so hover drawing stays
    // out of the snapshots.
    events().move({1270, 10});
    ASSERT_FALSE(k->hover);
    setNormalised("filter.cutoff", 0.5f);  // the value at twelve o'clock

    const auto centre = kDialCentre;
    const auto at = dialPoint;
    // The size is asserted so the dial geometry constants above apply to this knob.
    ASSERT_EQ(k->getLocalBounds(), juce::Rectangle<int>(0, 0, 104, 120));

    struct Probe {
        float radius;
        float degrees;
        juce::Colour colour;  // transparent: nothing drawn there
    };
    // Radii 42, 45 and 48 are cells 0, 1 and 2, following 42 + 3 i. Each coloured probe sits at
    // the middle of its arc: depth 0.5 spans 67.5 degrees, so the probe is at 33.75.
    const Probe routed[] = {
        {42, 67.5f, vantik::ui::sourceColour(ModSource::Slot1)},     // depth 1 spans 135 degrees clockwise
        {42, -67.5f, {}},                                            // nothing on the other side
        {45, -33.75f, vantik::ui::sourceColour(ModSource::Macro5)},  // depth -0.5 spans 67.5 the other way
        {45, 33.75f, {}},
        {48, 33.75f, juce::Colour(0xFFE8683A)},  // a source beyond 15 draws in the fallback colour
        {48, -33.75f, {}},
    };
    // The modulated dot: 7 x 7 with its top-left corner at (cx + 0.42 d, cy - 0.42 d).
    const auto dot = centre + juce::Point<float>(0.42f * 72 + 3.5f, -0.42f * 72 + 3.5f);
    // Pins the palette, so a colour change fails here instead of inside the probe loop.
    ASSERT_EQ(vantik::ui::sourceColour(ModSource::Slot1), juce::Colour(0xFF7EB0C4));
    ASSERT_EQ(vantik::ui::sourceColour(ModSource::Macro5), juce::Colour(0xFFC9A27A));
    // Three cells; the third uses source 20 to exercise the fallback colour.
    setRoutes(ModDest::FilterCutoff, {{ModSource::Slot1, 1.0f}, {ModSource::Macro5, -0.5f}, {20, 0.5f}});
    // One snapshot with the routes and one after result 1 clears them. Comparing the two separates
    // the ring pixels from the dial drawn beneath them.
    const auto image = k->createComponentSnapshot(k->getLocalBounds(), true, 1.0f);
    k->menuResult(1);
    const auto cleared = k->createComponentSnapshot(k->getLocalBounds(), true, 1.0f);
    const auto pixel = [](const juce::Image& i, juce::Point<float> p) {
        return i.getPixelAt(juce::roundToInt(p.x), juce::roundToInt(p.y));
    };
    for (const auto& probe : routed) {
        const auto p = at(probe.radius, probe.degrees);
        if (probe.colour.isTransparent()) {
            // Where nothing should be drawn, the pixel must be identical in both snapshots.
            EXPECT_EQ(pixel(image, p), pixel(cleared, p))
                << "a ring drawn at " << probe.radius << ", " << probe.degrees;
            continue;
        }
        const auto c = strongestNear(image, p);
        EXPECT_GE(c.getAlpha(), 150) << probe.radius << " at " << probe.degrees;
        EXPECT_TRUE(closeTo(c, probe.colour))
            << probe.radius << " at " << probe.degrees << ": " << c.toDisplayString(true) << " wanted "
            << probe.colour.toDisplayString(true);
        EXPECT_EQ(strongestNear(cleared, p).getAlpha(), 0) << "still a ring at " << probe.radius;
    }
    // The dot is probed at its centre: the top-left corner (82.24, 18.76) plus 3.5 gives (85.74,
    // 22.26). It must have the exact colour, and must be gone once no route remains.
    EXPECT_EQ(pixel(image, dot), juce::Colour(0xFFD6E27A));
    EXPECT_EQ(pixel(cleared, dot).getAlpha(), 0);
}

TEST_F(KnobInWindow, TheMacrosAreTheOnlyDragSources)
{
    int macros = 0;
    for (auto& k : impl().knobs) {
        const auto id = k->getName();
        if (id.startsWith("macro")) {
            // Each macro knob expects drag source 7 plus its trailing number, so macro1 is 8;
            // every other knob expects -1.
            EXPECT_EQ(k->dragSource, 7 + id.getTrailingIntValue()) << id;
            ++macros;
        } else {
            EXPECT_EQ(k->dragSource, -1) << id;
        }
    }
    EXPECT_GE(macros, 8);

    auto* macro = knob("macro1");
    auto* cutoff = knob("filter.cutoff");
    ASSERT_TRUE(macro != nullptr && cutoff != nullptr);
    // Presses, moves through the offsets while noting whether a drag was running after any move,
    // releases at the last offset and pumps, then reports whether a drag started.
    const auto ev = [&](juce::Point<float> from, std::initializer_list<juce::Point<float>> moves) {
        auto e = events();
        e.move(from);
        e.press(from, kLeft);
        bool started = false;
        for (auto m : moves) {
            e.press(from + m, kLeft);
            started = started || dragRunning();
        }
        e.release(from + *(moves.end() - 1));
        pumpMessages(300);
        return started;
    };
    setNormalised("macro1", 0.0f);
    setNormalised("filter.cutoff", 0.4f);
    // The refused cases: a caption on a non-macro knob, a macro caption moved at most 5 px, and a
    // drag starting on the macro's dial.
    EXPECT_FALSE(ev(captionPoint(*cutoff), {{4, 0}, {12, 0}, {30, 0}})) << "not a macro";
    EXPECT_FALSE(ev(captionPoint(*macro), {{3, 0}, {5, 0}})) << "less than 6 pixels";
    EXPECT_FALSE(ev(faceCentre(*macro), {{10, 0}, {30, 0}})) << "on the dial";
    // The 30 px dial drag turns macro1 by about 30/140 ≈ 0.21 from 0, while cutoff keeps its value
    // and gains no route.
    EXPECT_GT(parameter("macro1").getValue(), 0.1f) << "the dial turns the macro";
    EXPECT_FLOAT_EQ(parameter("filter.cutoff").getValue(), 0.4f);
    EXPECT_EQ(processor.readExtras().route[ModDest::FilterCutoff][0].src, -1);
}

TEST_F(KnobInWindow, DraggingAMacroCaptionOntoADestinationRoutesIt)
{
    auto* macro = knob("macro3");
    auto* cutoff = knob("filter.cutoff");
    ASSERT_TRUE(macro != nullptr && cutoff != nullptr);
    // The row is emptied so the drop must land in cell 0.
    setRoutes(ModDest::FilterCutoff, {});
    const float macroValue = parameter("macro3").getValue();

    auto ev = events();
    const auto from = captionPoint(*macro);
    const auto to = faceCentre(*cutoff);
    ev.move(from);
    ev.press(from, kLeft);
    // 8 px passes the 6 px threshold, so the drag is running before the pointer heads for the
    // target.
    ev.press(from + juce::Point<float>(8, 0), kLeft);
    EXPECT_TRUE(dragRunning());
    // Twenty steps from the caption to cutoff's face, so the cutoff knob sees the drag pass over
    // it before the release.
    for (int i = 1; i <= 20; ++i)
        ev.press(from + (to - from) * ((float) i / 20.0f), kLeft);
    pumpMessages(30);
    ev.release(to);
    // The drop itself happens at the release; the framework removes its drag image a little later.
    for (int i = 0; i < 100 && dragRunning(); ++i)
        pumpMessages(50);
    EXPECT_FALSE(dragRunning());
    // The drop uses the default depth of 0.35, and dragging the caption leaves the macro's own
    // value unchanged.
    const auto cell = processor.readExtras().route[ModDest::FilterCutoff][0];
    EXPECT_EQ(cell.src, ModSource::Macro3);
    EXPECT_FLOAT_EQ(cell.depth, 0.35f);
    EXPECT_FLOAT_EQ(parameter("macro3").getValue(), macroValue);

    events().move({1270, 10});  // no glow over the rings
    // The new route shows as a ring in macro 3's colour, from the value angle clockwise over 0.35 x 135 degrees.
    const auto valueDegrees = cutoff->face.valueToProportionOfLength(cutoff->face.getValue()) * 270.0 - 135.0;
    const auto ring = strongestNear(cutoff->createComponentSnapshot(cutoff->getLocalBounds(), true, 1.0f),
                                    dialPoint(42, (float) valueDegrees + 0.5f * 0.35f * 135.0f));
    EXPECT_GE(ring.getAlpha(), 150);
    EXPECT_TRUE(closeTo(ring, vantik::ui::sourceColour(ModSource::Macro3))) << ring.toDisplayString(true);
}

TEST_F(KnobInWindow, ClosingTheEditorDuringADragIsSafe)
{
    const int index = parameter("filter.res").getParameterIndex();
    {
        // A drag on a dial: the host still sees the gesture end.
        HostView host(processor);
        auto* k = knob("filter.res");
        ASSERT_NE(k, nullptr);
        auto ev = events();
        const auto from = faceCentre(*k);
        ev.move(from);
        ev.press(from, kLeft);
        ev.press(from + juce::Point<float>(0, -20), kLeft);
        // The editor closes while the button is still down; the host must still get exactly one
        // begin and one end.
        closeEditor();
        EXPECT_EQ(host.begins, std::vector<int>{index});
        EXPECT_EQ(host.ends, std::vector<int>{index});
    }
    {
        // A modulation drag from a macro's caption.
        openEditor();
        auto* macro = knob("macro1");
        ASSERT_NE(macro, nullptr);
        auto ev = events();
        const auto from = captionPoint(*macro);
        ev.move(from);
        ev.press(from, kLeft);
        ev.press(from + juce::Point<float>(10, 0), kLeft);
        ev.press(from + juce::Point<float>(40, -60), kLeft);
        ASSERT_TRUE(dragRunning());
        const auto before = processor.readExtras();
        // Closing during a modulation drag, then pumping, must end the drag without writing any
        // route.
        closeEditor();
        pumpMessages(300);
        EXPECT_TRUE(sameRoutes(before, processor.readExtras()));
    }
    // The processor's editor opens again afterwards.
    openEditor();
    EXPECT_NE(knob("filter.cutoff"), nullptr);
}

}  // namespace
}  // namespace vantik::test
