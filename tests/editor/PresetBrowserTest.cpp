// The PRESETS page in a real window: the grouped rows, the search, the current row, the keyboard selection
// through the focused search field, the preset arrows, and loading that goes only through the processor's
// program functions.

#include "tests/editor/EditorFixture.h"

#include "editor/components/PresetList.h"
#include "editor/components/SearchBox.h"
#include "patch/FactoryPreset.h"

#include <set>

namespace vantik::test {
namespace {

using vantik::ui::PresetList;
using vantik::ui::PresetRow;

// Runs the message loop until the condition holds (or a generous limit passes; the caller checks the outcome).
template <typename Condition>
void pumpUntil(Condition&& condition)
{
    for (int i = 0; i < 2000 && !condition(); ++i)
        pumpMessages(5);
}

class PresetBrowser : public EditorFixture {
protected:
    void SetUp() override
    {
        openEditor();
        ev = std::make_unique<PeerEvents>(*editor);
        // A component takes the keyboard focus only while its window has the server's input focus, which a new
        // window under the virtual server does not get by itself. The window's first focus-in event then hands
        // the focus to the editor; it is brought in now rather than in the middle of a test: the client library
        // may hold it until more traffic comes from the server, which a repaint brings.
        auto* peer = editor->getPeer();
        pumpUntil([peer] {
            peer->grabFocus();
            return peer->isFocused();
        });
        pumpUntil([this] {
            editor->repaint();
            return juce::Component::getCurrentlyFocusedComponent() != nullptr;
        });
        ASSERT_TRUE(peer->isFocused());
        ASSERT_NE(juce::Component::getCurrentlyFocusedComponent(), nullptr);
    }
    void TearDown() override
    {
        ev.reset();
        EditorFixture::TearDown();
    }

    PresetList& list() { return *impl().presetList; }
    ui::SearchBox& search() { return *impl().searchBox; }
    juce::Viewport& viewport() { return impl().presetsPage->viewport; }
    const std::vector<PresetRow>& rows() { return list().rows; }

    void openPresets()
    {
        ev->click(centreOf(impl().presetName));
        ASSERT_EQ(impl().currentPage, ui::EditorPage::Presets);
        ASSERT_TRUE(search().hasKeyboardFocus(false)) << "keys must reach the search field";
    }

    // Typed through the window's peer, into whatever has the keyboard focus.
    // The text editor reports changes asynchronously; the first rebuild after the keys already sees the whole text.
    void type(const juce::String& text)
    {
        list().rows.clear();
        for (auto c : text)
            ev->key(juce::KeyPress((int) c, {}, c));
        pumpUntil([this] { return !rows().empty(); });
    }
    bool press(int keyCode, juce::ModifierKeys mods = {})
    {
        const bool handled = ev->key(juce::KeyPress(keyCode, mods, 0));
        pumpMessages(5);
        return handled;
    }

    int rowOfProgram(int program)
    {
        for (size_t r = 0; r < rows().size(); ++r)
            if (rows()[r].programIndex == program)
                return (int) r;
        return -1;
    }
    std::set<int> listedPrograms()
    {
        std::set<int> programs;
        for (const auto& row : rows())
            if (row.programIndex >= 0)
                programs.insert(row.programIndex);
        return programs;
    }
    int expectedScroll(int row)
    {
        const int top = std::max(28 * row - 80, 0);
        return std::min(top, list().getHeight() - viewport().getHeight());
    }
    juce::Image snapshotOfList()
    {
        juce::Image image(juce::Image::ARGB, list().getWidth(), list().getHeight(), true);
        juce::Graphics g(image);
        list().paint(g);
        return image;
    }
    // The window point of a row's middle (the row must be scrolled into view).
    juce::Point<float> rowPoint(int row)
    {
        return centreOf(list()).withY(
            editor->getLocalPoint(&list(), juce::Point<float>(0.0f, 28.0f * (float) row + 14.0f)).y);
    }

