// The hosted editor's window: the host's content scale, and a restored session reopening the editor as it was.

#include "tests/hosted_editor/HostedEditorFixture.h"

#include "editor/EditorLayout.h"

namespace vantik::testing_host {
namespace {
namespace vh = vantik::host;
namespace L = vantik::ui::layout;

juce::Image scaledTo(const juce::Image& image, int w, int h)
{
    return image.rescaled(w, h, juce::Graphics::highResamplingQuality);
}

TEST(HostedEditorWindow, TheHostsContentScaleSetsThePixelSizeAndThePictureScalesWhole)
{
    auto plugin = load();
    auto reference = load();
    ASSERT_NE(plugin.instance, nullptr);
    ASSERT_NE(reference.instance, nullptr);
    vh::EditorWindow window(*plugin.instance);
    ASSERT_TRUE(window.isOpen());
    window.movePointerAway();
    window.settle();
    const auto unscaled = window.capture();
    const auto storedWidth = [&] { return chunkElement(pluginChunk(*plugin.instance))->getIntAttribute("uiW", 0); };
    const int widthBefore = storedWidth();

    for (const float scale : {1.0f, 1.25f, 1.5f, 2.0f}) {
        window.setScale(scale);
        window.settle();
        const int w = juce::roundToInt(vh::kPlateWidth * scale), h = juce::roundToInt(vh::kPlateHeight * scale);
        EXPECT_EQ(window.width(), w) << "scale " << scale;
        EXPECT_EQ(window.height(), h) << "scale " << scale;
        const auto picture = window.capture();
        ASSERT_EQ(picture.getWidth(), w) << "scale " << scale;
        ASSERT_EQ(picture.getHeight(), h) << "scale " << scale;

        // The whole plate, scaled: brought back to the design size it looks as the unscaled window does, cell by
        // cell of a 32 x 18 grid (clipping or an offset would move whole cells).
        EXPECT_LE(largestCellDifference(scaledTo(picture, vh::kPlateWidth, vh::kPlateHeight), unscaled, 32, 18), 6)
            << "scale " << scale << ": " << keepPicture(picture, "scaled");

        // Painted at its pixel size, not stretched: the picture of a window of that size without a content scale, with
        // as much detail. Only the resize corner differs: it scales with the content but not with the window.
        vh::EditorWindow sameSize(*reference.instance, {0, 0});
        sameSize.resize(w, h);
        sameSize.movePointerAway();
        sameSize.settle();
        const auto native = sameSize.capture();
        EXPECT_LE(largestCellDifference(picture, native, 32, 18, true), 6) << "scale " << scale;
        EXPECT_GE(edgeDetail(picture), 0.9 * edgeDetail(native))
            << "scale " << scale << ": " << keepPicture(picture, "scaled") << " / " << keepPicture(native, "native");
        sameSize.close();
        window.settle(50);

        // The editor keeps its own size: a content scale is no resize, so a reopened editor does not grow by it.
        EXPECT_EQ(storedWidth(), widthBefore) << "scale " << scale;
    }
}

TEST(HostedEditorWindow, ARestoredSessionReopensTheEditorAtItsSizeWithItsOscillator)
{
    auto plugin = load();
    auto reference = load();
    ASSERT_NE(plugin.instance, nullptr);
    ASSERT_NE(reference.instance, nullptr);
    auto element = chunkElement(pluginChunk(*plugin.instance));
    element->setAttribute("osc", 7);
    element->setAttribute("uiW", 1600);
    element->setAttribute("uiH", 900);
    restorePluginChunk(*plugin.instance, chunkOf(*element));

    juce::Image restored;
    {
        vh::EditorWindow window(*plugin.instance);
        ASSERT_TRUE(window.isOpen());
        EXPECT_EQ(window.width(), 1600);
        EXPECT_EQ(window.height(), 900);
        window.movePointerAway();
        window.settle();
        restored = window.capture();
    }
    const auto saved = chunkElement(pluginChunk(*plugin.instance));
    EXPECT_EQ(saved->getIntAttribute("osc"), 7);
    EXPECT_EQ(saved->getIntAttribute("uiW"), 1600);
    EXPECT_EQ(saved->getIntAttribute("uiH"), 900);

    // The oscillator panel shows oscillator 8 as it does when the user picks it on an editor of the same size.
    auto plain = chunkElement(pluginChunk(*reference.instance));
    plain->setAttribute("uiW", 1600);
    plain->setAttribute("uiH", 900);
    restorePluginChunk(*reference.instance, chunkOf(*plain));
    vh::EditorWindow window(*reference.instance);
    ASSERT_TRUE(window.isOpen());
    window.movePointerAway();
    window.settle();
    const auto first = window.capture();
    const juce::Rectangle<float> button((float) (L::kOscButtonX + 7 * L::kOscButtonStep), (float) L::kOscButtonY,
                                        (float) L::kOscButtonWidth, (float) L::kOscButtonHeight);
    ASSERT_TRUE(window.click(button.getCentre()));
    ASSERT_TRUE(window.waitForChange(first)) << "the click picked no oscillator";
    const auto picked = window.capture();
    // The panel: the oscillator buttons, the caption and ON pill, and the oscillator's knob row.
    const float scale = 1600.0f / (float) vh::kPlateWidth;
    const auto panel = juce::Rectangle<float>(0.0f, (float) L::kOscButtonY, (float) vh::kPlateWidth,
                                              (float) (L::kOscKnobRowY + L::kKnobHeight - L::kOscButtonY))
                           .transformedBy(juce::AffineTransform::scale(scale))
                           .getSmallestIntegerContainer();
    EXPECT_LT(differingShare(restored.getClippedImage(panel), picked.getClippedImage(panel), 16), 0.0005)
        << keepPicture(restored, "restored-osc8") << " / " << keepPicture(picked, "picked-osc8");
    EXPECT_GT(differingShare(restored.getClippedImage(panel), first.getClippedImage(panel), 16), 0.004)
        << "oscillator 1's panel looks otherwise: " << keepPicture(first, "osc1");
    EXPECT_EQ(chunkElement(pluginChunk(*reference.instance))->getIntAttribute("osc"), 7) << "the pick is saved";
}

}  // namespace
}  // namespace vantik::testing_host
