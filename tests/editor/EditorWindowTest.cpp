// The window as a host meets it: opening sizes, host resizes within the limits, the stored size, the keys.

#include "tests/editor/EditorFixture.h"

#include "editor/EditorResources.h"
#include "editor/components/Knob.h"

#include <cstring>

#include <cmath>

namespace vantik::test {
namespace {

// Each test opens its own editor; TearDown closes it.
class EditorWindow : public EditorFixture {};

TEST_F(EditorWindow, OpensAtTheStoredWidthWhenItLiesWithinTheLimits)
{
    struct Case {
        int storedWidth;
        int width;
        int height;
    };
    // Widths 768..2560 are kept, with height width × 9/16 rounded down (1000 gives 562.5, so 562).
    // 767, 2561 and 0 fall back to 1280×720.
    const Case cases[] = {{1280, 1280, 720}, {768, 768, 432},   {2560, 2560, 1440}, {1000, 1000, 562},
                          {767, 1280, 720},  {2561, 1280, 720}, {0, 1280, 720}};
    for (const auto& c : cases) {
        processor.editorWidth.store(c.storedWidth);
        // With the stored height zeroed, every expected height follows from the width alone.
        processor.editorHeight.store(0);
        auto& e = openEditor();
        EXPECT_EQ(e.getWidth(), c.width) << "stored " << c.storedWidth;
        EXPECT_EQ(e.getHeight(), c.height) << "stored " << c.storedWidth;
        // The constructor's own sizing never reaches the processor.
        EXPECT_EQ(processor.editorWidth.load(), c.storedWidth);
        // Closed each round so the next open reads the newly stored width.
        closeEditor();
    }
}

TEST_F(EditorWindow, AHostResizeScalesThePlateAndStoresTheSize)
{
    auto& e = openEditor();
    e.setSize(1920, 1080);
    // 1920 / 1280 = 1.5. The plate keeps its 1280×720 bounds and is scaled by its transform.
    EXPECT_FLOAT_EQ(plate().getTransform().mat00, 1.5f);
    EXPECT_FLOAT_EQ(plate().getTransform().mat11, 1.5f);
    EXPECT_EQ(plate().getBounds(), juce::Rectangle<int>(0, 0, 1280, 720));
    EXPECT_EQ(processor.editorWidth.load(), 1920);
    EXPECT_EQ(processor.editorHeight.load(), 1080);
}

TEST_F(EditorWindow, SizeRequestsAreKeptWithinTheLimitsAtSixteenByNine)
{
    struct Case {
        juce::Rectangle<int> requested;
        int width;
        int height;
    };
    // 400×225 is raised to the 768×432 minimum and 4000×2250 is cut to 2560×1440. 1600×600 keeps
    // its width and gets height 900. 1000×1000 keeps its height and gets width 1778 (1000 × 16/9 =
    // 1777.8), hence the 1 px height tolerance.
    const Case cases[] = {{{0, 0, 400, 225}, 768, 432},
                          {{0, 0, 4000, 2250}, 2560, 1440},
                          {{0, 0, 1600, 600}, 1600, 900},
                          {{0, 0, 1000, 1000}, 1778, 1000}};
    auto& e = openEditor();
    auto* constrainer = e.getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    for (const auto& c : cases) {
        auto bounds = c.requested;
        // The last four flags mark a stretch from all edges, as a host's free resize would.
        constrainer->checkBounds(bounds, e.getBounds(), juce::Desktop::getInstance().getDisplays().getTotalBounds(true),
                                 false, false, true, true);
        EXPECT_EQ(bounds.getWidth(), c.width) << c.requested.toString();
        EXPECT_NEAR(bounds.getHeight(), c.height, 1) << c.requested.toString();
        // The real editor is resized too; only the limits and the ratio are checked, since its
        // result may differ from checkBounds by rounding.
        e.setBoundsConstrained(c.requested);
        EXPECT_GE(e.getWidth(), VantikEditor::kMinWidth);
        EXPECT_LE(e.getWidth(), VantikEditor::kMaxWidth);
        EXPECT_NEAR((double) e.getWidth() / e.getHeight(), 16.0 / 9.0, 0.01);
    }
}

TEST_F(EditorWindow, TheSizeTravelsThroughTheStateChunk)
{
    auto& e = openEditor();
    e.setSize(1600, 900);
    juce::MemoryBlock state;
    // The size set on the editor is written into the state chunk, and a fresh processor both
    // restores it and opens its editor at it.
    processor.getStateInformation(state);
    closeEditor();

    VantikAudioProcessor restored;
    restored.setStateInformation(state.getData(), (int) state.getSize());
    EXPECT_EQ(restored.editorWidth.load(), 1600);
    EXPECT_EQ(restored.editorHeight.load(), 900);
    // Never shown in a window, and declared after restored, so it is destroyed first.
    std::unique_ptr<juce::AudioProcessorEditor> reopened(restored.createEditor());
    EXPECT_EQ(reopened->getWidth(), 1600);
    EXPECT_EQ(reopened->getHeight(), 900);
}

TEST_F(EditorWindow, EscapeClosesThePageAndRelaysOut)
{
    auto& e = openEditor();
    auto ev = events();
    // Escape is consumed even with no page open.
    EXPECT_TRUE(ev.key(juce::KeyPress(juce::KeyPress::escapeKey)));  // also with no page open
    e.showPage(ui::EditorPage::Gear);
    EXPECT_EQ(impl().currentPage, ui::EditorPage::Gear);
    EXPECT_TRUE(ev.key(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(impl().currentPage, ui::EditorPage::None);
    EXPECT_FALSE(impl().gearPage->isVisible());
}

TEST_F(EditorWindow, CtrlZUndoesTheLastPatchChangeAndCtrlShiftZIsLeftToTheHost)
{
    auto& e = openEditor();
    auto ev = events();
    const juce::KeyPress ctrlZ('z', juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress ctrlShiftZ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);

    // Nothing to undo: handled, nothing changes.
    const auto before = processor.snapshotPatch();
    EXPECT_TRUE(ev.key(ctrlZ));
    // An empty undo changes nothing, byte for byte.
    EXPECT_TRUE(samePatch(before, processor.snapshotPatch()));

    processor.setCurrentProgram(5);
    processor.setCurrentProgram(9);
    // A stale label shows whether the undo refreshes the preset name from the current program.
    e.getImpl()->presetName.text = "stale";
    EXPECT_TRUE(ev.key(ctrlZ));
    EXPECT_EQ(impl().presetName.text, processor.getProgramName(processor.getCurrentProgram()));
    const auto program5 = processor.snapshotPatch();
    processor.setCurrentProgram(5);
    // The undone patch must equal program 5's, checked by selecting program 5 again.
    EXPECT_TRUE(samePatch(program5, processor.snapshotPatch()));

    // Sent straight to keyPressed; false means the editor does not consume the key.
    EXPECT_FALSE(e.keyPressed(ctrlShiftZ));
}

TEST_F(EditorWindow, ArrowsAndReturnAreTheEditorsOnlyOnThePresetsPage)
{
    auto& e = openEditor();
    const juce::KeyPress keys[] = {juce::KeyPress(juce::KeyPress::upKey), juce::KeyPress(juce::KeyPress::downKey),
                                   juce::KeyPress(juce::KeyPress::returnKey)};
    // Up, down and Return are not consumed on any of these pages.
    for (int page : {ui::EditorPage::None, ui::EditorPage::Gear, ui::EditorPage::Shapes, ui::EditorPage::Fx})
        for (const auto& key : keys) {
            e.showPage(page);
            EXPECT_FALSE(e.keyPressed(key)) << "page " << page << " key " << key.getKeyCode();
        }
    e.showPage(ui::EditorPage::Presets);
    for (const auto& key : {keys[0], keys[1]})
        EXPECT_TRUE(e.keyPressed(key));
    EXPECT_TRUE(e.keyPressed(keys[2]));
}

TEST_F(EditorWindow, TheRefreshRunsOnlyWhileTheWindowShows)
{
    auto& e = openEditor();
    // The timer follows the window's visibility, stopping when hidden and starting again when
    // shown.
    EXPECT_TRUE(e.isTimerRunning());
    e.setVisible(false);
    EXPECT_FALSE(e.isTimerRunning());
    e.setVisible(true);
    EXPECT_TRUE(e.isTimerRunning());
}

TEST_F(EditorWindow, OpeningTheEditorSendsTheHostNoParameterChange)
{
    struct Recorder : juce::AudioProcessorListener {
        int changes = 0;
        int gestures = 0;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++changes; }
        // Only value changes and gesture beginnings are counted.
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestures; }
    } recorder;
    // A non-default oscillator selection before opening: neither restoring it, the resize nor 100
    // ms of messages may notify the host.
    processor.selectedOsc.store(7);
    processor.addListener(&recorder);
    auto& e = openEditor();
    e.setSize(1600, 900);
    pumpMessages(100);
    processor.removeListener(&recorder);
    EXPECT_EQ(recorder.changes, 0);
    EXPECT_EQ(recorder.gestures, 0);
}

TEST_F(EditorWindow, ASecondEditorReusesTheDecodedResources)
{
    openEditor();
    // The same object is returned across editors, and its background keeps the same pixel data, so
    // the image is not decoded again.
    const auto& first = ui::loadResources();
    const auto* background = first.background.getPixelData();
    closeEditor();
    openEditor();
    EXPECT_EQ(&ui::loadResources(), &first);
    EXPECT_EQ(ui::loadResources().background.getPixelData(), background);
}

}  // namespace
}  // namespace vantik::test
