#pragma once

// Pages that open under a modulation drag: while a drag is under way, the pointer resting on a page's button
// (the GEAR button, then a GEAR item) opens that page, as folders open under a dragged file. So a macro knob
// reaches the knobs of every page, whichever page it lives in. A page opened so steps aside again as soon as
// the drag leaves it, so that the drop can still land on whatever knob the pointer goes on to; so does a page
// that was already open when the drag started beside it.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantik::ui {

class DragPageOpener : private juce::Timer, private juce::MouseListener {
public:
    // A page's button at a plate point: the page it opens (0 for none) and the button's area on the plate.
    struct PageButton {
        int page = 0;
        juce::Rectangle<float> area;
    };
    using ButtonAt = std::function<PageButton(juce::Point<float>)>;
    // Opens a page; returns the area it covers on the plate (empty when nothing opened).
    using Open = std::function<juce::Rectangle<float>(int)>;
    // Closes the page the drag opened, when that page is still the one open.
    using StepAside = std::function<void(int)>;

    static constexpr int kPollMs = 50;
    static constexpr int kRestMs = 400;

    DragPageOpener(juce::Component& plate, ButtonAt buttonAt, Open open, StepAside stepAside);
    ~DragPageOpener() override;

    // The drag's movements reach the opener through its source, the component that took the press.
    void dragStarted(juce::Component* source);
    // A page that is open as the drag starts, from a control beside it: it steps aside once the drag leaves the
    // area it shares with that control, as a page the drag opened does.
    void watchOpenPage(int page, juce::Rectangle<float> area);
    // Stops watching; returns the page this drag opened or watched and that has not stepped aside (0 for none).
    int dragEnded();

private:
    void timerCallback() override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void stopListening();
    juce::Point<float> platePoint(juce::Point<float> screenPoint) const;
    // Steps the opened page aside once the pointer is neither over it nor over the button it was opened from.
    void followPointer(juce::Point<float> at);

    juce::Component& plate;
    ButtonAt buttonAt;
    Open open;
    StepAside stepAside;
    juce::Component::SafePointer<juce::Component> source;
    int restingOn = 0;
    int restedMs = 0;
    int openedPage = 0;
    // The opened page and its button (or the control the drag started from), with the gap between them: the
    // pointer crosses that on its way in or out.
    juce::Rectangle<float> openedArea;
};

}  // namespace vantik::ui
