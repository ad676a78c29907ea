/*
 * Tests the page overlay and the dimmer behind it. They cover how an overlay lays out fixed
 * children above its scrolling viewport, how the mouse wheel moves that viewport, what the overlay
 * paints, and that the dimmer paints and reports clicks. Most tests build an Overlay directly,
 * size it with setBounds and read its public title, viewport and content members. ScrollPage wraps
 * one in a 760 x 520 frame and feeds it wheel events by calling mouseWheelMove. Two tests go
 * through a real window with showInWindow and PeerEvents, and they remove the component from the
 * desktop before it is destroyed.
 */
#include "editor/components/Dimmer.h"
#include "editor/components/Overlay.h"

#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/PaintProbe.h"

#include <gtest/gtest.h>

using vantik::ui::Dimmer;
using vantik::ui::Overlay;

namespace {

// One child added to the overlay before layout; expected is checked only when visible is true.
struct FixedChild {
    const char* name;
    bool visible;
    juce::Rectangle<int> expected;
};

// bounds is what the overlay is given, and viewport is where its viewport is expected to land
// afterwards.
struct LayoutCase {
    const char* what;
    juce::Rectangle<int> bounds;
    std::vector<FixedChild> children;
    juce::Rectangle<int> viewport;
};

TEST(Overlay, ResizedPlacesFixedChildrenAboveTheViewport)
{
    // In the presets case the 880-wide overlay puts the search field at x 20, y 50, with width 880
    // - 40 = 840. The viewport starts 8 below it at y 86, with x 14, width 880 - 28 = 852 and
    // height 560 - 86 - 12 = 462. With no child taking room it starts at y 48. A child left with
    // no height takes none. Widths and heights that would go negative come out as 0.
    const LayoutCase cases[] = {
        {"presets: the search field, then the list",
         {200, 70, 880, 560},
         {{"search", true, {20, 50, 840, 28}}},
         {14, 86, 852, 462}},
        {"fx: the equaliser strip, then the knob grid",
         {160, 16, 960, 688},
         {{"graphic-eq", true, {20, 50, 920, 248}}},
         {14, 306, 932, 370}},
        {"a plain sub-panel", {260, 90, 760, 520}, {}, {14, 48, 732, 460}},
        {"a hidden child takes no room", {260, 90, 760, 520}, {{"hidden", false, {}}}, {14, 48, 732, 460}},
        {"40 pixels high: no room left for anything",
         {0, 0, 300, 40},
         {{"search", true, {20, 50, 260, 0}}},
         {14, 48, 272, 0}},
        {"too narrow for the insets", {0, 0, 20, 100}, {{"search", true, {20, 50, 0, 28}}}, {14, 86, 0, 2}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Overlay overlay("PAGE");
        std::vector<std::unique_ptr<juce::Component>> children;
        for (const auto& spec : c.children) {
            children.push_back(std::make_unique<juce::Component>(spec.name));
            // addChildComponent leaves the child hidden, so each spec's visibility is set
            // separately on the next line.
            overlay.addChildComponent(*children.back());
            children.back()->setVisible(spec.visible);
        }
        // setBounds triggers the overlay's layout; the children are only placed from here on.
        overlay.setBounds(c.bounds);
        for (size_t i = 0; i < c.children.size(); ++i)
            if (c.children[i].visible) {
                EXPECT_EQ(children[i]->getBounds(), c.children[i].expected) << c.children[i].name;
            }
        EXPECT_EQ(overlay.viewport.getBounds(), c.viewport);
    }
}

TEST(Overlay, NameTitleAndViewportWithoutScrollBars)
{
    Overlay overlay("GEAR");
    // The component name is "overlay" whatever the title passed in; the title is kept separately.
    EXPECT_EQ(overlay.getName(), "overlay");
    EXPECT_EQ(overlay.title, "GEAR");
    EXPECT_EQ(overlay.viewport.getViewedComponent(), &overlay.content);
    EXPECT_EQ(overlay.viewport.getParentComponent(), &overlay);
    EXPECT_TRUE(overlay.viewport.isVisible());
    overlay.setBounds(0, 0, 760, 520);
    // Content four times the viewport's height still shows no vertical scroll bar.
    overlay.content.setSize(568, 2000);
    EXPECT_FALSE(overlay.viewport.isVerticalScrollBarShown());
    EXPECT_FALSE(overlay.viewport.getVerticalScrollBar().isVisible());
}

// A sub-panel (viewport 732 x 460) over content of the given height.
struct ScrollPage {
    explicit ScrollPage(int contentHeight)
    {
        overlay.content.setSize(568, contentHeight);
        overlay.setBounds(0, 0, 760, 520);
    }
    // Sends one wheel event straight to the overlay, without a window, and returns the viewport's
    // resulting top y.
    int wheel(float deltaY, bool smooth = false)
    {
        juce::MouseWheelDetails w{};
        w.deltaY = deltaY;
        w.isSmooth = smooth;
        const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), {100.0f, 100.0f}, {}, 1.0f, 0.0f,
                                 0.0f, 0.0f, 0.0f, &overlay, &overlay, juce::Time::getCurrentTime(), {100.0f, 100.0f},
                                 juce::Time::getCurrentTime(), 0, false);
        overlay.mouseWheelMove(e, w);
        return overlay.viewport.getViewPositionY();
    }
    Overlay overlay{"MODULATION"};
};

