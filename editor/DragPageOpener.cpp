/*
 * Watches a drag in progress and opens a page when the pointer rests on that page's button, then
 * closes it once the pointer wanders off. dragStarted resets the state, listens to the source
 * component and starts the poll timer. Each tick maps the pointer onto the plate, asks buttonAt
 * which page lies there, and counts the rest time up to kRestMs. dragEnded stops both the timer
 * and the listener.
 */
#include "editor/DragPageOpener.h"

#include <utility>

namespace vantik::ui {

DragPageOpener::DragPageOpener(juce::Component& p, ButtonAt at, Open o, StepAside aside)
    : plate(p), buttonAt(std::move(at)), open(std::move(o)), stepAside(std::move(aside))
{}

DragPageOpener::~DragPageOpener()
{
    stopTimer();
    stopListening();
}

void DragPageOpener::dragStarted(juce::Component* dragSource)
{
    // If a new drag starts before the last one ended, the old source's listener is dropped first,
    // so the opener never listens to two components.
    stopListening();
    restingOn = 0;
    restedMs = 0;
    openedPage = 0;
    openedArea = {};
    source = dragSource;
    if (source != nullptr)
        source->addMouseListener(this, false);
    startTimer(kPollMs);
}

void DragPageOpener::watchOpenPage(int page, juce::Rectangle<float> area)
{
    openedPage = page;
    openedArea = area;
}

int DragPageOpener::dragEnded()
{
    stopTimer();
    stopListening();
    // Clearing openedPage here means a second dragEnded with no drag between them returns 0.
    return std::exchange(openedPage, 0);
}

void DragPageOpener::stopListening()
{
    if (source != nullptr)
        source->removeMouseListener(this);
    source = nullptr;
}

juce::Point<float> DragPageOpener::platePoint(juce::Point<float> screenPoint) const
{
    return plate.getLocalPoint(nullptr, screenPoint);
}

void DragPageOpener::mouseDrag(const juce::MouseEvent& event)
{
    followPointer(platePoint(event.getScreenPosition().toFloat()));
}

// Once the button is let go nothing more opens, in the moment before the drag's end reaches the editor.
void DragPageOpener::mouseUp(const juce::MouseEvent&) { stopTimer(); }

void DragPageOpener::followPointer(juce::Point<float> at)
{
    if (openedPage == 0 || openedArea.contains(at))
        return;
    stepAside(std::exchange(openedPage, 0));
}

void DragPageOpener::timerCallback()
{
    const auto pointer = platePoint(juce::Desktop::getInstance().getMainMouseSource().getScreenPosition());
    followPointer(pointer);
    const auto button = buttonAt(pointer);
    if (button.page != restingOn) {
        restingOn = button.page;
        restedMs = 0;
        return;
    }
    // One opening per rest: the pointer leaves the button and comes back to open its page again.
    if (button.page == 0 || restedMs >= kRestMs)
        return;
    // With kPollMs 50 and kRestMs 400, the page opens on the eighth tick after the one that first
    // saw this button. restedMs then stays at 400, so the guard above blocks any further opening.
    restedMs += kPollMs;
    if (restedMs < kRestMs)
        return;
    const auto area = open(button.page);
    if (area.isEmpty())
        return;
    openedPage = button.page;
    // The union lets the pointer travel from the button into the page without stepping it aside.
    openedArea = area.getUnion(button.area);
}

}  // namespace vantik::ui
