/*
 * Paints each button skin offscreen through paintButtonOf and checks the resulting pixels. The
 * tests cover fill and outline colours in each highlight state, text kept inside its inset,
 * smaller type for long names, chevron placement and opacity, and where the dice pips fall. A pill
 * is toggled through real mouse events on a peer in a window. The expected colours, offsets and
 * tolerances are exact values taken from the skins, so a change to their colours or layout has to
 * be matched here.
 */
#include "editor/EditorResources.h"
#include "editor/components/Chevron.h"
#include "editor/components/IconButton.h"
#include "editor/components/NameButton.h"
#include "editor/components/Pill.h"
#include "editor/components/TextButtonSkin.h"

#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/PaintProbe.h"

#include <gtest/gtest.h>

using namespace vantik::ui;
using vantik::test::near;
using vantik::test::paintButtonOf;

namespace {

// Counts a pixel as text when it is mostly opaque and bright in red and green; the dark fills
// checked in this file fail the test, for example 0xFF24160F has a red of only 0x24.
bool isTextColour(juce::Colour p) { return p.getAlpha() > 100 && p.getRed() > 0xB0 && p.getGreen() > 0x90; }

TEST(TextButtonSkin, FillAndOutlineFollowTheHighlight)
{
    TextButtonSkin button("Filter 2");
    button.setSize(120, 36);
    const struct {
        bool highlighted;
        juce::Colour fill;
        float outlineAlpha;
    } cases[] = {{false, juce::Colour(0xFF24160F), 0.55f}, {true, juce::Colour(0xFF3A2418), 0.9f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.highlighted);
        const auto image = paintButtonOf(button, c.highlighted);
        // Pixel (3, 18) lies inside the fill, while pixel (0, 18) sits on the left edge, where the
        // orange outline at the case's alpha is laid over the fill, with 3 allowed per channel.
        EXPECT_TRUE(near(image.getPixelAt(3, 18), c.fill));
        EXPECT_TRUE(
            near(image.getPixelAt(0, 18), c.fill.overlaidWith(juce::Colour(0xFFE8683A).withAlpha(c.outlineAlpha)), 3));
    }
}

TEST(TextButtonSkin, TextStaysInsideItsInsetArea)
{
    TextButtonSkin button("Arpeggiator and much more");
    button.setSize(60, 30);
    const auto image = paintButtonOf(button, false);
    int inside = 0, outside = 0;
    // Sorts text pixels into those inside the inset (x 8 to 51, y 2 to 27, that is 8 in from each
    // side and 2 from top and bottom) and those outside it; none may fall outside.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            if (isTextColour(image.getPixelAt(x, y)))
                (x >= 8 && x < 52 && y >= 2 && y < 28 ? inside : outside)++;
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);
}

// Ink per character of a name drawn in a wide field (what the text adds to the empty field): proportional to
// the square of the font height.
double inkPerCharacter(int characters)
{
    // The painting of the empty field is subtracted pixel by pixel, summing absolute differences
    // over all four channels, so only the glyphs add ink.
    NameButton button("Preset");
    button.setSize(400, 36);
    const auto empty = paintButtonOf(button, false);
    button.text = juce::String::repeatedString("M", characters);
    const auto image = paintButtonOf(button, false);
    double ink = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            const auto a = image.getPixelAt(x, y).getPixelARGB(), b = empty.getPixelAt(x, y).getPixelARGB();
            ink += std::abs(a.getAlpha() - b.getAlpha()) + std::abs(a.getRed() - b.getRed())
                   + std::abs(a.getGreen() - b.getGreen()) + std::abs(a.getBlue() - b.getBlue());
        }
    return ink / characters;
}

TEST(NameButton, LongNamesAreSetSmallerFromNineteenCharacters)
{
    // Lengths 17 and 18 share one size and 19 and 20 another, so each pair's ratio stays near 1,
    // while the ratio from 18 to 19 shows the drop.
    const double at17 = inkPerCharacter(17), at18 = inkPerCharacter(18);
    const double at19 = inkPerCharacter(19), at20 = inkPerCharacter(20);
    EXPECT_NEAR(at17 / at18, 1.0, 0.05);
    EXPECT_NEAR(at19 / at20, 1.0, 0.05);
    // 13 / 15 squared is 0.75.
    EXPECT_NEAR(at19 / at18, 0.75, 0.1);
}

TEST(NameButton, HighlightAddsAnOutline)
{
    NameButton button("Wave");
    button.setSize(280, 36);
    button.text = "Dune";
    EXPECT_FALSE(vantik::test::sameImage(paintButtonOf(button, true), paintButtonOf(button, false)));
}

TEST(Pill, OutlineOnlyWhenHighlightedAndOff)
{
    Pill pill("ON");
    pill.setSize(72, 28);
    // While off, the highlighted and resting images must differ; once on, they must be identical.
    pill.setToggleState(false, juce::dontSendNotification);
    EXPECT_FALSE(vantik::test::sameImage(paintButtonOf(pill, true), paintButtonOf(pill, false)));
    pill.setToggleState(true, juce::dontSendNotification);
    EXPECT_TRUE(vantik::test::sameImage(paintButtonOf(pill, true), paintButtonOf(pill, false)));
}

