#pragma once

// Pages that open under a modulation drag: while a drag is under way, the pointer resting on a page's button
// (the GEAR button, then a GEAR item) opens that page, as folders open under a dragged file. So a macro knob
// reaches the knobs of every page, whichever page it lives in.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantik::ui {

class DragPageOpener : private juce::Timer {
public:
    // The page whose button lies at a plate point (0 for none), and what opens it.
    using PageAt = std::function<int(juce::Point<float>)>;
    using Open = std::function<void(int)>;

    static constexpr int kPollMs = 50;
    static constexpr int kRestMs = 400;

    DragPageOpener(juce::Component& plate, PageAt pageAt, Open open);
    ~DragPageOpener() override;

    void dragStarted();
    void dragEnded();

private:
    void timerCallback() override;

    juce::Component& plate;
    PageAt pageAt;
    Open open;
    int restingOn = 0;
    int restedMs = 0;
};

}  // namespace vantik::ui
