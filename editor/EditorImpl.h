#pragma once

// The editor's private implementation: owns every component the user sees and the little state the editor
// keeps between events. Built once; afterwards only visibility, bounds, bindings and texts change.

#include "editor/DragPageOpener.h"
#include "editor/EditorPage.h"
#include "editor/VantikEditor.h"
#include "editor/components/Chevron.h"
#include "editor/components/DeviceImage.h"
#include "editor/components/IconButton.h"
#include "editor/components/NameButton.h"
#include "editor/components/Pill.h"
#include "editor/components/PresetList.h"
#include "patch/Patch.h"

#include <array>
#include <memory>
#include <vector>

namespace vantik::ui {
class Dimmer;
class EditorLook;
class EqStrip;
class Knob;
class Meter;
class OscButton;
class Overlay;
class ScaledTooltipLook;
class SearchBox;
class TextButtonSkin;
class VoiceLed;
class WaveList;
class WaveformView;
}  // namespace vantik::ui

class VantikEditor::Impl {
public:
    Impl(VantikEditor& editor, VantikAudioProcessor& processor);
    ~Impl();

    // ---- Tree ----
    void build();
    vantik::ui::Knob* addKnob(juce::Component& parent, const juce::String& id, const juce::String& label, int modDest,
                              int dragSource);
    std::unique_ptr<vantik::ui::Overlay> makeOverlay(const juce::String& title);
    // Paints the background beneath c (a child of the plate) in c's coordinates.
    vantik::ui::Backdrop plateBackdrop(juce::Component& c);
    void buildSubPanels();
    void randomize(int scope);
    void togglePage(int page);

    // ---- Pages and layout ----
    void hidePages();
    void showPage(int page);
    void openSubPanel(int index);
    void refreshAfterUndo();
    void layout();
    vantik::ui::Overlay* pageOverlay(int page) const;
    // The macro knobs of the main row, the drag sources that stay in reach above an open sub-panel's dimmer.
    std::vector<vantik::ui::Knob*> mainRowMacros() const;
    // Whether a page holds knobs that take modulation drops.
    bool holdsDestinations(const vantik::ui::Overlay& panel) const;
    // Controls that stay usable above the page just opened: raised over the dimmer, drawn over it rather than
    // over a picture of the main surface, and placed beside the page. Lowering puts them back as they were.
    void raiseAbovePage(const vantik::ui::Overlay& page);
    void lowerRaisedControls();
    void placeRaisedControls();
    // A modulation drag from a knob inside a page steps the page aside until the drag ends, so the knobs of the
    // main surface can take the drop; a drag from beside the page steps it aside as it leaves the page. When the
    // drag ends, the page it started from comes back, scrolled as it was, unless the drop landed in a page the
    // drag opened: that one stays, showing the route just made.
    void modulationDragStarted(const juce::DragAndDropTarget::SourceDetails& details);
    void modulationDragEnded();
    // The page whose button lies at a plate point, for a drag resting there: GEAR from its button, a sub-panel
    // from its item while GEAR is open; none elsewhere.
    vantik::ui::DragPageOpener::PageButton pageButtonAt(juce::Point<float> platePoint) const;

    // ---- Oscillator panel and live displays ----
    juce::String oscDisplayName() const;
    vantik::OscSettings readOscPreview() const;
    void refreshOscPreview(bool force);
    void refreshOscPanel();
    bool tick(bool force);
    // Catches up with changes made outside the editor (host programs, state, automation); true when it did.
    bool followOutsideChanges();
    bool oscEnabled(int index) const;
    void selectOscillator(int index);

    // ---- Preset browser ----
    void rebuildPresetEntries();
    void rebuildPresetRows();
    void appendPresetSection(std::vector<vantik::ui::PresetRow>& rows,
                             const std::vector<vantik::ui::PresetEntry>& entries) const;
    void stepPreset(int delta);
    void movePresetSelection(int delta);
    void selectPresetRow(int row);
    void loadSelectedPreset();
    void onSearchKey(const juce::KeyPress& key);

    // ---- Wave browser ----
    void rebuildWaveRows();
    void addWaveRow(int type, int shape, const juce::String& name, bool heading);
    void stepWave(int direction);
    void chooseWave(int type, int shape);

