// The oscillator panel and the live displays of an open editor: the panel's rebinding, the wave preview, and
// the 30 Hz refresh fed by the meter values the audio thread publishes.

#include "tests/editor/EditorFixture.h"
#include "tests/editor/PaintProbe.h"

#include "editor/components/Knob.h"
#include "editor/components/Meter.h"
#include "editor/components/OscButton.h"
#include "editor/components/VoiceLed.h"
#include "editor/components/WaveformView.h"
#include "engine/host/MeterBlock.h"
#include "engine/oscillators/WavePreview.h"
#include "engine/wavetables/Bank.h"

#include <atomic>

namespace vantik::test {
namespace {

using vantik::ui::Knob;

// Counts what a host would see of the processor's parameters.
struct HostListener : juce::AudioProcessorListener {
    // The rebinding test expects both counts to stay at zero.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestures; }
    int changes = 0;
    int gestures = 0;
};

class OscPanel : public EditorFixture {
protected:
    // The editor open, with its own timer stopped so that only the test ticks.
    VantikEditor& openQuiet()
    {
        auto& e = openEditor();
        e.stopTimer();
        return e;
    }

    // Converts a real-world value to the parameter's 0..1 range and notifies the host. The ASSERT
    // only leaves this helper, not the calling test.
    void set(const juce::String& id, float value)
    {
        auto* p = processor.getParameterById(id);
        ASSERT_NE(p, nullptr) << id;
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    // Writes a slot as the audio thread would; the editor's tick reads these values.
    void publish(int slot, float value) { processor.meterValues[(size_t) slot].store(value); }

    // Linear search by component name; null when no knob has that id.
    Knob* knobNamed(const juce::String& id)
    {
        for (auto& k : impl().knobs)
            if (k->getName() == id)
                return k.get();
        return nullptr;
    }

    // A reference preview rendered by the same function at the view's sample count, to compare the
    // view's samples against.
    std::array<float, ui::WaveformView::kSamples> previewOf(const OscSettings& s)
    {
        std::array<float, ui::WaveformView::kSamples> out{};
        renderWavePreview(s, false, out.data(), (int) out.size());
        return out;
    }
};

TEST_F(OscPanel, DisplayNameOfTheSelectedOscillatorsWave)
{
    openQuiet();
    // Index 4 is "osc5": parameter ids are one-based.
    impl().selectedOsc = 4;
    const struct {
        float type, shape;
        juce::String name;
    } cases[] = {
        {3, 0, "2-op FM"},
        {2, 0, "White"},
        {2, 1, "Pink"},
        {2, 5, "Brown"},
        {1, 4, "Supersaw"},
        {1, 9, wt::Bank::analogShapeName(6)},
        {0, 3, wt::Bank::wavetableName(3)},
        {0, 40, wt::Bank::wavetableName(25)},  // beyond the shape range: the last wavetable
    };
    for (const auto& c : cases) {
        set("osc5.type", c.type);
        set("osc5.shape", c.shape);
        EXPECT_EQ(impl().oscDisplayName(), c.name) << "type " << c.type << " shape " << c.shape;
    }
}

TEST_F(OscPanel, SelectingAnOscillatorRebindsThePanelWithoutTouchingParameters)
{
    openQuiet();
    set("osc7.enabled", 1.0f);
    set("osc7.type", 2.0f);
    set("osc7.shape", 1.0f);
    set("osc12.enabled", 0.0f);

    std::vector<float> before;
    // A snapshot of every parameter's value, compared after the rebinding to prove nothing was
    // written.
    for (auto* p : processor.getParameters())
        before.push_back(p->getValue());
    HostListener host;
    processor.addListener(&host);

    impl().selectedOsc = 6;
    impl().refreshOscPanel();

    const struct {
        int slot;
        const char* id;
        // The fine knob has -1, meaning no modulation destination.
        int modDest;
    } bindings[] = {{0, "osc7.level", 70},
                    {1, "osc7.pitch", 6},
                    {2, "osc7.fine", -1},
                    {3, "osc7.position", 38},
                    {4, "osc7.pan", 102}};
    for (const auto& b : bindings) {
        ASSERT_NE(impl().oscKnobs[(size_t) b.slot], nullptr);
        EXPECT_EQ(impl().oscKnobs[(size_t) b.slot]->getName(), b.id);
        EXPECT_EQ(impl().oscKnobs[(size_t) b.slot]->modDest, b.modDest) << b.id;
        EXPECT_EQ(impl().oscKnobs[(size_t) b.slot]->parameter, processor.getParameterById(b.id));
    }
    EXPECT_EQ(impl().oscLabel.getText(), "OSC 7");
    EXPECT_EQ(impl().waveName.text, "Pink");
    EXPECT_EQ(processor.selectedOsc.load(), 6);
    ASSERT_NE(impl().oscOnAttachment, nullptr);
    EXPECT_TRUE(impl().oscOn.getToggleState());
    for (auto& b : impl().oscButtons) {
        EXPECT_EQ(b->selected, b->index == 6) << b->index;
        // No sound has been rendered, so every button's level stays at 0.
        EXPECT_EQ(b->level, 0);
    }
    EXPECT_EQ(impl().waveformView->samples, previewOf(impl().readOscPreview()));
    // Refreshing the panel renders the preview at once and clears the pending flag.
    EXPECT_FALSE(impl().previewPending);

    // A click on another oscillator's button does the same.
    auto& button = *impl().oscButtons[11];
    events().click(centreOf(button));
    EXPECT_EQ(impl().selectedOsc, 11);
    EXPECT_EQ(impl().oscKnobs[0]->getName(), "osc12.level");
    EXPECT_EQ(impl().oscLabel.getText(), "OSC 12");
    // osc12 was switched off above, so the toggle and the clicked button both show it disabled.
    EXPECT_FALSE(impl().oscOn.getToggleState());
    EXPECT_TRUE(button.selected);
    EXPECT_FALSE(button.enabled);
    EXPECT_FALSE(impl().oscButtons[6]->selected);

    processor.removeListener(&host);
    EXPECT_EQ(host.changes, 0);
    EXPECT_EQ(host.gestures, 0);
    std::vector<float> after;
    for (auto* p : processor.getParameters())
        after.push_back(p->getValue());
    EXPECT_EQ(after, before);
}

// Two settings with one signature (type x 1000 + shape x 10 + position in fiftieths): the refresh trusts the
// signature, a knob change does not.
TEST_F(OscPanel, PreviewRendersOnSignatureChangesAndAlwaysOnKnobChanges)
{
    openQuiet();
    set("osc2.type", 0.0f);
    set("osc2.shape", 0.0f);
    set("osc2.position", 0.2f);
    // Binds the panel and renders oscillator 2's preview.
    impl().selectedOsc = 1;
    impl().refreshOscPanel();
    const auto second = impl().waveformView->samples;

    set("osc1.type", 0.0f);
    set("osc1.shape", 1.0f);
    set("osc1.position", 0.0f);
    impl().selectedOsc = 0;  // the panel's knobs stay on oscillator 2
    // Both settings give the signature 10: oscillator 2 gives 0 x 1000 + 0 x 10 + 0.2 x 50, and
    // oscillator 1 gives 0 + 1 x 10 + 0 x 50.
    const auto first = previewOf(impl().readOscPreview());
    ASSERT_NE(first, second);

    impl().previewPending = true;
    impl().tick(false);
    EXPECT_EQ(impl().waveformView->samples, second) << "same signature: no render";
    EXPECT_TRUE(impl().previewPending);

    // A knob change renders from the selected oscillator's settings even though the signature is
    // unchanged.
    impl().oscKnobs[3]->onChange();
    EXPECT_EQ(impl().waveformView->samples, first);
    EXPECT_FALSE(impl().previewPending);

    set("osc1.shape", 2.0f);
    impl().previewPending = true;
    impl().tick(false);
    EXPECT_EQ(impl().waveformView->samples, previewOf(impl().readOscPreview()));
    EXPECT_FALSE(impl().previewPending);
}

TEST_F(OscPanel, SilenceLeavesTheDisplaysAtRest)
{
    openQuiet();
    set("osc3.enabled", 1.0f);
    set("osc2.enabled", 0.0f);
    auto* cutoff = knobNamed("filter.cutoff");
    ASSERT_NE(cutoff, nullptr);
    cutoff->liveModulation = 0.3f;
    impl().scrollPhase = 0.4f;
    impl().waveformView->phase = 0.4f;
    publish(MeterIndex::PeakL, 0.004f);  // at the threshold still counts as silence
    publish(MeterIndex::PeakR, 0.0f);
    // A loud peak on osc3 alone does not count as sound; its button level must still read 0.
    publish(MeterIndex::OscPeak + 2, 0.9f);

    // Several ticks first let anything still moving settle. A further tick must then report
    // nothing to repaint.
    for (int i = 0; i < 5; ++i)
        impl().tick(false);
    EXPECT_FALSE(impl().tick(false)) << "nothing left to repaint";

    EXPECT_FALSE(impl().voiceLed->active);
    EXPECT_EQ(impl().voiceLed->level, 0);
    EXPECT_FLOAT_EQ(impl().scrollPhase, 0.4f);
    EXPECT_FLOAT_EQ(impl().waveformView->phase, 0.4f);
    // In silence the scroll phase and live modulation hold their last values rather than
    // resetting.
    EXPECT_FLOAT_EQ(cutoff->liveModulation, 0.3f);
    EXPECT_EQ(impl().meter->stepL, -16);
    EXPECT_EQ(impl().meter->stepR, -16);

    auto& on = *impl().oscButtons[2];  // not the selected one
    auto& off = *impl().oscButtons[1];
    EXPECT_TRUE(on.enabled);
    EXPECT_EQ(on.level, 0);
    EXPECT_FALSE(off.enabled);

    // Dark light; the enabled oscillator's resting halo (alpha 0.35 x 0.45).
    EXPECT_TRUE(near(paintOf(*impl().voiceLed).getPixelAt(8, 8), juce::Colour(0xFF3A2A22)));
    const auto halo = paintButtonOf(on, false).getPixelAt(16, 6);
    EXPECT_TRUE(
        near(halo, juce::Colour(0xFF1A120E).overlaidWith(juce::Colour(0xFFFFB25A).withAlpha((juce::uint8) 40))));
}

TEST_F(OscPanel, AForcedTickCountsAsSoundAndScrollsFaster)
{
    openQuiet();
    impl().scrollPhase = 0.5f;
    EXPECT_TRUE(impl().tick(true));
    // A forced tick advances the scroll by 0.03, and the phase wraps: 0.99 + 0.03 gives 0.02.
    EXPECT_NEAR(impl().scrollPhase, 0.53f, 1e-6f);
    EXPECT_FLOAT_EQ(impl().waveformView->phase, impl().scrollPhase);
    EXPECT_TRUE(impl().voiceLed->active);

    impl().scrollPhase = 0.99f;
    impl().tick(true);
    EXPECT_NEAR(impl().scrollPhase, 0.02f, 1e-6f);

    publish(MeterIndex::PeakL, 0.5f);
    impl().scrollPhase = 0.5f;
    impl().tick(false);
    // A tick with real sound at this peak advances by only 0.012.
    EXPECT_NEAR(impl().scrollPhase, 0.512f, 1e-6f);
    publish(MeterIndex::PeakL, 0.0f);
}

TEST_F(OscPanel, MeterRepaintsOnlyOnThreeDecibelSteps)
{
    openQuiet();
    const struct {
        float peakL, peakR;
        int stepL, stepR;
        // 1.05 stays in step 0, so the shown peak stays 1.0. 50 clamps to step 2 like 2.0 did.
        // 0.71 is -2.97 dB, so step -1.
        float shownL;  // the peak the meter draws: taken only when a step changed
    } cases[] = {
        {1.0f, 0.0f, 0, -16, 1.0f},       {1.05f, 0.0f, 0, -16, 1.0f},    {2.0f, 0.0f, 2, -16, 2.0f},
        {50.0f, 0.0f, 2, -16, 2.0f},      {0.5f, 0.0039f, -3, -16, 0.5f}, {0.5f, 0.71f, -3, -1, 0.5f},
        {0.003f, 0.71f, -16, -1, 0.003f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String(c.peakL) + " / " + juce::String(c.peakR));
        publish(MeterIndex::PeakL, c.peakL);
        publish(MeterIndex::PeakR, c.peakR);
        impl().tick(false);
        EXPECT_EQ(impl().meter->stepL, c.stepL);
        EXPECT_EQ(impl().meter->stepR, c.stepR);
        EXPECT_FLOAT_EQ(impl().meter->peakL, c.shownL);
    }
}

TEST_F(OscPanel, KnobsFollowTheirRoutedSourcesWhileSoundPlays)
{
    openQuiet();
    auto* cutoff = knobNamed("filter.cutoff");
    auto* attack = knobNamed("env1.a");
    ASSERT_NE(cutoff, nullptr);
    ASSERT_NE(attack, nullptr);

    auto extras = processor.readExtras();
    // Clears every cell routed to the cutoff first, so only the three set below contribute.
    for (auto& cell : extras.route[ModDest::FilterCutoff])
        cell = {};
    extras.route[ModDest::FilterCutoff][0] = {ModSource::Macro1, 0.5f};
    extras.route[ModDest::FilterCutoff][1] = {16, 1.0f};  // not a source: ignored
    extras.route[ModDest::FilterCutoff][2] = {ModSource::Env2, -0.25f};
    processor.publishExtras(extras);
    attack->liveModulation = 0.5f;  // a knob without a destination settles at 0

    // A peak above the silence threshold, so ticks count as sound and update live modulation.
    publish(MeterIndex::PeakL, 0.5f);
    const struct {
        float macro1, env2, expected;
    } cases[] = {
        {0.6f, 0.0f, 0.3f},
        {0.61f, 0.0f, 0.3f},  // less than 0.02 away: kept
        {0.7f, 0.4f, 0.25f},
    };
    for (const auto& c : cases) {
        publish(MeterIndex::SourceValue + ModSource::Macro1, c.macro1);
        publish(MeterIndex::SourceValue + ModSource::Env2, c.env2);
        impl().tick(false);
        EXPECT_NEAR(cutoff->liveModulation, c.expected, 1e-6f) << c.macro1 << " " << c.env2;
        EXPECT_EQ(attack->liveModulation, 0.0f);
    }

    publish(MeterIndex::PeakL, 0.0f);
    publish(MeterIndex::SourceValue + ModSource::Macro1, 0.0f);
    impl().tick(false);
    // The macro is back at 0, yet with the peak silent the knob keeps 0.25.
    EXPECT_NEAR(cutoff->liveModulation, 0.25f, 1e-6f) << "silence keeps the last value";
}

// A note through the processor's own block render: the published peaks light the meter, the LED and the
// oscillator lights, and all of them fall back once the note has died away.
TEST_F(OscPanel, DisplaysFollowANotePlayedThroughTheProcessor)
{
    openQuiet();
    set("env1.r", 0.01f);
    set("osc1.enabled", 1.0f);
    set("osc7.enabled", 0.0f);
    processor.setRateAndBufferSizeDetails(48000.0, 512);
    processor.prepareToPlay(48000.0, 512);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    // The note-on goes into the first block only; the MIDI buffer is cleared after each block.
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 110), 0);
    // 20 blocks of 512 samples, about 0.21 s at 48 kHz.
    for (int block = 0; block < 20; ++block) {
        processor.processBlock(buffer, midi);
        midi.clear();
    }
    impl().tick(false);
    EXPECT_TRUE(impl().voiceLed->active);
    EXPECT_GT(impl().meter->stepL, -16);
    EXPECT_GT(impl().meter->stepR, -16);
    EXPECT_GT(impl().meter->peakL, 0.004f);
    EXPECT_GT(impl().oscButtons[0]->level, 0) << "osc1 sounds";
    EXPECT_EQ(impl().oscButtons[6]->level, 0) << "osc7 is off";
    const float phase = impl().scrollPhase;
    impl().tick(false);
    EXPECT_NE(impl().scrollPhase, phase) << "the waveform scrolls while sound plays";

    midi.addEvent(juce::MidiMessage::noteOff(1, 60), 0);
    int blocks = 0;
    do {
        processor.processBlock(buffer, midi);
        midi.clear();
    } while (std::max(processor.meterValue(MeterIndex::PeakL), processor.meterValue(MeterIndex::PeakR)) > 0.004f
             && ++blocks < 48000 * 30 / 512);
    impl().tick(false);
    EXPECT_FALSE(impl().voiceLed->active);
    EXPECT_EQ(impl().meter->stepL, -16);
    for (auto& b : impl().oscButtons)
        EXPECT_EQ(b->level, 0) << b->index;
    processor.releaseResources();
}

}  // namespace
}  // namespace vantik::test
