/*
 * Draws the wave browser's rows as a list of fixed 32-pixel rows and turns a click into onChoose
 * with the clicked choice's type and shape. Both the click's row and each row's y come from
 * kRowHeight. Headings are drawn in their own style and ignore clicks, and the row matching
 * currentType and currentShape gets a filled highlight.
 */
#include "editor/components/WaveList.h"

#include "editor/EditorResources.h"

namespace vantik::ui {

namespace {
const juce::Colour kBackground{0xff140e0b};
const juce::Colour kCurrentFill{0xff3a2016};
const juce::Colour kThumbnailStroke{0xfff5aa64};
const juce::Colour kHeadingText{0xfff5aa64};
const juce::Colour kChoiceText{0xfff0d7b0};
}  // namespace

WaveList::WaveList() = default;
WaveList::~WaveList() = default;

void WaveList::mouseDown(const juce::MouseEvent& event)
{
    // Integer division truncates toward zero, so without this check a y from -31 to -1 would pick
    // row 0.
    if (event.y < 0)
        return;
    // For example y = 70 falls in row 2, which spans 64 to 95.
    const int row = event.y / kRowHeight;
    if (row >= (int) rows.size() || rows[(size_t) row].heading || !onChoose)
        return;
    onChoose(rows[(size_t) row].type, rows[(size_t) row].shape);
}

void WaveList::paint(juce::Graphics& g)
{
    g.fillAll(kBackground);
    const auto& resources = loadResources();
    const auto headingFont = makeFont(resources.medium, 12.0f);
    const auto choiceFont = makeFont(resources.regular, 14.0f);
    const int w = getWidth();
    const auto clip = g.getClipBounds();

    for (int i = 0; i < (int) rows.size(); ++i) {
        const int y0 = kRowHeight * i;
        // Rows wholly outside the clip are skipped.
        if (y0 > clip.getBottom() || y0 + kRowHeight < clip.getY())
            continue;
        const auto& row = rows[(size_t) i];
        if (row.heading) {
            g.setFont(headingFont);
            g.setColour(kHeadingText);
            g.drawText(row.name, juce::Rectangle<int>(10, y0 + 4, juce::jmax(w - 20, 0), 24),
                       juce::Justification::centredLeft, false);
            continue;
        }
        if (row.type == currentType && row.shape == currentShape) {
            g.setColour(kCurrentFill);
            g.fillRect(juce::Rectangle<int>(4, y0 + 1, juce::jmax(w - 8, 0), 30));
        }
        const int n = (int) row.thumbnail.size();
        if (n >= 2) {
            juce::Path path;
            for (int j = 0; j < n; ++j) {
                // The thumbnail spans x 10 to 56 whatever its sample count. A value of 1 sits at
                // y0 + 5.2 and -1 at y0 + 26.8, inside the row.
                const float x = 10.0f + 46.0f * (float) j / (float) (n - 1);
                const float y = (float) y0 + 16.0f - 10.8f * row.thumbnail[(size_t) j];
                if (j == 0)
                    path.startNewSubPath(x, y);
                else
                    path.lineTo(x, y);
            }
            g.setColour(kThumbnailStroke);
            g.strokePath(path, juce::PathStrokeType(1.3f));
        }
        g.setFont(choiceFont);
        g.setColour(kChoiceText);
        // The name starts at 64, right of the thumbnail, and is cut with an ellipsis when it is
        // too long.
        g.drawText(row.name, juce::Rectangle<int>(64, y0, juce::jmax(w - 72, 0), 32), juce::Justification::centredLeft,
                   true);
    }
}

}  // namespace vantik::ui