    std::unique_ptr<PeerEvents> ev;
};

TEST_F(PresetBrowser, EmptySearchListsEveryProgramGroupedByCategoryAndBank)
{
    openPresets();
    ASSERT_EQ(rows().size(), 220u);
    EXPECT_EQ(list().getHeight(), 6160);
    EXPECT_EQ(list().getWidth(), std::max(viewport().getWidth(), 820));

    std::vector<juce::String> categories, atmosphereBanks, padBanks;
    juce::String category;
    int subHeadings = 0, entries = 0;
    for (const auto& row : rows()) {
        if (row.programIndex < 0 && row.indent == 0) {
            categories.push_back(row.text);
            category = row.text;
        } else if (row.programIndex < 0) {
            EXPECT_EQ(row.indent, 16);
            ++subHeadings;
            if (category == "Atmospheres")
                atmosphereBanks.push_back(row.text);
            if (category == "Pads")
                padBanks.push_back(row.text);
        } else {
            EXPECT_EQ(row.indent, category == "Init" ? 16 : 32) << row.text;
            ++entries;
        }
    }
    const std::vector<juce::String> expectedCategories = {"Init", "Arps",  "Atmospheres", "Bass",   "FX",
                                                          "Keys", "Leads", "Pads",        "Plucks", "Sequences"};
    EXPECT_EQ(categories, expectedCategories);
    EXPECT_EQ((std::vector<juce::String>{"Regolith", "Stacked Atmospheres", "Void Drones"}), atmosphereBanks);
    EXPECT_EQ((std::vector<juce::String>{"Rive Rado", "Stacked Pads"}), padBanks);
    EXPECT_EQ(subHeadings, 19);
    EXPECT_EQ(entries, 191);
    EXPECT_EQ(listedPrograms().size(), 191u);
    EXPECT_EQ(rows()[1].programIndex, 0);
    EXPECT_EQ(rows()[1].text, "Init");

    // Each bank's presets in bank order, named as in the factory list.
    const auto& factory = getFactoryPresets();
    int previous = -1;
    juce::String bank;
    for (const auto& row : rows()) {
        if (row.programIndex < 0) {
            previous = -1;
            continue;
        }
        if (row.programIndex == 0)
            continue;
        EXPECT_EQ(row.text, juce::String(factory[(size_t) row.programIndex - 1].name));
        EXPECT_GT(row.programIndex, previous);
        previous = row.programIndex;
    }
}

TEST_F(PresetBrowser, SearchIgnoresCaseAndSurroundingSpaces)
{
    openPresets();
    std::set<int> expected;
    const auto& factory = getFactoryPresets();
    for (size_t i = 0; i < factory.size(); ++i) {
        const auto& p = factory[i];
        if (juce::String(p.name).containsIgnoreCase("pads") || juce::String(p.category).containsIgnoreCase("pads")
            || juce::String(p.subCategory).containsIgnoreCase("pads"))
            expected.insert((int) i + 1);
    }

    type("pads");
    ASSERT_EQ(search().getText(), "pads");
    const auto found = listedPrograms();
    const auto foundRows = rows().size();
    EXPECT_EQ(found, expected);
    EXPECT_NE(rowOfProgram(-1), -1);
    bool padsHeading = false, riveRado = false, stackedPads = false;
    for (const auto& row : rows()) {
        padsHeading |= row.programIndex < 0 && row.indent == 0 && row.text == "Pads";
        riveRado |= row.programIndex < 0 && row.text == "Rive Rado";
        stackedPads |= row.programIndex < 0 && row.text == "Stacked Pads";
    }
    EXPECT_TRUE(padsHeading && riveRado && stackedPads);

    search().clear();
    type(" PADS ");
    EXPECT_EQ(listedPrograms(), found);
    EXPECT_EQ(rows().size(), foundRows);

    search().clear();
    type("zzz");
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].programIndex, -1);
    EXPECT_EQ(rows()[0].text, "No matches");
    EXPECT_EQ(list().getHeight(), 28);
    // Clicking the heading does nothing.
    const auto before = processor.snapshotPatch();
    ev->click(rowPoint(0));
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_TRUE(samePatch(before, processor.snapshotPatch()));
    EXPECT_EQ(impl().currentPage, ui::EditorPage::Presets);

