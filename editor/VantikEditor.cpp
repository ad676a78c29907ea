// The window: scaling of the design plate, the cached background, the window's own keys and the refresh timer.

#include "editor/VantikEditor.h"

#include "editor/EditorImpl.h"
#include "editor/EditorResources.h"
#include "editor/WindowShowing.h"
#include "editor/components/DeviceImage.h"
#include "plugin/VantikAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace {
const juce::Colour kWindowColour(0xff100c0a);
const juce::Colour kTitleColour(0xffeea96f);
constexpr double kAspectRatio = 16.0 / 9.0;
constexpr float kMinPlateScale = 0.05f;

// Nothing on the plate but the search field takes the keyboard focus: a click on a button leaves it with the
// editor, whose keys then keep working, instead of with the button, which Return would press again.
void keepButtonsFromFocus(juce::Component& parent)
{
    for (auto* child : parent.getChildren()) {
        if (dynamic_cast<juce::Button*>(child) != nullptr)
            child->setWantsKeyboardFocus(false);
        keepButtonsFromFocus(*child);
    }
}

// The height that keeps a stored width at 16:9, rounded to nearest with halves to even (1000 gives 562).
int heightForWidth(int width)
{
    const float exact = (float) width / (float) VantikEditor::kDesignWidth * (float) VantikEditor::kDesignHeight;
    return (int) std::nearbyint(exact);
}
}  // namespace

void DesignPlate::paint(juce::Graphics& g)
{
    if (editor != nullptr)
        editor->paintPlate(g);
}

void DesignPlate::dragOperationStarted(const juce::DragAndDropTarget::SourceDetails& details)
{
    if (editor != nullptr && editor->getImpl() != nullptr)
        editor->getImpl()->modulationDragStarted(details);
}

void DesignPlate::dragOperationEnded(const juce::DragAndDropTarget::SourceDetails&)
{
    if (editor != nullptr && editor->getImpl() != nullptr)
        editor->getImpl()->modulationDragEnded();
}