TEST(Pill, ClickingTogglesIt)
{
    Pill pill("ON");
    pill.setSize(72, 28);
    // The pill is put on screen so that a peer exists to take the mouse events, and it is taken
    // off again at the end.
    vantik::test::showInWindow(pill);
    vantik::test::PeerEvents events(pill);
    events.click({36.0f, 14.0f});
    EXPECT_TRUE(pill.getToggleState());
    events.click({36.0f, 14.0f});
    EXPECT_FALSE(pill.getToggleState());
    pill.removeFromDesktop();
}

TEST(Chevron, ImageIsFourteenByTwentyTwoCentredWhateverTheSize)
{
    // Skipped rather than failed when the chevron images did not load.
    if (!loadResources().chevronLeft.isValid() || !loadResources().chevronRight.isValid())
        GTEST_SKIP() << "chevron images not loaded";
    const struct {
        int w, h;
        bool right;
    } cases[] = {{32, 32, false}, {32, 32, true}, {60, 50, true}, {14, 22, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String(c.w) + "x" + juce::String(c.h));
        Chevron chevron(c.right ? ">" : "<", c.right);
        chevron.setSize(c.w, c.h);
        // The image must fall inside a 14 by 22 box placed with integer halving: a 60 by 50
        // chevron gives a box starting at (23, 14), and the 14 by 22 case leaves no margin at all.
        const juce::Rectangle<int> expected(c.w / 2 - 7, c.h / 2 - 11, 14, 22);
        const auto image = paintButtonOf(chevron, false);
        juce::Rectangle<int> ink;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if (image.getPixelAt(x, y).getAlpha() > 0)
                    ink = ink.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : ink.getUnion({x, y, 1, 1});
        EXPECT_FALSE(ink.isEmpty());
        EXPECT_TRUE(expected.contains(ink)) << ink.toString();

        // Only the opacity reacts to the pointer.
        juce::uint8 restingMax = 0, highlightedMax = 0;
        const auto highlighted = paintButtonOf(chevron, true);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                restingMax = std::max(restingMax, image.getPixelAt(x, y).getAlpha());
                highlightedMax = std::max(highlightedMax, highlighted.getPixelAt(x, y).getAlpha());
            }
        // The resting image's strongest alpha must be nine tenths of the highlighted image's,
        // within 3.
        EXPECT_NEAR(restingMax, highlightedMax * 0.9, 3.0);
    }
}

TEST(IconButton, FillFollowsTheHighlight)
{
    IconButton button("Dice");
    button.dice = true;
    button.setSize(36, 36);
    // Pixel (4, 18) lies inside the button's left edge, clear of the pips, so it shows only the
    // fill.
    EXPECT_TRUE(near(paintButtonOf(button, false).getPixelAt(4, 18), juce::Colour(0xFF1A120E)));
    EXPECT_TRUE(near(paintButtonOf(button, true).getPixelAt(4, 18), juce::Colour(0xFF2A1812)));
}

TEST(IconButton, DicePipsStayTwelvePixelsApartWhateverTheSize)
{
    for (const int size : {36, 60, 27}) {
        SCOPED_TRACE(size);
        IconButton button("Dice");
        button.dice = true;
        button.setSize(size, size);
        const auto image = paintButtonOf(button, false);
        const float c = (float) size / 2.0f;  // centre of the bounds reduced by 1
        // Four corner pips sit 6 pixels off the centre on each axis, which puts them 12 apart,
        // with one pip in the middle; at size 36, c is 18 and the corners fall at 12 and 24.
        const juce::Point<float> pips[] = {{c - 6, c - 6}, {c + 6, c - 6}, {c, c}, {c - 6, c + 6}, {c + 6, c + 6}};

        double strayInk = 0.0;
        double found[5][3] = {};
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Ink is any red above 0x60. Pixels within 4 of a pip add ink-weighted coordinates
                // to that pip, and every other inked pixel counts as stray ink, which must stay at
                // zero.
                const double ink = std::max(0, image.getPixelAt(x, y).getRed() - 0x60);
                if (ink <= 0)
                    continue;
                const juce::Point<float> centre((float) x + 0.5f, (float) y + 0.5f);
                bool near = false;
                for (int i = 0; i < 5; ++i)
                    if (centre.getDistanceFrom(pips[i]) < 4.0f) {
                        found[i][0] += ink;
                        found[i][1] += ink * centre.x;
                        found[i][2] += ink * centre.y;
                        near = true;
                    }
                if (!near)
                    strayInk += ink;
            }
        EXPECT_EQ(strayInk, 0.0);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            // Asserting first keeps the centroid division below from dividing by zero; each
            // centroid must land within a quarter pixel of its pip.
            ASSERT_GT(found[i][0], 0.0);
            EXPECT_NEAR(found[i][1] / found[i][0], pips[i].x, 0.25);
            EXPECT_NEAR(found[i][2] / found[i][0], pips[i].y, 0.25);
        }
    }
}

}  // namespace
