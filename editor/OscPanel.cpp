// The oscillator panel and the live displays: which oscillator the panel shows, its preview, and the 30 Hz
// refresh of the lights, the meter, the waveform's scroll and the knobs' live modulation.

#include "editor/EditorImpl.h"

#include "editor/components/Knob.h"
#include "editor/components/Meter.h"
#include "editor/components/NameButton.h"
#include "editor/components/OscButton.h"
#include "editor/components/VoiceLed.h"
#include "editor/components/WaveformView.h"
#include "engine/host/MeterBlock.h"
#include "engine/oscillators/WavePreview.h"
#include "engine/wavetables/Bank.h"
#include "plugin/VantikAudioProcessor.h"

#include <cmath>

using namespace vantik;
using namespace vantik::ui;

namespace {

// Bounds the selected oscillator (clamped to 0..31) and decides which button indices read a
// per-oscillator meter; other indices show no activity.
constexpr int kOscillators = 32;
// Number of modulation source meters read on each active tick; a route whose source falls outside
// 0..15 adds nothing.
constexpr int kSources = 16;
// Highest destination index a knob may read routes for; a knob whose modDest lies outside
// 0..kMaxDest gets zero live modulation.
constexpr int kMaxDest = ModDest::Count - 1;

constexpr float kSilencePeak = 0.004f;  // output peaks at or below this count as silence
constexpr float kLedStep = 0.08f;       // blink phase per tick: one turn in about 2.6 s at 30 Hz
// Wrap point of the blink phase, just under 2π, so ledPhase stays within one turn of the sine used
// for the light.
constexpr float kLedTurn = 6.28f;
constexpr float kScrollStep = 0.012f;  // waveform scroll per tick: one cycle in about 2.8 s at 30 Hz
// Scroll step of a forced tick: 0.03 per tick, one cycle in about 33 ticks.
constexpr float kForcedScrollStep = 0.03f;
// A knob repaints only when its live modulation moves by at least this much, or while it is
// hovered, so small jitter in the sources does not repaint every knob on every tick.
constexpr float kModulationRepaint = 0.02f;

// Highest shape indices whose names are looked up; a larger stored shape shows the last name in
// its list.
constexpr int kLastAnalogShape = 6;
constexpr int kLastWavetable = 25;

// Reads a parameter's current value in its real range, rounded to the nearest integer; a missing
// parameter reads as 0. For example, normalised 0.5 on a 0..6 range gives 3.
int wholeValue(const juce::RangedAudioParameter* parameter)
{
    return parameter == nullptr ? 0 : (int) std::lround(parameter->convertFrom0to1(parameter->getValue()));
}

// Builds parameter IDs such as osc3.level from the 1-based oscillator number.
juce::String oscId(int n, const char* suffix) { return "osc" + juce::String(n) + "." + suffix; }

// A cheap key for "the preview would look different": type, shape and position in fiftieths.
int signatureOf(const OscSettings& s) { return s.type * 1000 + s.shape * 10 + (int) std::lround(s.position * 50.0f); }

// The five knobs of the panel in oscKnobs order, with their destination for oscillator i (-1: none).
struct OscKnobBinding {
    // Parameter ID suffix, joined to oscN. by oscId.
    const char* suffix;
    // First entry in ModDest for this knob's kind: oscillator i's destination is this plus i, or
    // -1 for none.
    int destinationBase;
};
// refreshOscPanel indexes this table by each knob's position, so oscKnobs must hold at most five
// knobs, in this order.
constexpr OscKnobBinding kOscKnobBindings[5] = {
    {"level", ModDest::OscLevel},       {"pitch", ModDest::OscPitch}, {"fine", -1},
    {"position", ModDest::OscPosition}, {"pan", ModDest::OscPan},
};

}  // namespace

// Takes the name from the selected oscillator's type and shape parameters. A negative shape is
// read as 0, and a shape past the end of a list takes that list's last entry, so shape 9 of a
// Noise oscillator shows Brown. Any type other than Noise, Analog or Wavetable shows 2-op FM.
juce::String VantikEditor::Impl::oscDisplayName() const
{
    const int n = selectedOsc + 1;
    const int type = readIntParameter(oscId(n, "type"));
    const int shape = std::max(readIntParameter(oscId(n, "shape")), 0);
    switch (type) {
    case OscType::Noise: {
        static const char* const colours[] = {"White", "Pink", "Brown"};
        return colours[std::min(shape, 2)];
    }
    case OscType::Analog:
        return wt::Bank::analogShapeName(std::min(shape, kLastAnalogShape));
    case OscType::Wavetable:
        return wt::Bank::wavetableName(std::min(shape, kLastWavetable));
    default:
        return "2-op FM";
    }
}