VantikEditor::VantikEditor(VantikAudioProcessor& p) : juce::AudioProcessorEditor(p), processor(p)
{
    setOpaque(true);
    setWantsKeyboardFocus(true);

    plate = std::make_unique<DesignPlate>(this);
    // Clicks on the background reach the editor, which takes the keyboard focus.
    plate->setInterceptsMouseClicks(false, true);
    addAndMakeVisible(*plate);

    impl = std::make_unique<Impl>(*this, processor);
    impl->build();
    keepButtonsFromFocus(*plate);

    setResizable(true, true);
    constructing = true;
    setResizeLimits(kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    getConstrainer()->setFixedAspectRatio(kAspectRatio);

    const int storedWidth = processor.editorWidth.load();
    if (storedWidth >= kMinWidth && storedWidth <= kMaxWidth)
        setSize(storedWidth, heightForWidth(storedWidth));
    else
        setSize(kDesignWidth, kDesignHeight);
    constructing = false;

    // A host may add the editor to its window before that window is on screen, and show it later.
    showingWatcher = std::make_unique<vantik::ui::ShowingWatcher>(*this, [this] { followShowing(); });
}

VantikEditor::~VantikEditor()
{
    stopTimer();
    showingWatcher.reset();
    // A knob's menu must not outlive the window it belongs to.
    juce::PopupMenu::dismissAllActiveMenus();
    impl.reset();
    if (plate != nullptr)
        plate->removeAllChildren();
    plate.reset();
}

void VantikEditor::mouseDown(const juce::MouseEvent&) { grabKeyboardFocus(); }

void VantikEditor::visibilityChanged() { followShowing(); }

void VantikEditor::followShowing()
{
    if (!isShowing())
        stopTimer();
    else if (!isTimerRunning())
        startTimer(1000 / kRefreshHz);
}

void VantikEditor::paint(juce::Graphics& g)
{
    // A window hidden by its host stops the refresh (see timerCallback); it is painted again when it shows.
    if (!isTimerRunning() && isShowing())
        startTimer(1000 / kRefreshHz);
    // The plate paints every pixel it covers; only the rest of the window needs the window colour.
    if (plate != nullptr) {
        const float scale = plate->getTransform().mat00;
        g.excludeClipRegion(
            {(int) std::floor((float) kDesignWidth * scale), (int) std::floor((float) kDesignHeight * scale)});
    }
    g.fillAll(kWindowColour);
}

void VantikEditor::paintPlate(juce::Graphics& g)
{
    if (impl == nullptr)
        return;
    if (!impl->plateCache.isValid()) {
        // Filled opaque first, so it is kept without alpha and copied without blending.
        juce::Image cache(juce::Image::RGB, kDesignWidth, kDesignHeight, false);
        juce::Graphics c(cache);
        c.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        const auto& res = vantik::ui::loadResources();
        const auto drawStretched = [&c](const juce::Image& image, float x, float y, float w, float h) {
            if (image.isValid())
                c.drawImage(image, {x, y, w, h}, juce::RectanglePlacement::stretchToFit);
        };
        c.fillAll(kWindowColour);
        drawStretched(res.background, 0, 0, (float) kDesignWidth, (float) kDesignHeight);
        c.setOpacity(0.9f);
        drawStretched(res.corner, 860, -20, 460, 460);
        drawStretched(res.glow, 760, -40, 560, 420);
        c.setOpacity(1.0f);
        drawStretched(res.logo, 20, 16, 32, 32);
        c.setFont(vantik::ui::makeFont(res.medium, 22.0f));
        c.setColour(kTitleColour);
        c.drawText("VANTIK 2", juce::Rectangle<int>(60, 14, 200, 36), juce::Justification::centredLeft, false);
        impl->plateCache = cache;
    }
    // The scaled background is kept at the window's resolution: a frame copies it instead of resampling it.
    impl->plateDeviceCache.draw(g, {0, 0, kDesignWidth, kDesignHeight}, true, [this](juce::Graphics& c) {
        c.fillAll(kWindowColour);
        c.drawImageAt(impl->plateCache, 0, 0);
    });
}

void VantikEditor::resized()
{
    if (plate == nullptr)
        return;
    const float scale = getWidth() > 0 ? (float) getWidth() / (float) kDesignWidth : 1.0f;
    plate->setTransform({});
    plate->setBounds(0, 0, kDesignWidth, kDesignHeight);
    plate->setTransform(juce::AffineTransform::scale(std::max(scale, kMinPlateScale)));
    if (impl != nullptr)
        impl->layout();
    if (isShowing() && !isTimerRunning())
        startTimer(1000 / kRefreshHz);
    if (!constructing)
        processor.setEditorSize(getWidth(), getHeight());
}

bool VantikEditor::keyPressed(const juce::KeyPress& key)
{
    using vantik::ui::EditorPage::Presets;
    if (impl == nullptr)
        return false;
    if (key.getKeyCode() == juce::KeyPress::escapeKey) {
        impl->hidePages();
        resized();
        return true;
    }
    if (key == juce::KeyPress('z', juce::ModifierKeys::ctrlModifier, 0)) {
        impl->refreshAfterUndo();
        return true;
    }
    if (impl->currentPage == Presets) {
        const int code = key.getKeyCode();
        if (code == juce::KeyPress::upKey) {
            impl->movePresetSelection(-1);
            return true;
        }
        if (code == juce::KeyPress::downKey) {
            impl->movePresetSelection(+1);
            return true;
        }
        if (code == juce::KeyPress::returnKey) {
            impl->loadSelectedPreset();
            return true;
        }
    }
    return false;
}

void VantikEditor::timerCallback()
{
    if (!vantik::ui::isOnScreen(*this)) {
        stopTimer();
        return;
    }
    if (impl != nullptr)
        (void) impl->tick(false);
}
