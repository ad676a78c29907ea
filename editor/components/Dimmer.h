#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantik::ui {

// The dark layer behind an open page; a click on it closes the page. Named "overlay".
class Dimmer : public juce::Component {
public:
    Dimmer();
    ~Dimmer() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    std::function<void()> onClick;
};

}  // namespace vantik::ui
