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

    // Whether the content is taller than the viewport, so that the wheel scrolls the page.
    bool scrolls() const;
    // Whether a wheel event at this time belongs to a gesture that is scrolling the page: one that the page took
    // less than the rest time before.
    bool wheelIsScrolling(juce::Time eventTime) const;

    juce::Component content;
    juce::Viewport viewport;
    juce::String title;

private:
    juce::Time lastWheelScroll;
};

}  // namespace vantik::ui