// Only type, shape, position, ratio and index come from the parameters. Everything else is fixed
// to a centred, unmuted voice with no tuning offset, so the preview shows the shape alone and not
// the oscillator's level, pan or pitch.
OscSettings VantikEditor::Impl::readOscPreview() const
{
    const int n = selectedOsc + 1;
    OscSettings s;
    s.enabled = 1;
    s.mute = 0;
    s.solo = 0;
    s.type = readIntParameter(oscId(n, "type"));
    s.shape = readIntParameter(oscId(n, "shape"));
    s.pitch = 0.0f;
    s.fine = 0.0f;
    s.octave = 0;
    s.position = readParameter(oscId(n, "position"));
    s.level = 0.8f;
    s.pan = 0.0f;
    s.phase = 0.0f;
    s.randomPhase = 0;
    s.sync = 0.0f;
    s.pd = 0.0f;
    s.ratio = readParameter(oscId(n, "ratio"));
    s.index = readParameter(oscId(n, "index"));
    s.grit = 0;
    return s;
}

// Renders again only when the signature changes or force is set, so the tick's unforced calls cost
// nothing while the preview is unchanged. For example, type 2, shape 3 and position 0.5 give 2000
// + 30 + 25 = 2055. Ratio and index are not in the signature. previewPending is cleared even when
// there is no waveform view.
void VantikEditor::Impl::refreshOscPreview(bool force)
{
    const OscSettings s = readOscPreview();
    const int signature = signatureOf(s);
    if (!force && signature == previewSignature)
        return;
    previewSignature = signature;
    if (waveformView != nullptr) {
        renderWavePreview(s, false, waveformView->samples.data(), WaveformView::kSamples);
        waveformView->repaint();
    }
    previewPending = false;
}

// Rebinds the panel to selectedOsc and ends with a forced preview. It records patchChanges so that
// followOutsideChanges sees the panel as current until the next whole-patch change.
void VantikEditor::Impl::refreshOscPanel()
{
    const int i = selectedOsc;
    const int n = i + 1;

    for (size_t k = 0; k < oscKnobs.size(); ++k) {
        if (oscKnobs[k] == nullptr)
            continue;
        const auto& binding = kOscKnobBindings[k];
        // For i = 2 the pitch knob binds osc3.pitch with destination OscPitch + 2; the fine knob
        // gets -1.
        oscKnobs[k]->bindParameter(oscId(n, binding.suffix),
                                   binding.destinationBase < 0 ? -1 : binding.destinationBase + i);
    }

    shownPatchChanges = processor.patchChanges();
    shownTypeParameter = processor.getParameterById(oscId(n, "type"));
    shownShapeParameter = processor.getParameterById(oscId(n, "shape"));
    shownType = wholeValue(shownTypeParameter);
    shownShape = wholeValue(shownShapeParameter);
    waveName.text = oscDisplayName();
    waveName.repaint();

    // The old attachment is released before the new one is made, so only one attachment drives
    // oscOn at a time.
    oscOnAttachment.reset();
    if (auto* enabled = processor.getParameterById(oscId(n, "enabled")))
        oscOnAttachment = std::make_unique<juce::ButtonParameterAttachment>(*enabled, oscOn, nullptr);

    oscLabel.setText("OSC " + juce::String(n), juce::dontSendNotification);
    // Publishes the selection to the processor; followOutsideChanges reads it back after a patch
    // change.
    processor.selectedOsc.exchange(juce::jlimit(0, kOscillators - 1, i));

    for (auto& button : oscButtons) {
        const bool enabled = oscEnabled(button->index);
        const bool selected = button->index == i;
        // Also clears the activity glow; tick sets it again from the meters.
        if (enabled != button->enabled || selected != button->selected || button->level != 0) {
            button->enabled = enabled;
            button->selected = selected;
            button->activity = 0.0f;
            button->level = 0;
            button->repaint();
        }
    }

    // A whole-patch change may bring other routes: the knobs that show them are painted now, not a frame later.
    const PatchExtras extras = processor.readExtras();
    for (auto& knob : knobs)
        if (knob->takeRoutes(extras))
            knob->repaint();

    refreshOscPreview(true);
}

// Indices out of range and missing parameters count as off; on means the real value is above 0.5.
bool VantikEditor::Impl::oscEnabled(int index) const
{
    auto* parameter =
        index >= 0 && index < (int) oscEnabledParameters.size() ? oscEnabledParameters[(size_t) index] : nullptr;
    return parameter != nullptr && parameter->convertFrom0to1(parameter->getValue()) > 0.5f;
}

