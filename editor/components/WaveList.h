#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vantik::ui {

// One row of the wave browser: a heading or a choice with a 48-sample thumbnail of one cycle.
struct WaveRow {
    int type = 0;
    int shape = -1;
    juce::String name;
    bool heading = false;
    std::vector<float> thumbnail;
};

class WaveList : public juce::Component {
public:
    static constexpr int kRowHeight = 32;

    WaveList();
    ~WaveList() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    std::vector<WaveRow> rows;
    int currentType = 0;
    int currentShape = 0;
    std::function<void(int, int)> onChoose;
};

}  // namespace vantik::ui
