#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vantik::ui {

// One program as the browser knows it.
struct PresetEntry {
    int programIndex = 0;
    juce::String category;
    juce::String subCategory;
    juce::String name;
};

// One line of the list: an entry (programIndex >= 0) or a heading (-1).
struct PresetRow {
    int programIndex = -1;
    juce::String text;
    int indent = 0;
};

class PresetList : public juce::Component {
public:
    static constexpr int kRowHeight = 28;

    PresetList();
    ~PresetList() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    std::vector<PresetRow> rows;
    int currentProgram = 0;
    int selectedRow = 0;
    std::function<void(int)> onProgramClicked;
};

}  // namespace vantik::ui
