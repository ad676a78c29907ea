/*
 * Checks the nine-patch helpers on two levels. The cell table maps the source image's border-sized
 * regions onto a destination rectangle and is compared field by field for each case. Drawing is
 * then checked by painting a coloured block frame and sampling each cell's centre. Further cases
 * paint a flat frame under fractional scales to look for seams, and pass an invalid image to
 * confirm nothing is drawn.
 */
#include "editor/components/NinePatch.h"

#include "tests/editor/PaintProbe.h"

#include <gtest/gtest.h>

using vantik::ui::drawNinePatch;
using vantik::ui::NinePatchCell;
using vantik::ui::ninePatchCells;

namespace {

// One cell-table case: the source image size, the destination area, and the four border widths in
// source pixels.
struct Case {
    const char* what;
    int imageW, imageH;
    juce::Rectangle<float> area;
    int left, top, right, bottom;
    std::vector<NinePatchCell> expected;  // columns left to right, rows top to bottom
};

TEST(NinePatch, CellTable)
{
    const Case cases[] = {
        {"a panel frame at a page's size: all nine cells, corners unscaled",
         1141,
         682,
         {0, 0, 880, 560},
         24,
         48,
         24,
         24,
         {{{0, 0, 24, 48}, {0, 0, 24, 48}},
          {{0, 48, 24, 610}, {0, 48, 24, 488}},
          {{0, 658, 24, 24}, {0, 536, 24, 24}},
          {{24, 0, 1093, 48}, {24, 0, 832, 48}},
          {{24, 48, 1093, 610}, {24, 48, 832, 488}},
          {{24, 658, 1093, 24}, {24, 536, 832, 24}},
          {{1117, 0, 24, 48}, {856, 0, 24, 48}},
          {{1117, 48, 24, 610}, {856, 48, 24, 488}},
          {{1117, 658, 24, 24}, {856, 536, 24, 24}}}},
        {"narrower than left + right: sides shrink in proportion, no middle column",
         160,
         77,
         {0, 0, 10, 40},
         16,
         16,
         16,
         16,
         {{{0, 0, 16, 16}, {0, 0, 5, 16}},
          {{0, 16, 16, 45}, {0, 16, 5, 8}},
          {{0, 61, 16, 16}, {0, 24, 5, 16}},
          {{144, 0, 16, 16}, {5, 0, 5, 16}},
          {{144, 16, 16, 45}, {5, 16, 5, 8}},
          {{144, 61, 16, 16}, {5, 24, 5, 16}}}},
        {"lower than top + bottom: rows shrink, no middle row",
         400,
         72,
         {0, 0, 300, 12},
         18,
         18,
         18,
         18,
         {{{0, 0, 18, 18}, {0, 0, 18, 6}},
          {{0, 54, 18, 18}, {0, 6, 18, 6}},
          {{18, 0, 364, 18}, {18, 0, 264, 6}},
          {{18, 54, 364, 18}, {18, 6, 264, 6}},
          {{382, 0, 18, 18}, {282, 0, 18, 6}},
          {{382, 54, 18, 18}, {282, 6, 18, 6}}}},
        {"cell edges on half pixels round halves to even",
         160,
         77,
         {2.5f, 0.5f, 100, 40},
         16,
         16,
         16,
         16,
         {{{0, 0, 16, 16}, {2, 0, 16, 16}},
          {{0, 16, 16, 45}, {2, 16, 16, 8}},
          {{0, 61, 16, 16}, {2, 24, 16, 16}},
          {{16, 0, 128, 16}, {18, 0, 68, 16}},
          {{16, 16, 128, 45}, {18, 16, 68, 8}},
          {{16, 61, 128, 16}, {18, 24, 68, 16}},
          {{144, 0, 16, 16}, {86, 0, 16, 16}},
          {{144, 16, 16, 45}, {86, 16, 16, 8}},
          {{144, 61, 16, 16}, {86, 24, 16, 16}}}},
        {"no top border: no top row; an image narrower than its borders: no middle column",
         20,
         30,
         {0, 0, 60, 60},
         16,
         0,
         16,
         8,
         {{{0, 0, 16, 22}, {0, 0, 16, 52}},
          {{0, 22, 16, 8}, {0, 52, 16, 8}},
          {{4, 0, 16, 22}, {44, 0, 16, 52}},
          {{4, 22, 16, 8}, {44, 52, 16, 8}}}},
        {"an empty rectangle draws nothing", 160, 77, {10, 10, 0, 0}, 16, 16, 16, 16, {}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = ninePatchCells(c.imageW, c.imageH, c.area, c.left, c.top, c.right, c.bottom);
        // ASSERT on the count, so a short table cannot be indexed past its end below.
        ASSERT_EQ(got.count, (int) c.expected.size());
        for (int i = 0; i < got.count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got.cells[(size_t) i].source, c.expected[(size_t) i].source);
            EXPECT_EQ(got.cells[(size_t) i].destination, c.expected[(size_t) i].destination);
        }
    }
}

// A 48 x 48 frame of nine 16 x 16 blocks, each its own colour.
juce::Image blockFrame(juce::Colour (&colours)[3][3])
{
    juce::Image image(juce::Image::ARGB, 48, 48, true);
    juce::Graphics g(image);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // Red steps with the column and green with the row (40, 110, 180), so all nine blocks
            // differ.
            colours[row][col] = juce::Colour((juce::uint8)(40 + 70 * col), (juce::uint8)(40 + 70 * row), 200);
            g.setColour(colours[row][col]);
            g.fillRect(16 * col, 16 * row, 16, 16);
        }
    return image;
}

