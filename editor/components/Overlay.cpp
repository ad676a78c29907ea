#include "editor/components/Overlay.h"

#include "editor/EditorResources.h"
#include "editor/components/NinePatch.h"

#include <algorithm>
#include <cmath>

namespace vantik::ui {

namespace {

constexpr int kTitleHeight = 48;      // the frame's top border: the title sits in it
constexpr int kFrameMargin = 60;      // top band plus bottom border of the frame
constexpr int kEqualiserSpace = 252;  // the graphic equaliser strip above the knob grid
constexpr int kFieldSpace = 32;       // any other fixed child (the search field)
constexpr int kChildGap = 6;
// A wheel moves the page by its delta at this many pixels per unit, so that one notch of the smallest common
// scale (50/256 of a unit on X11) moves one list row; a notched wheel moves at least that row, whatever its
// platform's scale, and more for a faster wheel's larger deltas. A smooth (touch pad) delta is only scaled.
constexpr float kWheelPixelsPerUnit = 144.0f;
constexpr float kWheelNotchMinPixels = 28.0f;
// A wheel that rests this long ends its gesture.
constexpr juce::int64 kWheelRestMilliseconds = 330;

const juce::Colour kFill{0xFF140E0B};
const juce::Colour kOutline{0xFF5A3424};
const juce::Colour kTitle{0xFFF0D7B0};

}  // namespace

Overlay::Overlay(const juce::String& pageTitle) : title(pageTitle)
{
    setName("overlay");
    // The page scrolls only through its own wheel handler; the viewport neither owns nor drags its content.
    viewport.setViewedComponent(&content, false);
    viewport.setScrollBarsShown(false, false, false, false);
    viewport.setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::never);
    addAndMakeVisible(viewport);
}

Overlay::~Overlay() { viewport.setViewedComponent(nullptr, false); }

void Overlay::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;
    // Also at either end of the content: the notches after the end belong to the same gesture.
    if (scrolls())
        lastWheelScroll = event.eventTime;
    float pixels = wheel.deltaY * kWheelPixelsPerUnit;
    if (!wheel.isSmooth)
        pixels = std::copysign(std::max(std::abs(pixels), kWheelNotchMinPixels), pixels);
    const int step = (int) std::lround(pixels);
    viewport.setViewPosition(0, viewport.getViewPositionY() - step);
}

bool Overlay::scrolls() const
{
    const auto* viewed = viewport.getViewedComponent();
    return viewed != nullptr && viewed->getHeight() > viewport.getHeight();
}

bool Overlay::wheelIsScrolling(juce::Time eventTime) const
{
    const auto sinceLastScroll = (eventTime - lastWheelScroll).inMilliseconds();
    return sinceLastScroll >= 0 && sinceLastScroll < kWheelRestMilliseconds;
}

void Overlay::paint(juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour(kFill);
    g.fillRoundedRectangle(b, 10.0f);

    const auto& resources = loadResources();
    drawNinePatch(g, resources.panelFrame, b, 24, 48, 24, 24);

    g.setColour(kOutline);
    g.drawRoundedRectangle(b.getX() + 0.5f, b.getY() + 0.5f, std::max(b.getWidth() - 1.0f, 0.0f),
                           std::max(b.getHeight() - 1.0f, 0.0f), 10.0f, 1.0f);

    g.setColour(kTitle);
    g.setFont(makeFont(resources.medium, 15.0f));
    g.drawText(title, juce::Rectangle<float>(16.0f, 8.0f, b.getWidth() - 32.0f, 28.0f),
               juce::Justification::centredLeft, false);
}

void Overlay::resized()
{
    const auto local = getLocalBounds();
    const int x = local.getX(), w = local.getWidth();
    int top = local.getY() + kTitleHeight;
    int free = std::max(local.getHeight() - kFrameMargin, 0);

    for (auto* child : getChildren()) {
        if (child == &viewport || !child->isVisible())
            continue;
        int space = child->getName() == "graphic-eq" ? kEqualiserSpace : kFieldSpace;
        space = std::min(space, free);
        child->setBounds(x + 20, top + 2, std::max(w - 40, 0), std::max(space - 4, 0));
        top += space;
        free -= space;
        const int gap = std::min(free, kChildGap);
        top += gap;
        free -= gap;
    }

    viewport.setBounds(x + 14, top, std::max(w - 28, 0), free);
    viewport.setViewPosition(0, 0);
}

}  // namespace vantik::ui
