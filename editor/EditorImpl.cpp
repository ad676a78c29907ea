// The component tree: created once, with every callback wired; afterwards only shown, hidden and rebound.

#include "editor/EditorImpl.h"

#include "editor/DragPageOpener.h"
#include "editor/EditorResources.h"
#include "editor/KnobTables.h"
#include "editor/components/AmountSlider.h"
#include "editor/components/DeviceImage.h"
#include "editor/components/Dimmer.h"
#include "editor/components/EditorLook.h"
#include "editor/components/EqStrip.h"
#include "editor/components/Knob.h"
#include "editor/components/Meter.h"
#include "editor/components/OscButton.h"
#include "editor/components/Overlay.h"
#include "editor/components/ScaledTooltipLook.h"
#include "editor/components/SearchBox.h"
#include "editor/components/TextButtonSkin.h"
#include "editor/components/VoiceLed.h"
#include "editor/components/WaveList.h"
#include "editor/components/WaveformView.h"
#include "plugin/VantikAudioProcessor.h"

#include <cmath>

using namespace vantik::ui;

namespace {
// The tooltip delay in milliseconds, passed to the TooltipWindow.
constexpr int kTooltipDelayMs = 90;
// Sets how many oscillator buttons and enable parameters are built. It also bounds the clamp on
// selectedOsc, to 0 through 31.
constexpr int kOscillatorCount = 32;
const juce::Colour kCaptionColour(0xfff0d7b0);
const juce::Colour kSearchPlaceholder(0xffc9a882);
const juce::Colour kSearchBackground(0xff1a120e);
const juce::Colour kSearchOutline(0xffe8683a);
const juce::Colour kSliderTrack(0xff4a2a1c);
const juce::Colour kSliderValue(0xfff5aa64);
}  // namespace

VantikEditor::Impl::Impl(VantikEditor& e, VantikAudioProcessor& p) : editor(e), processor(p) {}

VantikEditor::Impl::~Impl()
{
    // The plate outlives the Impl and with it this look.
    if (auto* plate = editor.getPlate())
        plate->setLookAndFeel(nullptr);
}

// Creates a knob bound to parameter id, adds it to parent and keeps ownership in knobs. The
// returned pointer stays valid for the life of the Impl, because the vector moves only the
// unique_ptrs and never the knobs. Only knobs placed directly on the plate get the plate backdrop;
// every other knob gets an empty Backdrop.
Knob* VantikEditor::Impl::addKnob(juce::Component& parent, const juce::String& id, const juce::String& label,
                                  int modDest, int dragSource)
{
    auto knob = std::make_unique<Knob>(processor, editor, label, id, modDest);
    knob->dragSource = dragSource;
    parent.addAndMakeVisible(*knob);
    bufferToDeviceImage(*knob, &parent == editor.getPlate() ? plateBackdrop(*knob) : Backdrop{});
    // Any change to the knob forces a refresh of the oscillator preview. A drop on the knob sets
    // routeDropped for the end of the modulation drag.
    knob->onChange = [this] { refreshOscPreview(true); };
    knob->onRouteDropped = [this] { routeDropped = true; };
    knobs.push_back(std::move(knob));
    return knobs.back().get();
}

// On the main surface nothing overlaps: only the background lies beneath a control.
Backdrop VantikEditor::Impl::plateBackdrop(juce::Component& c)
{
    return [this, &c](juce::Graphics& g) {
        // Shifts the origin by the control's position, so paintPlate draws the part of the plate
        // under c at c's own 0,0. The lambda holds c by reference, so c must outlive the backdrop.
        g.addTransform(juce::AffineTransform::translation((float) -c.getX(), (float) -c.getY()));
        editor.paintPlate(g);
    };
}