// A notched wheel moves at least one list row (28 pixels) per event, whatever the platform's unit of delta, and
// more for larger deltas (144 pixels per unit); a smooth (touch pad) delta is only scaled.
TEST(Overlay, EachWheelNotchScrollsAtLeastARowAndLargerDeltasFurther)
{
    // pixels is the change in view y, with a positive value moving down the content.
    const struct Case {
        const char* what;
        float deltaY;
        bool smooth;
        int pixels;  // down the content
    } cases[] = {
        {"a notch on X11 (50/256)", -50.0f / 256.0f, false, 28},
        {"a notch on Windows (60/256)", -60.0f / 256.0f, false, 34},
        {"a notch of a finer scale", -0.01f, false, 28},
        {"a fast wheel's larger delta", -0.5f, false, 72},
        {"a notch away from the user", 50.0f / 256.0f, false, -28},
        {"a fine wheel away from the user", 0.01f, false, -28},
        {"a touch pad's delta", -0.05f, true, 7},
        {"a touch pad's smallest delta", -0.001f, true, 0},
        {"no vertical delta", 0.0f, false, 0},
    };
    for (const auto& c : cases) {
        ScrollPage page(2000);
        // Starting at 500 in 2000 of content (1540 of travel) keeps both directions clear of the
        // clamps.
        page.overlay.viewport.setViewPosition(0, 500);
        EXPECT_EQ(page.wheel(c.deltaY, c.smooth) - 500, c.pixels) << c.what;
    }
}

TEST(Overlay, TheWheelKeepsThePageWithinItsContent)
{
    ScrollPage page(518);  // 58 pixels more than the viewport shows
    // -0.1 x 144 = 14.4 is raised to 28. Then 144 is clamped at 518 - 460 = 58. Then +0.1 goes
    // back 28 to 30. Then +1.0 is clamped at 0.
    EXPECT_EQ(page.wheel(-0.1f), 28);
    EXPECT_EQ(page.wheel(-1.0f), 58) << "clamped at the content's end";
    EXPECT_EQ(page.wheel(0.1f), 30);
    EXPECT_EQ(page.wheel(1.0f), 0) << "clamped at the top";

    ScrollPage shortPage(100);
    EXPECT_EQ(shortPage.wheel(-1.0f), 0) << "content shorter than the viewport does not move";

    page.wheel(-1.0f);
    // Shrinking to zero and growing again stands for closing and reopening the page.
    page.overlay.setBounds(0, 0, 0, 0);  // closed
    page.overlay.setBounds(0, 0, 760, 520);
    EXPECT_EQ(page.overlay.viewport.getViewPositionY(), 0) << "opening again scrolls back to the top";
}

