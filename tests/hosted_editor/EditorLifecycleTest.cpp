// Opening and closing the hosted editor: while the audio runs, with two instances at once, and what it leaves
// behind in the process.

#include "tests/hosted_editor/HostedEditorFixture.h"

#include "editor/EditorPage.h"
#include "tools/host/lib/EditorPageClicks.h"

#include <clocale>
#include <string>

namespace vantik::testing_host {
namespace {
namespace vh = vantik::host;

// A hundred editor windows are built and destroyed one after another on the same instance while an
// audio thread keeps calling it, each checked to open at the plate's design size.
TEST(HostedEditor, OpensAndClosesAHundredTimesWhileTheAudioPlays)
{
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    AudioThread audio(*plugin.instance);
    // Waiting for four blocks first makes sure the audio callback is already running before the
    // first window opens.
    audio.waitForBlocks(4);
    for (int round = 0; round < 100; ++round) {
        vh::EditorWindow window(*plugin.instance);
        ASSERT_TRUE(window.isOpen()) << "round " << round;
        EXPECT_EQ(window.width(), vh::kPlateWidth) << "round " << round;
        EXPECT_EQ(window.height(), vh::kPlateHeight) << "round " << round;
        // Every third round pumps messages for 40 ms and the others for 2 ms, so some windows
        // close almost at once and others only after a longer spell of events.
        vh::pumpMessages(round % 3 == 0 ? 40 : 2);
    }
    // The audio thread is still running its callback after the last window has gone.
    audio.waitForBlocks(8);
    // The thread is stopped before its finiteness and peak are read.
    audio.stop();
    EXPECT_TRUE(audio.allFinite());
    EXPECT_GT(audio.peak(), 0.001f) << "the held notes sounded";
}

// Each editor is first captured alone, then both are opened side by side at x 0 and kPlateWidth;
// matching pictures show that neither editor draws the other's state.
TEST(HostedEditor, TwoInstancesShowEachItsOwnState)
{
    auto first = load();
    auto second = load();
    ASSERT_NE(first.instance, nullptr);
    ASSERT_NE(second.instance, nullptr);
    // Program 40 on the second instance only gives the two different sounds, and so different
    // pictures; the first stays at program 0.
    second.instance->setCurrentProgram(40);
    vh::pumpMessages(50);

    const auto alone = [](juce::AudioPluginInstance& instance) {
        vh::EditorWindow window(instance);
        window.movePointerAway();
        window.settle();
        return window.capture();
    };
    const auto firstAlone = alone(*first.instance);
    const auto secondAlone = alone(*second.instance);
    ASSERT_TRUE(firstAlone.isValid());
    // Without this difference, the matches below could not tell the two editors apart.
    ASSERT_FALSE(vh::imagesMatch(firstAlone, secondAlone)) << "other sounds look different";

    vh::EditorWindow firstWindow(*first.instance, {0, 0});
    vh::EditorWindow secondWindow(*second.instance, {vh::kPlateWidth, 0});
    firstWindow.settle();
    secondWindow.settle();
    const auto firstTogether = firstWindow.capture(), secondTogether = secondWindow.capture();
    EXPECT_TRUE(vh::imagesMatch(firstTogether, firstAlone))
        << keepPicture(firstTogether, "first-together") << " / " << keepPicture(firstAlone, "first-alone");
    EXPECT_TRUE(vh::imagesMatch(secondTogether, secondAlone))
        << keepPicture(secondTogether, "second-together") << " / " << keepPicture(secondAlone, "second-alone");

    // Each keeps its own program.
    EXPECT_EQ(chunkElement(pluginChunk(*first.instance))->getIntAttribute("program"), 0);
    EXPECT_EQ(chunkElement(pluginChunk(*second.instance))->getIntAttribute("program"), 40);

    // Closing one leaves the other alive: a click on its gear button still opens the GEAR page.
    secondWindow.close();
    firstWindow.settle();
    const auto beforeClick = firstWindow.capture();
    for (const auto& at : vh::clicksForPage(vantik::ui::EditorPage::Gear))
        ASSERT_TRUE(firstWindow.click(at));
    EXPECT_TRUE(firstWindow.waitForChange(beforeClick)) << "the first editor no longer takes events";
}

TEST(HostedEditor, LeavesTheCLocaleAsItWas)
{
    // Copied at once, because the text that setlocale returns may be overwritten by a later call.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const std::string point = std::localeconv()->decimal_point;
    ASSERT_EQ(point, ".");
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    {
        vh::EditorWindow window(*plugin.instance);
        ASSERT_TRUE(window.isOpen());
        // At this size the editor lays out and draws again, and the block's end destroys the
        // window before the locale is read once more.
        window.resize(1920, 1080);
        window.settle();
        ASSERT_TRUE(window.capture().isValid());
    }
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);
    EXPECT_EQ(std::string(std::localeconv()->decimal_point), point);
}

}  // namespace
}  // namespace vantik::testing_host