std::unique_ptr<Overlay> VantikEditor::Impl::makeOverlay(const juce::String& title)
{
    auto overlay = std::make_unique<Overlay>(title);
    // The viewport shows content without owning it, because content belongs to the overlay.
    // Scrollbars are hidden and scrolling by drag is off.
    overlay->viewport.setViewedComponent(&overlay->content, false);
    overlay->viewport.setScrollBarsShown(false, false);
    overlay->viewport.setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::never);
    overlay->addAndMakeVisible(overlay->viewport);
    // The name overlay is what auditComponent uses to skip overlap checks and to find a full-size
    // cover.
    overlay->setName("overlay");
    overlay->title = title;
    auto& plate = *editor.getPlate();
    plate.addAndMakeVisible(*overlay);
    overlay->setVisible(false);
    // Each page starts hidden and at zero size until it is laid out.
    overlay->setBounds(0, 0, 0, 0);
    return overlay;
}

void VantikEditor::Impl::build()
{
    auto& plate = *editor.getPlate();
    rebuildPresetEntries();
    // The tooltip look reads mat00, the x scale of the plate's transform, each time it calls this,
    // so the value follows later changes to the transform.
    tooltipLook = std::make_unique<ScaledTooltipLook>([this] { return editor.getPlate()->getTransform().mat00; });
    tooltipWindow = std::make_unique<juce::TooltipWindow>(&editor, kTooltipDelayMs);
    tooltipWindow->setLookAndFeel(tooltipLook.get());

    waveformView = std::make_unique<WaveformView>(processor);
    meter = std::make_unique<Meter>();
    voiceLed = std::make_unique<VoiceLed>();
    plate.addAndMakeVisible(*waveformView);
    // Only the background lies beneath the waveform.
    waveformView->setBackdrop([this](juce::Graphics& g) {
        g.addTransform(
            juce::AffineTransform::translation((float) -waveformView->getX(), (float) -waveformView->getY()));
        editor.paintPlate(g);
    });
    plate.addAndMakeVisible(*meter);
    plate.addAndMakeVisible(*voiceLed);

    // Button i is named oscN, with N = i + 1, and its enable parameter is looked up once as
    // oscN.enabled. oscButtons and oscEnabledParameters share one index, and a missing parameter
    // leaves nullptr in its slot.
    for (int i = 0; i < kOscillatorCount; ++i) {
        auto button = std::make_unique<OscButton>(i);
        button->setButtonText({});
        button->setName("osc" + juce::String(i + 1));
        button->onClick = [this, i] { selectOscillator(i); };
        plate.addAndMakeVisible(*button);
        oscButtons.push_back(std::move(button));
        oscEnabledParameters.push_back(processor.getParameterById("osc" + juce::String(i + 1) + ".enabled"));
    }

    const auto& res = loadResources();
    oscLabel.setFont(makeFont(res.medium, 16.0f));
    oscLabel.setColour(juce::Label::textColourId, kCaptionColour);
    oscLabel.setJustificationType(juce::Justification::centredLeft);
    plate.addAndMakeVisible(oscLabel);

    // Each entry is cast to juce::Component* so the braced list forms a single initializer_list of
    // one type.
    for (juce::Component* c :
         {(juce::Component*) &oscOn, (juce::Component*) &presetPrev, (juce::Component*) &presetNext,
          (juce::Component*) &presetName, (juce::Component*) &diceButton, (juce::Component*) &gearButton})
        plate.addAndMakeVisible(*c);
    // What repaints only when its state changes is kept as a picture that a frame copies.
    for (juce::Component* c :
         {(juce::Component*) meter.get(), (juce::Component*) voiceLed.get(), (juce::Component*) &oscLabel,
          (juce::Component*) &oscOn, (juce::Component*) &presetPrev, (juce::Component*) &presetNext,
          (juce::Component*) &presetName, (juce::Component*) &diceButton, (juce::Component*) &gearButton,
          (juce::Component*) &wavePrev, (juce::Component*) &waveNext, (juce::Component*) &waveName})
        bufferToDeviceImage(*c, plateBackdrop(*c));
    for (auto& button : oscButtons)
        bufferToDeviceImage(*button, plateBackdrop(*button));
    diceButton.dice = true;
    oscOn.setClickingTogglesState(true);
    presetPrev.onClick = [this] { stepPreset(-1); };
    presetNext.onClick = [this] { stepPreset(+1); };
    // The preset and wave names toggle their pages. The dice always shows Randomize, even when
    // that page is already open.
    presetName.onClick = [this] { togglePage(EditorPage::Presets); };
    diceButton.onClick = [this] {
        showPage(EditorPage::Randomize);
        editor.resized();
    };
    gearButton.onClick = [this] { togglePage(EditorPage::Gear); };

    // The oscillator knobs are bound to osc1 parameters at build time. They take no modulation
    // destination and are not drag sources.
    for (size_t j = 0; j < oscKnobs.size(); ++j)
        oscKnobs[j] = addKnob(plate, juce::String("osc1.") + kOscKnobRows[j].id, kOscKnobRows[j].label, -1, -1);

    plate.addAndMakeVisible(wavePrev);
    plate.addAndMakeVisible(waveNext);
    plate.addAndMakeVisible(waveName);
    wavePrev.onClick = [this] { stepWave(-1); };
    waveNext.onClick = [this] { stepWave(+1); };
    waveName.onClick = [this] { togglePage(EditorPage::Shapes); };

    // Macro knobs take consecutive source numbers in row order. The first id starting with macro
    // gets ModSource::Macro1, the next gets Macro1 + 1, and every other knob gets -1.
    int macro = 0;
    for (const auto& row : kMainRowKnobs) {
        const bool isMacro = juce::String(row.id).startsWith("macro");
        addKnob(plate, row.id, row.label, row.modDest, isMacro ? vantik::ModSource::Macro1 + macro++ : -1);
    }

    gearPage = makeOverlay("GEAR");
    for (int j = 0; j < (int) std::size(kGearItems); ++j) {
        auto item = std::make_unique<TextButtonSkin>(kGearItems[j]);
        // Gear item j opens sub-panel j, so kGearItems and the sub-panels must stay in the same
        // order.
        item->onClick = [this, j] { openSubPanel(j); };
        gearPage->content.addAndMakeVisible(*item);
        gearItems.push_back(std::move(item));
    }

    presetsPage = makeOverlay("PRESETS");
    searchBox = std::make_unique<SearchBox>();
    searchBox->setMultiLine(false);
    searchBox->setHint("Search presets", kSearchPlaceholder);
    searchBox->setColour(juce::TextEditor::backgroundColourId, kSearchBackground);
    searchBox->setColour(juce::TextEditor::textColourId, kCaptionColour);
    searchBox->setColour(juce::TextEditor::outlineColourId, kSearchOutline);
    searchBox->setColour(juce::TextEditor::focusedOutlineColourId, kSearchOutline);
    searchBox->setFont(makeFont(res.regular, 15.0f));
    // The left indent subtracts the border's left width, so the text starts kTextInset from the
    // edge of the box.
    searchBox->setIndents(EditorLook::kTextInset - searchBox->getBorder().getLeft(), searchBox->getTopIndent());
    presetsPage->addAndMakeVisible(*searchBox);
    presetList = std::make_unique<PresetList>();
    // A click on a row keeps the keyboard in the search field, so typing and the arrows go on working there.
    presetList->setMouseClickGrabsKeyboardFocus(false);
    presetsPage->viewport.setViewedComponent(presetList.get(), false);
    // Every edit to the search text rebuilds the visible rows.
    searchBox->onTextChange = [this] { rebuildPresetRows(); };
    searchBox->onKey = [this](const juce::KeyPress& key) { onSearchKey(key); };

    shapesPage = makeOverlay("SHAPES");
    waveList = std::make_unique<WaveList>();
    waveList->onChoose = [this](int type, int shape) { chooseWave(type, shape); };
    shapesPage->viewport.setViewedComponent(waveList.get(), false);

    randomizePage = makeOverlay("RANDOMIZE");
    for (int j = 0; j < (int) std::size(kRandomizeScopes); ++j) {
        auto item = std::make_unique<TextButtonSkin>(kRandomizeScopes[j]);
        item->onClick = [this, j] { randomize(j); };
        randomizePage->content.addAndMakeVisible(*item);
        randomizeItems.push_back(std::move(item));
    }
    // The mutate amount runs from 0 to 1 in steps of 0.01 and starts at 1 without sending a
    // notification. randomize reads its value on every click.
    mutateAmount = std::make_unique<AmountSlider>(editor);
    mutateAmount->setName("mutate-amount");
    mutateAmount->setRange(0.0, 1.0, 0.01);
    mutateAmount->setValue(1.0, juce::dontSendNotification);
    mutateAmount->setTextBoxStyle(juce::Slider::TextBoxRight, false, 48, 20);
    mutateAmount->setTooltip("Mutate amount");
    mutateAmount->setColour(juce::Slider::backgroundColourId, kSliderTrack);
    mutateAmount->setColour(juce::Slider::trackColourId, kSliderValue);
    mutateAmount->setColour(juce::Slider::thumbColourId, kCaptionColour);
    mutateAmount->setColour(juce::Slider::textBoxTextColourId, kCaptionColour);
    mutateAmount->setColour(juce::Slider::textBoxOutlineColourId, kSliderTrack);
    mutateAmount->setColour(juce::Slider::textBoxBackgroundColourId, kSearchBackground);
    randomizePage->content.addAndMakeVisible(*mutateAmount);
    // Undo is added after the scopes, so its index in randomizeItems equals the number of scopes.
    auto undo = std::make_unique<TextButtonSkin>("Undo");
    undo->onClick = [this] { refreshAfterUndo(); };
    randomizePage->content.addAndMakeVisible(*undo);
    randomizeItems.push_back(std::move(undo));

    // The sub-panels must exist before the EQ strip, because the strip goes into the fxPanel that
    // buildSubPanels sets.
    buildSubPanels();

    eqStrip = std::make_unique<EqStrip>(processor);
    eqStrip->setName("graphic-eq");
    fxPanel->addAndMakeVisible(*eqStrip);

    dimmer = std::make_unique<Dimmer>();
    // Named overlay like the pages, so the layout audit leaves it out of overlap checks.
    dimmer->setName("overlay");
    // A click on the dimmer closes whatever page is open.
    dimmer->onClick = [this] {
        hidePages();
        editor.resized();
    };
    plate.addAndMakeVisible(*dimmer);
    dimmer->setVisible(false);

    dragPageOpener = std::make_unique<DragPageOpener>(
        plate, [this](juce::Point<float> at) { return pageButtonAt(at); },
        [this](int page) {
            // GEAR is toggled; any other page becomes a sub-panel index by subtracting
            // EditorPage::Filter2, so Filter2 maps to index 0. If GEAR was already open, the
            // toggle closes it and the returned area is empty.
            if (page == EditorPage::Gear)
                togglePage(page);
            else
                openSubPanel(page - EditorPage::Filter2);
            auto* overlay = pageOverlay(page);
            // The opener learns whether the page opened only from this area. It is empty when the
            // page did not end up current or has no overlay.
            return currentPage == page && overlay != nullptr ? overlay->getBounds().toFloat()
                                                             : juce::Rectangle<float>();
        },
        [this](int page) {
            // The page steps aside only while it is still the current one, so a page the user has
            // since switched to stays open.
            if (currentPage != page)
                return;
            hidePages();
            editor.resized();
        });

    presetName.text = processor.getProgramName(processor.getCurrentProgram());
    // The stored selection is clamped, so a value out of range falls to 0 or 31.
    selectedOsc = juce::jlimit(0, kOscillatorCount - 1, processor.selectedOsc.load());
    refreshOscPanel();

    // Last, so that every component of the tree takes it (the slider makes its number box anew).
    editorLook = std::make_unique<EditorLook>();
    plate.setLookAndFeel(editorLook.get());
}