// A new patchChanges count rebuilds the whole panel. Otherwise, only a change in the shown
// oscillator's type or shape redraws its name and preview. Returns whether anything was redrawn.
bool VantikEditor::Impl::followOutsideChanges()
{
    if (processor.patchChanges() != shownPatchChanges) {
        // A restored state brings its own selected oscillator.
        selectedOsc = juce::jlimit(0, kOscillators - 1, processor.selectedOsc.load());
        presetName.text = processor.getProgramName(processor.getCurrentProgram());
        presetName.repaint();
        refreshOscPanel();
        return true;
    }
    const int type = wholeValue(shownTypeParameter), shape = wholeValue(shownShapeParameter);
    if (type == shownType && shape == shownShape)
        return false;
    shownType = type;
    shownShape = shape;
    waveName.text = oscDisplayName();
    waveName.repaint();
    refreshOscPreview(true);
    return true;
}

// Each refresh follows outside changes, advances the blink, and updates the light, the buttons,
// the meter and the routes. The waveform scroll and the knobs' live modulation run only while
// output is above silence or force is set.
bool VantikEditor::Impl::tick(bool force)
{
    bool repainted = followOutsideChanges();

    ledPhase += kLedStep;
    if (ledPhase > kLedTurn)
        ledPhase -= kLedTurn;

    const float peakL = processor.meterValue(MeterIndex::PeakL);
    const float peakR = processor.meterValue(MeterIndex::PeakR);
    // force treats the output as playing, so a forced tick runs the live path even in silence.
    const bool active = std::max(peakL, peakR) > kSilencePeak || force;

    if (voiceLed != nullptr) {
        const float brightness = 0.5f * std::sin(ledPhase) + 0.5f;
        // Brightness follows the sine in 0..1 and is shown in five steps; brightness 0.6 gives
        // level 2.
        const int level = active ? (int) std::lround(4.0f * brightness) : 0;
        if (level != voiceLed->level || active != voiceLed->active) {
            voiceLed->level = level;
            voiceLed->active = active;
            voiceLed->brightness = brightness;
            voiceLed->repaint();
        }
        repainted = active;
    }

    for (auto& button : oscButtons) {
        const int index = button->index;
        float activity = index >= 0 && index < kOscillators ? processor.meterValue(MeterIndex::OscPeak + index) : 0.0f;
        const bool enabled = oscEnabled(index);
        // Without output, the buttons drop their glow even when a meter still holds a value.
        if (!active)
            activity = 0.0f;
        const bool selected = index == selectedOsc;
        // Activity is clamped to 0..1 and shown in nine steps: 0.3 gives level 2.
        const int level = (int) std::lround(8.0f * juce::jlimit(0.0f, 1.0f, activity));
        if (enabled != button->enabled || selected != button->selected || level != button->level) {
            button->enabled = enabled;
            button->selected = selected;
            button->activity = activity;
            button->level = level;
            button->repaint();
        }
    }

    if (meter != nullptr) {
        const int stepL = Meter::levelStep(peakL);
        const int stepR = Meter::levelStep(peakR);
        // Compares the stepped levels, not the raw peaks, so the meter repaints only when a
        // visible step changes.
        if (stepL != meter->stepL || stepR != meter->stepR) {
            meter->stepL = stepL;
            meter->stepR = stepR;
            meter->peakL = peakL;
            meter->peakR = peakR;
            meter->repaint();
            repainted = true;
        }
    }

    // Routes change with drops, menus, undo, programs and host state: the knobs they show on are painted again.
    const PatchExtras extras = processor.readExtras();
    for (auto& knob : knobs) {
        if (knob->takeRoutes(extras)) {
            knob->repaint();
            repainted = true;
        }
    }

    if (!active) {
        // The knobs keep their last live modulation while nothing plays.
        if (previewPending)
            refreshOscPreview(false);
        return repainted;
    }

    scrollPhase += force ? kForcedScrollStep : kScrollStep;
    if (scrollPhase > 1.0f)
        scrollPhase -= 1.0f;
    // The view repaints on every active tick, since its phase moves each time.
    if (waveformView != nullptr) {
        waveformView->phase = scrollPhase;
        waveformView->repaint();
        repainted = true;
    }

    if (previewPending)
        refreshOscPreview(false);

    // All source meters are read once per tick, so every knob's sum uses the same values.
    float sources[kSources];
    for (int s = 0; s < kSources; ++s)
        sources[s] = processor.meterValue(MeterIndex::SourceValue + s);

    for (auto& knob : knobs) {
        float modulation = 0.0f;
        if (knob->modDest >= 0 && knob->modDest <= kMaxDest) {
            // Sums source value times depth over the destination's routes; a source at 0.5 with
            // depth 0.4 adds 0.2.
            for (const ModRoute& cell : extras.route[knob->modDest])
                if (cell.src >= 0 && cell.src < kSources)
                    modulation += sources[cell.src] * cell.depth;
        }
        // A hovered knob repaints on every active tick whatever the change.
        if (std::abs(modulation - knob->liveModulation) >= kModulationRepaint || knob->hover) {
            knob->liveModulation = modulation;
            knob->repaint();
            repainted = true;
        }
    }

    return repainted;
}
