#include "editor/DragPageOpener.h"

namespace vantik::ui {

DragPageOpener::DragPageOpener(juce::Component& p, PageAt at, Open o)
    : plate(p), pageAt(std::move(at)), open(std::move(o))
{}

DragPageOpener::~DragPageOpener() { stopTimer(); }

void DragPageOpener::dragStarted()
{
    restingOn = 0;
    restedMs = 0;
    startTimer(kPollMs);
}

void DragPageOpener::dragEnded() { stopTimer(); }

void DragPageOpener::timerCallback()
{
    const auto pointer =
        plate.getLocalPoint(nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition());
    const int page = pageAt(pointer);
    if (page != restingOn) {
        restingOn = page;
        restedMs = 0;
        return;
    }
    // One opening per rest: the pointer leaves the button and comes back to open its page again.
    if (page == 0 || restedMs >= kRestMs)
        return;
    restedMs += kPollMs;
    if (restedMs >= kRestMs)
        open(page);
}

}  // namespace vantik::ui