void VantikEditor::Impl::buildSubPanels()
{
    // A generic lambda: rows can be any range of entries that have an id, a label and a modDest.
    // Each knob is added with no drag source.
    const auto addRows = [this](Overlay& panel, const auto& rows) {
        for (const auto& row : rows)
            addKnob(panel.content, row.id, row.label, row.modDest, -1);
    };
    for (const char* title : kSubPanelTitles)
        subPanels.push_back(makeOverlay(title));

    // The sub-panels are filled by index in the order of kSubPanelTitles, and index 6 must be the
    // FX panel.
    addRows(*subPanels[0], kFilter2Knobs);
    addRows(*subPanels[1], kEnvelopeKnobs);
    auto& modulation = subPanels[2]->content;
    // Adds four modulation slots, each with mode, shape, rate and smooth knobs, from slot1.mode
    // through slot4.smooth.
    for (int n = 1; n <= 4; ++n) {
        const juce::String slot = "slot" + juce::String(n);
        const juce::String number(n);
        addKnob(modulation, slot + ".mode", "MODE " + number, -1, -1);
        addKnob(modulation, slot + ".shape", "SHAPE " + number, -1, -1);
        addKnob(modulation, slot + ".rate", "RATE " + number, -1, -1);
        addKnob(modulation, slot + ".smooth", "SMOOTH " + number, -1, -1);
    }
    for (int k = 5; k <= 8; ++k)
        addKnob(modulation, "macro" + juce::String(k), "M" + juce::String(k), -1, 7 + k);
    addRows(*subPanels[3], kUnisonKnobs);
    addRows(*subPanels[4], kArpeggiatorKnobs);
    addRows(*subPanels[5], kSettingsKnobs);
    auto& fx = subPanels[6]->content;
    for (int n = 1; n <= 3; ++n) {
        const juce::String slot = "fx" + juce::String(n);
        const juce::String number(n);
        addKnob(fx, slot + ".type", "TYPE " + number, -1, -1);
        // Only the mix knob of each effect slot takes modulation: slots 1 to 3 map to Fx1Mix,
        // Fx1Mix + 1 and Fx1Mix + 2.
        addKnob(fx, slot + ".mix", "MIX " + number, vantik::ModDest::Fx1Mix + n - 1, -1);
        addKnob(fx, slot + ".a", "A " + number, -1, -1);
        addKnob(fx, slot + ".b", "B " + number, -1, -1);
        addKnob(fx, slot + ".c", "C " + number, -1, -1);
    }
    fxPanel = subPanels[6].get();
}

