#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "patch/Patch.h"

#include <array>
#include <functional>
#include <memory>

class VantikAudioProcessor;
class VantikEditor;

namespace vantik::ui {

// The unit shown after a parameter's value text, chosen from its identifier ("Hz", "dB", "st", "cents", "s",
// "bpm" or empty).
juce::String unitForParameter(const juce::String& parameterId);

// The ring colour of a modulation source (sources above 15 draw in the fallback colour).
juce::Colour sourceColour(int source);

// The editor's rotary control: draws value arc, face, pointer with live modulation, routing rings, caption
// and value text; takes "mod:N" drops when it stands for a modulation destination.
class Knob : public juce::Component, public juce::SettableTooltipClient, public juce::DragAndDropTarget {
public:
    // The invisible slider that does the dial's mouse work; the attachment binds it to the parameter.
    class Face : public juce::Slider {
    public:
        explicit Face(Knob& owner);
        ~Face() override;

        void mouseEnter(const juce::MouseEvent& event) override;
        void mouseExit(const juce::MouseEvent& event) override;
        void mouseDown(const juce::MouseEvent& event) override;
        void mouseDrag(const juce::MouseEvent& event) override;
        void mouseUp(const juce::MouseEvent& event) override;
        void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
        juce::String getTooltip() override;

        Knob& owner;
        // True between the slider's drag start and drag end, i.e. while the attachment holds a change gesture.
        bool gestureOpen = false;

    private:
        void startedDragging() override;
        void stoppedDragging() override;
        void setDragDistance(const juce::MouseEvent& event);
        void reanchorDrag();

        // The framework measures a drag from its press, at the drag distance of the moment. A change of the drag
        // distance applies from where the value is: the face shifts the positions it hands on by dragOffset so
        // that the drag runs on from the last position at the new scale.
        bool fineDrag = false;
        double pressProportion = 0.0;
        juce::Point<float> pressPosition, lastDragPosition, dragOffset;
    };

    static constexpr int kCaptionHeight = 22;
    static constexpr int kDragPixels = 140;
    static constexpr int kFineDragPixels = 900;

    Knob(VantikAudioProcessor& processor, VantikEditor& editor, const juce::String& label, juce::String parameterId,
         int modDest);
    ~Knob() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // The caption and value text, and on a page that scrolls how the wheel turns the knob there.
    juce::String getTooltip() override;

    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;

    void bindParameter(const juce::String& parameterId, int newModDest);
    void updateTooltip();
    juce::String valueText() const;
    void popupMenu();
    // The right-click menu's items, and what choosing item 1 or 2 does (0 is a dismissed menu).
    juce::PopupMenu buildMenu() const;
    void menuResult(int result);

    // Takes the routes of this knob's destination from extras; true when they differ from those taken before
    // (the rings and the dot then need painting again).
    bool takeRoutes(const vantik::PatchExtras& extras);

    std::function<void()> onChange;
    // Called after a dropped route has been published.
    std::function<void()> onRouteDropped;
    int dragSource = -1;
    Face face;
    VantikAudioProcessor& processor;
    VantikEditor& editor;
    juce::RangedAudioParameter* parameter = nullptr;
    juce::String label;
    juce::String unit;
    int modDest = -1;
    bool bipolar = false;
    bool wholeNumber = false;  // an integer row of the parameter table: the value text shows whole numbers
    bool hover = false;
    bool dragging = false;
    // The press on the caption strip has started its drag: one drag per press, also after Escape ended it.
    bool modulationDragFromPress = false;
    float liveModulation = 0.0f;
    std::array<vantik::ModRoute, vantik::kRoutesPerDest> takenRoutes{};
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
};

}  // namespace vantik::ui
