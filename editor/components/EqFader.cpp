/*
 * Drives and draws one graphic-equaliser band. A vertical BandSlider fills the middle and is bound
 * to the gain parameter through an attachment, while the fader's paint draws the track, the centre
 * bar, the label strip and the dot. Every value change, whether from the user or the host, goes
 * through onValueChange, which renews the tooltips, repaints and calls onChange. resized and paint
 * both derive their geometry from the same 16-pixel label strip.
 */
#include "editor/components/EqFader.h"

#include "editor/EditorResources.h"
#include "editor/components/WheelOnPage.h"
#include "plugin/VantikAudioProcessor.h"

#include <cmath>

namespace vantik::ui {

namespace {
constexpr double kMinGainDb = -12.0;
constexpr double kMaxGainDb = 12.0;
// A user's move that ends this close to the centre means "flat"; values up to 0.0001 are taken as they are.
constexpr double kSnapFloorDb = 0.0001;
constexpr double kSnapCeilingDb = 0.45;
// Below this the band counts as flat for the bar, the dot and the label's colour.
constexpr double kLitDb = 0.2;

const juce::Colour kTrack{0xff5a4034};
const juce::Colour kBar{0xffe8683a};
const juce::Colour kLabelLit{0xfff5aa64};
const juce::Colour kLabelDim{0xffc9a882};
const juce::Colour kDot{0xffffb25a};
const juce::Colour kThumb{0xfff0d7b0};
}  // namespace

EqFader::EqFader(VantikAudioProcessor& processor, int band, const juce::String& labelText) : label(labelText)
{
    // Band 3 gives "eq.g3", which is both the component's name and the parameter looked up.
    const juce::String id = "eq.g" + juce::String(band);
    setName(id);

    slider.setSliderStyle(juce::Slider::LinearVertical);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange(kMinGainDb, kMaxGainDb);
    // A double-click, or a single click with Alt held, returns the band to 0 dB.
    slider.setDoubleClickReturnValue(true, 0.0, juce::ModifierKeys::altModifier);
    slider.setColour(juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
    slider.setColour(juce::Slider::trackColourId, juce::Colours::transparentBlack);
    slider.setColour(juce::Slider::thumbColourId, kThumb);
    addAndMakeVisible(slider);

    // With no parameter of that id, no attachment is made and the slider moves without reaching
    // the processor.
    if (auto* parameter = processor.getParameterById(id))
        attachment = std::make_unique<juce::SliderParameterAttachment>(*parameter, slider, nullptr);

    slider.onValueChange = [this] {
        updateText();
        repaint();
        if (onChange)
            onChange();
    };
    updateText();
}

EqFader::~EqFader() = default;

double EqFader::BandSlider::snapValue(double attemptedValue, DragMode)
{
    // Example: 0.3 or -0.2 dB become 0; 0.5 dB and anything of size 0.0001 or less, 0 included,
    // pass through; with Shift held, every value passes.
    const double size = std::abs(attemptedValue);
    if (size > kSnapFloorDb && size < kSnapCeilingDb && !juce::ModifierKeys::currentModifiers.isShiftDown())
        return 0.0;
    return attemptedValue;
}

void EqFader::BandSlider::mouseDown(const juce::MouseEvent& event)
{
    fineDrag = event.mods.isShiftDown();
    anchorPointer = lastPointer = event.position;
    // Without Shift the anchor is the pointer itself, so dragPosition returns the pointer
    // unchanged; with Shift the anchor's y is the thumb's own position.
    anchorPosition =
        fineDrag ? juce::Point<float>(event.position.x, (float) getPositionOfValue(getValue())) : event.position;
    juce::Slider::mouseDown(event.withNewPosition(dragPosition(event.position)));
}

void EqFader::BandSlider::mouseDrag(const juce::MouseEvent& event)
{
    if (event.mods.isShiftDown() != fineDrag) {
        // The new anchor is computed with the old ratio before fineDrag flips, so the thumb does
        // not jump when Shift changes mid-drag.
        anchorPosition = dragPosition(lastPointer);
        anchorPointer = lastPointer;
        fineDrag = event.mods.isShiftDown();
    }
    lastPointer = event.position;
    juce::Slider::mouseDrag(event.withNewPosition(dragPosition(event.position)));
}

juce::Point<float> EqFader::BandSlider::dragPosition(juce::Point<float> pointer) const
{
    // Example: thumb at y 50, Shift press at y 80, pointer moved to y 104: the framework receives
    // y 50 + 24 / 12 = 52.
    return anchorPosition + (pointer - anchorPointer) * (fineDrag ? kFineDragRatio : 1.0f);
}

void EqFader::BandSlider::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    sliderWheelOnPage(*this, event, wheel);
}

juce::String EqFader::BandSlider::getTooltip() { return juce::Slider::getTooltip() + wheelTurnHint(*this); }

juce::String EqFader::getTooltip() { return juce::SettableTooltipClient::getTooltip() + wheelTurnHint(*this); }

void EqFader::updateText()
{
    const juce::String text = label + ": " + juce::String(slider.getValue(), 1) + " dB";
    setTooltip(text);
    // The slider covers the fader's middle; it shows the same tip so it appears over the handle too.
    slider.setTooltip(text);
}

void EqFader::resized()
{
    const auto b = getLocalBounds();
    // a is the height above the label strip of up to 16 px, and the slider starts up to 10 px
    // lower; a height of 120 gives a slider 16 wide from y 10, 94 high.
    const int a = b.getHeight() - juce::jmin(b.getHeight(), 16);
    const int m = juce::jmin(a, 10);
    slider.setBounds(b.getX() + (b.getWidth() - 16) / 2, b.getY() + m, 16, a - m);
}

void EqFader::paint(juce::Graphics& g)
{
    const double v = slider.getValue();
    const bool lit = std::abs(v) > kLitDb;
    const auto b = getLocalBounds().toFloat();
    const float lab = juce::jmin(b.getHeight(), 16.0f);
    const float trackX = b.getX() + (juce::jmax(b.getWidth(), 0.0f) - 8.0f) / 2.0f;

    // The track spans the thumb's travel, which the look and feel insets from the slider's ends by the thumb's
    // radius, so that the thumb sits where the bar ends.
    const auto thumbY = [this](double gain) { return (float) slider.getY() + slider.getPositionOfValue(gain); };
    const float trackY = thumbY(kMaxGainDb);
    const float th = juce::jmax(thumbY(kMinGainDb) - trackY, 0.0f);

    g.setColour(kTrack);
    g.fillRoundedRectangle(trackX, trackY, 8.0f, th, 3.0f);

    if (lit) {
        const float centre = trackY + th / 2.0f;
        // The bar's length is the gain's share of 12 dB times half the track: 6 dB on a 100-pixel
        // track gives 25, drawn upward from the centre for a boost and downward for a cut.
        const float length = (float) juce::jmin(std::abs(v) / kMaxGainDb, 1.0) * th / 2.0f;
        g.setColour(kBar);
        g.fillRoundedRectangle(trackX, v > 0.0 ? centre - length : centre, 8.0f, length, 3.0f);
    }

    g.setFont(makeFont(loadResources().medium, 11.0f));
    g.setColour(lit ? kLabelLit : kLabelDim);
    // The label fills the bottom strip, the same height that resized leaves below the slider.
    g.drawText(label, juce::Rectangle<float>(b.getX(), b.getBottom() - lab, b.getWidth(), lab).toNearestInt(),
               juce::Justification::centred, false);

    if (lit) {
        g.setColour(kDot.withAlpha(0.85f));
        g.fillEllipse(b.getX() + b.getWidth() / 2.0f - 3.0f, b.getY() + 2.0f, 6.0f, 6.0f);
    }
}

}  // namespace vantik::ui