    // Typing never loads a program, even a whole preset name.
    search().clear();
    type("Rover Pad");
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_TRUE(samePatch(before, processor.snapshotPatch()));
    EXPECT_EQ(impl().presetName.text, "Init");
}

TEST_F(PresetBrowser, CurrentProgramIsFilledSelectedAndScrolledTo)
{
    const struct Case {
        int program;
    } cases[] = {{0}, {1}, {57}, {120}, {190}};
    for (const auto& c : cases) {
        processor.setCurrentProgram(c.program);
        openPresets();
        const int r = rowOfProgram(c.program);
        ASSERT_GE(r, 0);
        EXPECT_EQ(list().currentProgram, c.program);
        EXPECT_EQ(list().selectedRow, r);
        EXPECT_EQ(impl().selectedPresetRow, r);
        EXPECT_EQ(viewport().getViewPositionY(), expectedScroll(r)) << c.program;

        const auto image = snapshotOfList();
        const juce::Colour fill(0xff3a2016), background(0xff140e0b);
        EXPECT_EQ(image.getPixelAt(6, 2 + 28 * r + 12), fill) << c.program;
        EXPECT_GT(image.getPixelAt(4, 2 + 28 * r + 12).getRed(), 0x80) << "outline of " << c.program;
        const int other = r == 1 ? 4 : 1;  // another entry row
        EXPECT_EQ(image.getPixelAt(6, 2 + 28 * other + 12), background) << c.program;
        // Headings are neither filled nor outlined.
        EXPECT_EQ(image.getPixelAt(6, 2 + 12), background);
        ev->key(juce::KeyPress(juce::KeyPress::escapeKey));
        ASSERT_EQ(impl().currentPage, ui::EditorPage::None);
    }
}

TEST_F(PresetBrowser, UpDownAndReturnInTheSearchField)
{
    openPresets();
    ASSERT_EQ(impl().selectedPresetRow, 1);  // "Init", below its heading

    // Up from the first entry finds only the heading above it.
    EXPECT_TRUE(press(juce::KeyPress::upKey));
    EXPECT_EQ(impl().selectedPresetRow, 1);
    // Down passes over the "Arps" heading and its first bank heading.
    EXPECT_TRUE(press(juce::KeyPress::downKey));
    EXPECT_EQ(impl().selectedPresetRow, 4);
    EXPECT_EQ(list().selectedRow, 4);
    EXPECT_TRUE(press(juce::KeyPress::upKey));
    EXPECT_EQ(impl().selectedPresetRow, 1);
    EXPECT_EQ(search().getText(), "");
    EXPECT_EQ(processor.getCurrentProgram(), 0);  // moving the selection loads nothing

    // Return on a heading does nothing.
    impl().selectedPresetRow = 2;
    EXPECT_TRUE(press(juce::KeyPress::returnKey));
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(impl().currentPage, ui::EditorPage::Presets);

    // Return on an entry loads it and closes the page.
    impl().selectedPresetRow = 1;
    EXPECT_TRUE(press(juce::KeyPress::downKey));
    const int program = rows()[4].programIndex;
    EXPECT_TRUE(press(juce::KeyPress::returnKey));
    EXPECT_EQ(processor.getCurrentProgram(), program);
    EXPECT_EQ(impl().presetName.text, processor.getProgramName(program));
    EXPECT_EQ(impl().currentPage, ui::EditorPage::None);
    EXPECT_FALSE(impl().presetsPage->isVisible());

    // Down on the last row does nothing; it is scrolled into view.
    const int lastProgram = rows().back().programIndex;
    processor.setCurrentProgram(lastProgram);
    openPresets();
    ASSERT_EQ(impl().selectedPresetRow, 219);
    EXPECT_TRUE(press(juce::KeyPress::downKey));
    EXPECT_EQ(impl().selectedPresetRow, 219);
    EXPECT_EQ(viewport().getViewPositionY(), expectedScroll(219));
    EXPECT_TRUE(press(juce::KeyPress::upKey));
    EXPECT_EQ(impl().selectedPresetRow, 218);
    EXPECT_EQ(viewport().getViewPositionY(), expectedScroll(218));

    // Escape in the field closes the page.
    EXPECT_TRUE(press(juce::KeyPress::escapeKey));
    EXPECT_EQ(impl().currentPage, ui::EditorPage::None);
}

