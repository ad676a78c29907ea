// The hosted editor's refresh as a host meets it: the live displays move on their own once the window opens with
// notes sounding, and move again after the host hides and shows the window; a program change or automation from
// the host shows on the oscillator panel's name and preview.

#include "tests/hosted_editor/HostedEditorFixture.h"

#include "editor/EditorLayout.h"
#include "patch/FactoryPreset.h"
#include "patch/ParamSpec.h"
#include "patch/Patch.h"
#include "tools/host/lib/PacedAudio.h"

#include <cstdlib>
#include <functional>

namespace vantik::testing_host {
namespace {
namespace vh = vantik::host;
namespace L = vantik::ui::layout;

constexpr int kChangesToSee = 6;
constexpr int kCaptureGapMs = 20;
constexpr int kPatienceMs = 10000;

// Runs the message loop until the picture differs from `before` (false when it never did within the limit).
bool waitForAnyChange(vh::EditorWindow& window, const juce::Image& before, juce::Image& after)
{
    for (int waited = 0; waited < kPatienceMs; waited += kCaptureGapMs) {
        vh::pumpMessages(kCaptureGapMs);
        after = window.capture();
        if (after.isValid() && !vh::imagesMatch(before, after))
            return true;
    }
    return false;
}

// Runs the message loop until a part of the picture matches `expected`.
bool waitForPart(vh::EditorWindow& window, const juce::Rectangle<int>& plateArea, const juce::Image& expected)
{
    for (int waited = 0; waited < kPatienceMs; waited += kCaptureGapMs) {
        if (vh::imagesMatch(window.capture().getClippedImage(plateArea), expected, 2))
            return true;
        vh::pumpMessages(kCaptureGapMs);
    }
    return false;
}

TEST(HostedEditorLiveDisplays, OpenedWithNotesSoundingThePictureKeepsChangingUntouched)
{
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    vh::PacedAudio audio(*plugin.instance, true);
    vh::EditorWindow window(*plugin.instance);
    ASSERT_TRUE(window.isOpen());
    window.movePointerAway();

    // Painting the window the first time changes the picture once or twice; only the live displays go on.
    juce::Image frame = window.capture(), next;
    std::vector<juce::Image> frames;
    for (int change = 0; change < kChangesToSee; ++change) {
        ASSERT_TRUE(waitForAnyChange(window, frame, next))
            << "the picture stopped changing after " << change << " changes: " << keepPicture(frame, "live-frozen");
        frame = next;
    }
    // Two frames half a second apart, kept for a look when asked.
    if (const char* folder = std::getenv("VANTIK_KEEP_FRAMES")) {
        vh::writePng(window.capture(), juce::File(folder).getChildFile("editor-live-playing-a.png"));
        vh::pumpMessages(500);
        vh::writePng(window.capture(), juce::File(folder).getChildFile("editor-live-playing-b.png"));
    }
    EXPECT_GT(audio.peak(), 0.001f) << "the notes sounded";
}

// The host hides and shows its window again and again; once it shows, the refresh runs again. (That the refresh
// stops while hidden shows only as time not spent, which hosted_editor_bench measures; a test asserts no timing.)
TEST(HostedEditorLiveDisplays, AfterTheHostHidesAndShowsItsWindowThePictureKeepsChanging)
{
    constexpr int kTurns = 3;
    constexpr int kTurnMs = 300;
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    vh::PacedAudio audio(*plugin.instance, true);
    vh::EditorWindow window(*plugin.instance);
    ASSERT_TRUE(window.isOpen());
    window.movePointerAway();
    juce::Image frame = window.capture(), next;
    ASSERT_TRUE(waitForAnyChange(window, frame, next));

    for (int turn = 0; turn < kTurns; ++turn) {
        window.setShown(false);
        vh::pumpMessages(kTurnMs);
        window.setShown(true);
        vh::pumpMessages(kTurnMs);
    }

    frame = window.capture();
    for (int change = 0; change < kChangesToSee; ++change) {
        ASSERT_TRUE(waitForAnyChange(window, frame, next)) << "shown again, the picture stopped changing";
        frame = next;
    }
}

// The first factory program whose first oscillator has another wave than the Init sound's.
int programWithAnotherFirstWave()
{
    const auto init = vantik::makeInitPatch();
    const auto& presets = vantik::getFactoryPresets();
    for (size_t i = 0; i < presets.size(); ++i) {
        const auto& osc = presets[i].patch.osc[0];
        if (osc.type != init.osc[0].type && osc.type != vantik::OscType::Fm)
            return (int) i + 1;
    }
    return -1;
}

// The name button and the preview as an editor opened on the same sound shows them.
struct PanelPicture {
    juce::Image name, preview;
};

PanelPicture panelOf(juce::AudioPluginInstance& instance)
{
    vh::EditorWindow window(instance);
    window.movePointerAway();
    window.settle();
    const auto picture = window.capture();
    return {picture.getClippedImage(L::kWaveName), picture.getClippedImage(L::kWaveformView)};
}

TEST(HostedEditorLiveDisplays, AProgramChangeOrAutomationFromTheHostShowsTheNewWave)
{
    const int program = programWithAnotherFirstWave();
    ASSERT_GT(program, 0);
    const int typeIndex = vantik::findParamSpec("osc1.type");
    const auto& typeSpec = vantik::getParamSpecs()[(size_t) typeIndex];
    const float wavetable =
        juce::NormalisableRange<float>(typeSpec.min, typeSpec.max).convertTo0to1((float) vantik::OscType::Wavetable);

    struct Case {
        const char* what;
        std::function<void(juce::AudioPluginInstance&)> change;
    };
    const Case cases[] = {
        {"the host's program change", [program](juce::AudioPluginInstance& p) { p.setCurrentProgram(program); }},
        {"host automation of the oscillator's type",
         [&](juce::AudioPluginInstance& p) { p.getParameters()[typeIndex]->setValueNotifyingHost(wavetable); }},
    };
    for (const auto& c : cases) {
        auto reference = load();
        ASSERT_NE(reference.instance, nullptr);
        c.change(*reference.instance);
        vh::pumpMessages(50);
        const auto expected = panelOf(*reference.instance);

        auto plugin = load();
        ASSERT_NE(plugin.instance, nullptr);
        vh::EditorWindow window(*plugin.instance);
        ASSERT_TRUE(window.isOpen());
        window.movePointerAway();
        window.settle();
        const auto before = window.capture();
        ASSERT_FALSE(vh::imagesMatch(before.getClippedImage(L::kWaveName), expected.name, 2))
            << c.what << ": the new wave has another name";

        c.change(*plugin.instance);
        EXPECT_TRUE(waitForPart(window, L::kWaveName, expected.name))
            << c.what << ": " << keepPicture(window.capture(), "outside-change-name");
        EXPECT_TRUE(waitForPart(window, L::kWaveformView, expected.preview))
            << c.what << ": " << keepPicture(window.capture(), "outside-change-preview");
    }
}

}  // namespace
}  // namespace vantik::testing_host
