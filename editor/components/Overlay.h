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

    juce::Component content;
    juce::Viewport viewport;
    juce::String title;
};

}  // namespace vantik::ui