// When the search leaves the current program out, the keys start at the first result, shown at the top.
TEST_F(PresetBrowser, ASearchWithoutTheCurrentProgramSelectsTheFirstResultAtTheTop)
{
    processor.setCurrentProgram(190);
    openPresets();
    ASSERT_GT(viewport().getViewPositionY(), 0);
    const struct Case {
        const char* search;
        int selectedRow;  // the first result's, or the single heading's
    } cases[] = {{"bass", 2}, {"init", 1}, {"zzz", 0}};
    for (const auto& c : cases) {
        search().clear();
        type(c.search);
        ASSERT_EQ(rowOfProgram(190), -1) << c.search;
        EXPECT_EQ(impl().selectedPresetRow, c.selectedRow) << c.search;
        EXPECT_EQ(list().selectedRow, c.selectedRow) << c.search;
        EXPECT_EQ(viewport().getViewPositionY(), 0) << c.search;
    }
    // A search that keeps the current program selects and shows it again.
    search().clear();
    type("a");
    ASSERT_GE(rowOfProgram(190), 0);
    EXPECT_EQ(impl().selectedPresetRow, rowOfProgram(190));
    EXPECT_EQ(viewport().getViewPositionY(), expectedScroll(rowOfProgram(190)));
}

TEST_F(PresetBrowser, ClickingARowLoadsItAndKeepsThePageOpen)
{
    openPresets();
    ASSERT_EQ(viewport().getViewPositionY(), 0);
    const int row = 6;
    const int program = rows()[row].programIndex;
    ASSERT_GE(program, 1);
    ev->click(rowPoint(row));
    EXPECT_EQ(processor.getCurrentProgram(), program);
    EXPECT_EQ(list().currentProgram, program);
    EXPECT_EQ(list().selectedRow, row);
    EXPECT_EQ(impl().selectedPresetRow, row) << "the keys go on from the clicked row";
    EXPECT_EQ(impl().presetName.text, processor.getProgramName(program));
    EXPECT_EQ(impl().currentPage, ui::EditorPage::Presets);
    // A heading row does nothing.
    ev->click(rowPoint(2));
    EXPECT_EQ(processor.getCurrentProgram(), program);
    EXPECT_EQ(list().selectedRow, row);
    // The keyboard stays in the search field: typing goes on filtering.
    EXPECT_TRUE(search().hasKeyboardFocus(false));
    type("pad");
    EXPECT_EQ(search().getText(), "pad");
}

TEST_F(PresetBrowser, ArrowsStepAndWrap)
{
    ev->click(centreOf(impl().presetPrev));
    EXPECT_EQ(processor.getCurrentProgram(), 190);
    EXPECT_EQ(impl().presetName.text, processor.getProgramName(190));
    ev->click(centreOf(impl().presetNext));
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(impl().presetName.text, "Init");
    ev->click(centreOf(impl().presetNext));
    EXPECT_EQ(processor.getCurrentProgram(), 1);

    // With the page open the rows follow the step.
    openPresets();
    impl().stepPreset(+1);
    EXPECT_EQ(list().currentProgram, 2);
    EXPECT_EQ(impl().selectedPresetRow, rowOfProgram(2));
    EXPECT_EQ(impl().currentPage, ui::EditorPage::Presets);
}

