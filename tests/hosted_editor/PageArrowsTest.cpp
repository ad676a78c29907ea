// The arrows beside the preset name and the wave name, clicked while the page they step is open: the page
// stays open and shows what it shows when opened afresh on the new program or wave.

#include "tests/hosted_editor/HostedEditorFixture.h"
#include "tests/hosted_editor/HostedPointer.h"

#include "editor/EditorLayout.h"
#include "editor/EditorPage.h"
#include "patch/ParamSpec.h"
#include "tools/host/lib/EditorPageClicks.h"

#include <functional>

namespace vantik::testing_host {
namespace {
namespace vh = vantik::host;
namespace L = vantik::ui::layout;
namespace Page = vantik::ui::EditorPage;

using State = std::vector<float>;

// Shares of a list's pixels that change when its page opens over the main surface, and when its highlight moves.
constexpr double kPageShare = 0.02, kHighlightShare = 0.01;

// The window's picture of a plate rectangle as it is now.
juce::Image plateArea(const vh::EditorWindow& window, juce::Rectangle<float> area)
{
    const float scale = (float) window.width() / (float) vh::kPlateWidth;
    return window.capture().getClippedImage(
        area.transformedBy(juce::AffineTransform::scale(scale)).getSmallestIntegerContainer());
}

// As the plug-in saves it: its own program changes need not reach the host's program parameter.
State programOf(juce::AudioPluginInstance& instance)
{
    return {(float) chunkElement(pluginChunk(instance))->getIntAttribute("program")};
}
void setProgram(juce::AudioPluginInstance& instance, const State& s) { instance.setCurrentProgram((int) s[0]); }

const char* const kWaveIds[] = {"osc1.type", "osc1.shape"};
State waveOf(juce::AudioPluginInstance& instance)
{
    State s;
    for (const char* id : kWaveIds)
        s.push_back(instance.getParameters()[vantik::findParamSpec(id)]->getValue());
    return s;
}
void setWave(juce::AudioPluginInstance& instance, const State& s)
{
    for (size_t i = 0; i < std::size(kWaveIds); ++i)
        instance.getParameters()[vantik::findParamSpec(kWaveIds[i])]->setValueNotifyingHost(s[i]);
}

TEST(HostedPageArrows, SteppingWithThePageOpenKeepsItOpenAndMovesItsHighlight)
{
    struct Case {
        const char* what;
        int page;
        juce::Rectangle<int> arrow;
        juce::Rectangle<float> list;  // the page's viewport on the plate
        std::function<State(juce::AudioPluginInstance&)> state;
        std::function<void(juce::AudioPluginInstance&, const State&)> setState;
    };
    const auto viewport = [](int page, int top) {
        const auto& r = L::kPageRects[page];
        return juce::Rectangle<float>((float) r.getX() + 14.0f, (float) (r.getY() + top), (float) r.getWidth() - 28.0f,
                                      (float) (r.getBottom() - 12 - r.getY() - top));
    };
    const Case cases[] = {
        {"> beside the preset name, PRESETS open", Page::Presets, L::kPresetNext, viewport(Page::Presets, 86),
         programOf, setProgram},
        {"> beside the SHAPES page, SHAPES open", Page::Shapes, L::kWaveNextBesideShapes, viewport(Page::Shapes, 48),
         waveOf, setWave},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto plugin = load();
        auto reference = load();
        ASSERT_NE(plugin.instance, nullptr);
        ASSERT_NE(reference.instance, nullptr);
        AudioThread audio(*plugin.instance);
        vh::EditorWindow window(*plugin.instance);
        ASSERT_TRUE(window.isOpen());
        vh::pumpMessages(300);
        // Pictures are read once what was asked for shows: the page over the main surface, the moved highlight.
        const auto surfaceOf = [&c](const vh::EditorWindow& w) { return plateArea(w, c.list); };
        const auto surface = surfaceOf(window);
        for (const auto& at : vh::clicksForPage(c.page))
            window.click(at);
        const auto opened = pictureOnceChanged(window, c.list, surface, kPageShare);
        const auto before = c.state(*plugin.instance);

        ASSERT_TRUE(window.click(c.arrow.toFloat().getCentre()));
        auto after = c.state(*plugin.instance);
        for (int waited = 0; waited < 5000 && after == before; waited += 50) {
            vh::pumpMessages(50);
            after = c.state(*plugin.instance);
        }
        ASSERT_NE(after, before) << "the arrow stepped nothing";
        const auto stepped = pictureOnceChanged(window, c.list, opened, kHighlightShare);

        // The same page opened afresh on an instance already at the new state.
        c.setState(*reference.instance, after);
        vh::EditorWindow fresh(*reference.instance, {vh::kPlateWidth, 0});
        ASSERT_TRUE(fresh.isOpen());
        vh::pumpMessages(300);
        const auto freshSurface = surfaceOf(fresh);
        for (const auto& at : vh::clicksForPage(c.page))
            fresh.click(at);
        const auto expected = pictureOnceChanged(fresh, c.list, freshSurface, kPageShare);

        EXPECT_LT(differingShare(stepped, expected, 16), 0.001)
            << keepPicture(stepped, "arrow-stepped") << " / " << keepPicture(expected, "arrow-expected");
        EXPECT_GT(differingShare(stepped, opened, 16), kHighlightShare) << "the highlight stayed where it was";
    }
}

}  // namespace
}  // namespace vantik::testing_host