    // ---- Parameter access by identifier (message thread) ----
    float readParameter(const juce::String& id) const;
    int readIntParameter(const juce::String& id) const;
    void writeParameter(const juce::String& id, float value);

    VantikEditor& editor;
    VantikAudioProcessor& processor;
    int selectedOsc = 0;
    int currentPage = vantik::ui::EditorPage::None;
    float scrollPhase = 0.0f;
    float ledPhase = 0.0f;
    int previewSignature = 0;
    bool previewPending = true;
    // What the panel shows: the whole-patch change it was last refreshed after, and the selected wave.
    int shownPatchChanges = -1;
    int shownType = -1;
    int shownShape = -1;
    juce::RangedAudioParameter* shownTypeParameter = nullptr;
    juce::RangedAudioParameter* shownShapeParameter = nullptr;
    juce::Image plateCache;
    vantik::ui::DeviceImageCache plateDeviceCache;
    std::vector<vantik::ui::PresetEntry> presetEntries;
    std::vector<std::unique_ptr<vantik::ui::OscButton>> oscButtons;
    // "oscN.enabled" for each button, looked up once: the refresh reads all of them every frame.
    std::vector<juce::RangedAudioParameter*> oscEnabledParameters;
    std::vector<std::unique_ptr<vantik::ui::Knob>> knobs;
    std::vector<std::unique_ptr<vantik::ui::TextButtonSkin>> gearItems;
    std::vector<std::unique_ptr<vantik::ui::TextButtonSkin>> randomizeItems;
    std::unique_ptr<vantik::ui::EqStrip> eqStrip;
    vantik::ui::Overlay* fxPanel = nullptr;
    std::unique_ptr<vantik::ui::SearchBox> searchBox;
    std::unique_ptr<vantik::ui::PresetList> presetList;
    std::unique_ptr<vantik::ui::WaveList> waveList;
    std::unique_ptr<juce::Slider> mutateAmount;
    std::vector<std::unique_ptr<vantik::ui::Overlay>> subPanels;
    std::array<vantik::ui::Knob*, 5> oscKnobs{};
    std::unique_ptr<vantik::ui::WaveformView> waveformView;
    std::unique_ptr<vantik::ui::Meter> meter;
    std::unique_ptr<vantik::ui::VoiceLed> voiceLed;
    vantik::ui::Chevron presetPrev{"<", false};
    vantik::ui::Chevron presetNext{">", true};
    vantik::ui::Chevron wavePrev{"<", false};
    vantik::ui::Chevron waveNext{">", true};
    vantik::ui::NameButton waveName{"Wave"};
    vantik::ui::NameButton presetName{"Preset"};
    vantik::ui::Pill oscOn{"ON"};
    juce::Label oscLabel;
    vantik::ui::IconButton gearButton{"Gear"};
    vantik::ui::IconButton diceButton{"Dice"};
    std::unique_ptr<juce::ButtonParameterAttachment> oscOnAttachment;
    std::unique_ptr<vantik::ui::Dimmer> dimmer;
    std::unique_ptr<vantik::ui::Overlay> gearPage;
    std::unique_ptr<vantik::ui::Overlay> presetsPage;
    std::unique_ptr<vantik::ui::Overlay> shapesPage;
    std::unique_ptr<vantik::ui::Overlay> randomizePage;
    std::unique_ptr<vantik::ui::EditorLook> editorLook;
    std::unique_ptr<vantik::ui::ScaledTooltipLook> tooltipLook;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    int selectedPresetRow = 0;
    // The page open when a modulation drag started and where its list was scrolled; whether a drop landed.
    int dragStartPage = vantik::ui::EditorPage::None;
    juce::Point<int> dragStartScroll;
    bool routeDropped = false;
    struct RaisedControl {
        juce::Component* control;
        juce::Rectangle<int> home, beside;
    };
    std::vector<RaisedControl> raisedControls;
    std::unique_ptr<vantik::ui::DragPageOpener> dragPageOpener;
};

namespace vantik::ui {
// Grid placement of a panel's visible items (cells of 104 x 120, five columns); sizes the content.
void layoutPanelGrid(juce::Component& content);
// The same for the FX panel, whose content takes the viewport's width.
void layoutFxPanel(juce::Component& content);
// One centred row of knobs at y.
void layoutKnobRow(const std::vector<Knob*>& row, int y);
}  // namespace vantik::ui
