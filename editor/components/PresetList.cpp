/*
 * Draws a list of fixed-height rows, headings and program entries, and turns a click on an entry
 * into a selection and a callback with its program index. The owner fills rows, currentProgram and
 * onProgramClicked. The entry of the current program is filled, the selected entry is outlined,
 * and only rows crossing the clip are painted.
 */
#include "editor/components/PresetList.h"

#include "editor/EditorResources.h"

namespace vantik::ui {

namespace {
const juce::Colour kBackground{0xff140e0b};
const juce::Colour kCurrentFill{0xff3a2016};
const juce::Colour kSelectedOutline{0xffe8683a};
const juce::Colour kEntryText{0xfff0d7b0};
const juce::Colour kHeadingText{0xfff5aa64};
}  // namespace

PresetList::PresetList() = default;
PresetList::~PresetList() = default;

void PresetList::mouseDown(const juce::MouseEvent& event)
{
    // Integer division truncates towards zero, so the few pixels above the first row still hit it.
    const int row = event.y / kRowHeight;
    // With rows 28 high, y = 60 gives row 2 and y = -10 gives row 0; clicks more than a row above
    // the top or past the last row do nothing.
    if (event.y < -(kRowHeight - 1) || row >= (int) rows.size())
        return;
    const auto& clicked = rows[(size_t) row];
    // Headings cannot be selected; clicking one leaves the selection and the callback untouched.
    if (clicked.programIndex < 0)
        return;
    selectedRow = row;
    if (onProgramClicked)
        onProgramClicked(clicked.programIndex);
    repaint();
}

void PresetList::paint(juce::Graphics& g)
{
    g.fillAll(kBackground);
    const auto& resources = loadResources();
    const auto entryFont = makeFont(resources.regular, 14.0f);
    const auto headingFont = makeFont(resources.medium, 12.0f);
    const int w = juce::jmax(getWidth() - 8, 0);
    const auto clip = g.getClipBounds();

    for (int i = 0; i < (int) rows.size(); ++i) {
        // Rows start 2 pixels down, and each 24-pixel box is followed by a 4-pixel gap.
        const int y = 2 + kRowHeight * i;
        if (y > clip.getBottom() || y + kRowHeight < clip.getY())
            continue;
        const auto& row = rows[(size_t) i];
        const bool entry = row.programIndex >= 0;
        const juce::Rectangle<float> box(4.0f, (float) y, (float) w, 24.0f);
        if (entry && row.programIndex == currentProgram) {
            g.setColour(kCurrentFill);
            g.fillRoundedRectangle(box, 4.0f);
        }
        if (entry && i == selectedRow) {
            g.setColour(kSelectedOutline);
            g.drawRoundedRectangle(box, 4.0f, 1.2f);
        }
        g.setFont(entry ? entryFont : headingFont);
        g.setColour(entry ? kEntryText : kHeadingText);
        g.drawText(row.text, juce::Rectangle<int>(12 + row.indent, y, juce::jmax(w - row.indent - 8, 0), 24),
                   juce::Justification::centredLeft, true);
    }
}

}  // namespace vantik::ui