TEST(NinePatch, DrawsEachBlockIntoItsCell)
{
    juce::Colour colours[3][3];
    const auto frame = blockFrame(colours);

    juce::Image target(juce::Image::ARGB, 120, 60, true);
    {
        juce::Graphics g(target);
        // Borders of 16 on a 120 x 60 target leave a middle 88 wide and 28 high.
        drawNinePatch(g, frame, {0, 0, 120, 60}, 16, 16, 16, 16);
    }
    // Cell centres: columns 0..16, 16..104, 104..120; rows 0..16, 16..44, 44..60.
    const int xs[3] = {8, 60, 112}, ys[3] = {8, 30, 52};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_TRUE(vantik::test::near(target.getPixelAt(xs[col], ys[row]), colours[row][col]))
                << "row " << row << " column " << col;
}

// A window between the design's sizes scales every cell edge onto a fraction of a pixel. Cells of one flat
// colour over black must still cover every pixel inside the rectangle fully: a pixel shared by two cells and
// covered partly by each lets the black through as a seam.
TEST(NinePatch, CellsMeetWithoutSeamsUnderAnyScale)
{
    const juce::Colour flat(200, 120, 60);
    juce::Image frame(juce::Image::ARGB, 160, 78, true);
    frame.clear(frame.getBounds(), flat);
    // At every listed scale the pill's edges land on fractional device pixels.
    const juce::Rectangle<float> pill(180, 392, 72, 28);

    for (const float scale : {1.0f, 980.0f / 1280.0f, 1102.0f / 1280.0f, 1.25f, 1102.0f / 1280.0f * 1.25f}) {
        SCOPED_TRACE(scale);
        // An opaque RGB target over black, so any partly covered pixel shows as darker than the
        // flat colour.
        juce::Image target(juce::Image::RGB, 400, 600, true);
        {
            juce::Graphics g(target);
            g.fillAll(juce::Colours::black);
            g.addTransform(juce::AffineTransform::scale(scale));
            drawNinePatch(g, frame, pill, 16, 16, 16, 16);
        }
        // Every pixel wholly inside the scaled rectangle.
        const auto inside = (pill * scale).getSmallestIntegerContainer().reduced(1);
        int seams = 0;
        for (int y = inside.getY(); y < inside.getBottom(); ++y)
            for (int x = inside.getX(); x < inside.getRight(); ++x)
                seams += vantik::test::near(target.getPixelAt(x, y), flat, 1) ? 0 : 1;
        EXPECT_EQ(seams, 0);
    }
}

TEST(NinePatch, InvalidImageDrawsNothing)
{
    juce::Image target(juce::Image::ARGB, 40, 40, true);
    target.clear(target.getBounds(), juce::Colours::red);
    {
        juce::Graphics g(target);
        // A default-constructed juce::Image is invalid; every red pixel must survive.
        drawNinePatch(g, juce::Image(), {0, 0, 40, 40}, 8, 8, 8, 8);
    }
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(target.getPixelAt(x, y), juce::Colour(juce::Colours::red));
}

}  // namespace