void VantikEditor::Impl::randomize(int scope)
{
    // Without the slider, the full amount of 1 is used.
    const float amount = mutateAmount != nullptr ? (float) mutateAmount->getValue() : 1.0f;
    processor.mutateWithUndo(scope, amount);
    // The mutation can change the program's name and parameters, so the name and the oscillator
    // panel are read back afterwards.
    presetName.text = processor.getProgramName(processor.getCurrentProgram());
    presetName.repaint();
    refreshOscPanel();
}

void VantikEditor::Impl::togglePage(int page)
{
    // Called with the page already open, it closes that page; called with any other page, it
    // replaces the open one.
    if (currentPage == page)
        hidePages();
    else
        showPage(page);
    editor.resized();
}

void VantikEditor::Impl::selectOscillator(int index)
{
    // Choosing an oscillator closes any open page first.
    hidePages();
    selectedOsc = index;
    refreshOscPanel();
    editor.resized();
}

float VantikEditor::Impl::readParameter(const juce::String& id) const
{
    auto* parameter = processor.getParameterById(id);
    // Returns the value in the parameter's own range, or 0 for an unknown id.
    return parameter == nullptr ? 0.0f : parameter->convertFrom0to1(parameter->getValue());
}

// std::round rounds halves away from zero, so 2.5 gives 3 and -0.5 gives -1.
int VantikEditor::Impl::readIntParameter(const juce::String& id) const { return (int) std::round(readParameter(id)); }

void VantikEditor::Impl::writeParameter(const juce::String& id, float value)
{
    // An unknown id is ignored. Otherwise the value is normalised and sent with host notification.
    if (auto* parameter = processor.getParameterById(id))
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}