TEST_F(PresetBrowser, CtrlZInTheSearchFieldUndoesTheLastPatchChange)
{
    openPresets();
    type("ar");
    const auto before = processor.snapshotPatch();
    const auto rowsBefore = rows().size();
    int firstEntry = 0;
    while (rows()[(size_t) firstEntry].programIndex < 1)
        ++firstEntry;
    ev->click(rowPoint(firstEntry));
    ASSERT_FALSE(samePatch(before, processor.snapshotPatch()));
    ASSERT_TRUE(search().hasKeyboardFocus(false));

    EXPECT_TRUE(press('z', juce::ModifierKeys::ctrlModifier));
    EXPECT_TRUE(samePatch(before, processor.snapshotPatch()));
    EXPECT_EQ(search().getText(), "ar");  // the text is not edited
    EXPECT_EQ(rows().size(), rowsBefore);
    EXPECT_EQ(impl().presetName.text, processor.getProgramName(processor.getCurrentProgram()));
    EXPECT_EQ(impl().currentPage, ui::EditorPage::Presets);

    // Ctrl with another modifier is the text's own key, not the browser's undo.
    const auto undone = processor.snapshotPatch();
    int secondEntry = firstEntry + 1;
    while (rows()[(size_t) secondEntry].programIndex < 1)
        ++secondEntry;
    ev->click(rowPoint(secondEntry));
    const auto loaded = processor.snapshotPatch();
    ASSERT_FALSE(samePatch(undone, loaded));
    press('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE(samePatch(loaded, processor.snapshotPatch()));

    // With nothing left to undo, nothing changes.
    while (processor.undoPatch()) {
    }
    const auto emptied = processor.snapshotPatch();
    EXPECT_TRUE(press('z', juce::ModifierKeys::ctrlModifier));
    EXPECT_TRUE(samePatch(emptied, processor.snapshotPatch()));
}

// The browser, the arrows and the host's program list all end in the processor's setCurrentProgram, so the
// saved state is the same, and the same as a processor's without an editor.
TEST_F(PresetBrowser, EveryWayOfLoadingAProgramSavesTheSameState)
{
    const int program = 37;
    const auto state = [this] {
        pumpMessages(10);
        juce::MemoryBlock block;
        processor.getStateInformation(block);
        return block;
    };

    openPresets();
    ev->click(rowPoint(1));  // "Init" first, so the list scrolls to the top
    list().rows.clear();
    search().setText(getFactoryPresets()[(size_t) program - 1].name, true);
    pumpUntil([this] { return !rows().empty(); });
    const int row = rowOfProgram(program);
    ASSERT_GE(row, 0);
    ev->click(rowPoint(row));
    ASSERT_EQ(processor.getCurrentProgram(), program);
    const auto fromBrowser = state();

    ev->key(juce::KeyPress(juce::KeyPress::escapeKey));  // the open page's dimmer covers the arrows
    processor.setCurrentProgram(program - 1);
    ev->click(centreOf(impl().presetNext));
    ASSERT_EQ(processor.getCurrentProgram(), program);
    const auto fromArrow = state();

    processor.setCurrentProgram(0);
    processor.setCurrentProgram(program);
    const auto fromHost = state();

    VantikAudioProcessor plain;
    plain.setCurrentProgram(program);
    plain.setEditorSize(processor.editorWidth.load(), processor.editorHeight.load());  // the one thing the window adds
    juce::MemoryBlock withoutEditor;
    plain.getStateInformation(withoutEditor);

    EXPECT_EQ(fromBrowser, fromArrow);
    EXPECT_EQ(fromBrowser, fromHost);
    EXPECT_EQ(fromBrowser, withoutEditor);
}

}  // namespace
}  // namespace vantik::test