// Through a real window: a wheel over an item of the content reaches the overlay, and only the overlay scrolls.
TEST(Overlay, WheelOverTheContentInAWindowScrollsThePage)
{
    ScrollPage page(1000);
    juce::Component item;
    item.setBounds(8, 8, 104, 120);
    // The wheel is aimed at this child, so the event must reach the overlay through its content
    // rather than land on it directly.
    page.overlay.content.addAndMakeVisible(item);
    vantik::test::showInWindow(page.overlay);
    vantik::test::PeerEvents events(page.overlay);
    ASSERT_TRUE(events.valid());

    events.move({60.0f, 100.0f});
    events.wheel({60.0f, 100.0f}, -0.5f);
    // The peer's events arrive through the message loop, so the position is read only after
    // pumping.
    vantik::test::pumpMessages(20);
    EXPECT_EQ(page.overlay.viewport.getViewPositionY(), 72);
    page.overlay.removeFromDesktop();
}

TEST(Overlay, DeletingItLeavesAContentItDoesNotOwn)
{
    juce::Component list;
    {
        Overlay overlay("PRESETS");
        // Passing false leaves ownership of the list with the caller, so the overlay's destruction
        // must detach it rather than delete it.
        overlay.viewport.setViewedComponent(&list, false);
        EXPECT_NE(list.getParentComponent(), nullptr);
    }
    EXPECT_EQ(list.getParentComponent(), nullptr);
}

TEST(Overlay, PaintsFillOutlineAndTitleWithoutItsFrame)
{
    Overlay overlay("PRESETS");
    overlay.setBounds(0, 0, 300, 200);
    const auto image = vantik::test::paintOf(overlay);

    // The centre shows the fill, the outer columns show the outline within a tolerance of 3, and
    // the corner pixel is left transparent by the rounding.
    EXPECT_TRUE(vantik::test::near(image.getPixelAt(150, 150), juce::Colour(0xFF140E0B)));
    EXPECT_TRUE(vantik::test::near(image.getPixelAt(0, 100), juce::Colour(0xFF5A3424), 3)) << "left outline";
    EXPECT_TRUE(vantik::test::near(image.getPixelAt(299, 100), juce::Colour(0xFF5A3424), 3)) << "right outline";
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << "rounded corner";

    // The title is drawn in its own colour inside (16, 8, w - 32, 28) and nowhere below it.
    int titlePixels = 0, below = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            const auto p = image.getPixelAt(x, y);
            // Red above 0xB0 together with green above 0x90 picks out pixels of the title's colour
            // from the darker fill and outline.
            if (p.getRed() > 0xB0 && p.getGreen() > 0x90) {
                // With a width of 300 the title box (16, 8, w - 32, 28) covers x 16 to 283 and y 8
                // to 35.
                if (x >= 16 && x < 284 && y >= 8 && y < 36)
                    ++titlePixels;
                else
                    ++below;
            }
        }
    EXPECT_GT(titlePixels, 20);
    EXPECT_EQ(below, 0);
}

TEST(Dimmer, FillsDarkAndReportsClicks)
{
    Dimmer dimmer;
    EXPECT_EQ(dimmer.getName(), "overlay");
    dimmer.setBounds(0, 0, 64, 36);
    const auto image = vantik::test::paintOf(dimmer);
    // Both opposite corners carry the dimmer colour, so the fill has no rounding or inset.
    EXPECT_TRUE(vantik::test::near(image.getPixelAt(0, 0), juce::Colour(0xCC080604)));
    EXPECT_TRUE(vantik::test::near(image.getPixelAt(63, 35), juce::Colour(0xCC080604)));

    int clicks = 0;
    vantik::test::showInWindow(dimmer);
    vantik::test::PeerEvents events(dimmer);
    // A click before onClick is set must do nothing; only the click after the handler is set
    // should count.
    events.click({10.0f, 10.0f});  // without a handler: nothing happens
    dimmer.onClick = [&] { ++clicks; };
    events.click({10.0f, 10.0f});
    EXPECT_EQ(clicks, 1);
    dimmer.removeFromDesktop();
}

}  // namespace
