#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantik::ui {

// A framed, titled page with a scrolling viewport over its content. Named "overlay".
class Overlay : public juce::Component {
public:
    explicit Overlay(const juce::String& title);
    ~Overlay() override;

    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Whether a wheel event at this time belongs to a gesture that is scrolling the page: one that the page took
    // less than the rest time before. Knobs then pass the wheel on to the page instead of turning.
    bool wheelIsScrolling(juce::Time eventTime) const;

    juce::Component content;
    juce::Viewport viewport;
    juce::String title;

private:
    juce::Time lastWheelScroll;
};

}  // namespace vantik::ui
