#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class VantikAudioProcessor;
class VantikEditor;

namespace vantik::ui {
class ShowingWatcher;
}

// Root of everything visible: always (0, 0, 1280, 720) in its own coordinates, scaled to the window by its
// transform. It paints the editor's cached background. The knobs' modulation drags run through it, so the
// framework's drag image is made, sized and placed in design units like everything else on the plate.
class DesignPlate : public juce::Component, public juce::DragAndDropContainer {
public:
    explicit DesignPlate(VantikEditor* owner) : editor(owner) {}
    void paint(juce::Graphics& g) override;
    void dragOperationStarted(const juce::DragAndDropTarget::SourceDetails& details) override;
    void dragOperationEnded(const juce::DragAndDropTarget::SourceDetails& details) override;

    VantikEditor* editor = nullptr;
};

// The plug-in's window: a 1280 x 720 design scaled uniformly to the window's width, resizable from
// 768 x 432 to 2560 x 1440 at 16:9.
class VantikEditor : public juce::AudioProcessorEditor, public juce::Timer {
public:
    static constexpr int kDesignWidth = 1280;
    static constexpr int kDesignHeight = 720;
    static constexpr int kMinWidth = 768;
    static constexpr int kMinHeight = 432;
    static constexpr int kMaxWidth = 2560;
    static constexpr int kMaxHeight = 1440;
    static constexpr int kRefreshHz = 30;

    class Impl;

    explicit VantikEditor(VantikAudioProcessor& processor);
    ~VantikEditor() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void timerCallback() override;

    void paintPlate(juce::Graphics& g);

    // ---- Developer aids: pages by number and name, the layout audit and the frame-time measure ----
    int pageCount() const;
    void showPage(int page);
    void showPageByName(const juce::String& name);
    void showWavePage();
    int setInteracting(bool on);
    int motionValue() const;
    double measureFrameTime(int frames, bool force);
    bool auditLayout(juce::String* report);

    VantikAudioProcessor& getProcessor() noexcept { return processor; }
    DesignPlate* getPlate() noexcept { return plate.get(); }
    Impl* getImpl() noexcept { return impl.get(); }

    bool interacting = false;
    int interactionCount = 0;
    bool constructing = false;

private:
    // Runs the refresh while the window shows and stops it otherwise.
    void followShowing();

    VantikAudioProcessor& processor;
    std::unique_ptr<DesignPlate> plate;
    std::unique_ptr<Impl> impl;
    std::unique_ptr<vantik::ui::ShowingWatcher> showingWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VantikEditor)
};

// Checks c's visible children (and theirs) for clipping, undersized sliders and combo boxes, and overlaps;
// the first finding goes into message.
bool auditComponent(juce::Component& c, juce::String& message);
