#include "editor/components/Knob.h"

#include "editor/EditorResources.h"
#include "editor/VantikEditor.h"
#include "editor/components/KnobValueText.h"
#include "editor/components/MenuBesidePointer.h"
#include "editor/components/WheelOnPage.h"
#include "patch/ParamSpec.h"
#include "patch/Patch.h"
#include "plugin/VantikAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace vantik::ui {

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kSweepDegrees = 270.0f;
constexpr float kStartDegrees = -135.0f;
constexpr float kMinArcRadians = 0.01f;
constexpr float kLiveModulationReach = 0.35f;
constexpr float kDropDepth = 0.35f;
constexpr float kMinDepth = 0.001f;
constexpr int kMaxDial = 84;
// Modulation ring i lies kRingGap + kRingPitch x i outside the dial's edge, kRingWidth wide.
constexpr float kRingGap = 6.0f;
constexpr float kRingPitch = 3.0f;
constexpr float kRingWidth = 1.8f;
constexpr float kRingReach = kRingGap + kRingPitch * (float) (kRoutesPerDest - 1) + kRingWidth / 2.0f;
constexpr int kSmallKnobHeight = 40;
constexpr int kCaptionTextHeight = 20;
constexpr int kValueTextHeight = 16;
constexpr int kMaxValueChars = 8;
constexpr int kDragStartPixels = 6;
constexpr int kMenuClearModulation = 1;
constexpr int kMenuResetToDefault = 2;
constexpr const char* kDragPrefix = "mod:";

const juce::Colour kTrackColour{0xFF4A2A1C};
const juce::Colour kArcColour{0xFFE8683A};
const juce::Colour kValueColour{0xFFF5AA64};
const juce::Colour kPointerColour{0xFFFAD6AA};
const juce::Colour kModulatedDotColour{0xFFD6E27A};
const juce::Colour kCaptionColour{0xFFF0D7B0};
const juce::Colour kUnknownSourceColour{0xFFE8683A};

const juce::uint32 kSourceColours[ModSource::Count] = {
    0xFFE07A3D, 0xFFD45D4A, 0xFFC9843A, 0xFFE0B15A,  // envelopes 1..4
    0xFF7EB0C4, 0xFF6A9A8A, 0xFF8A7EB8, 0xFFC46B8A,  // modulation slots 1..4
    0xFFD08A4C, 0xFFB87333, 0xFFE0A36A, 0xFFA86440,  // macros 1..4
    0xFFC9A27A, 0xFF8D5A3C, 0xFFE8C39A, 0xFF6E4A32,  // macros 5..8
};

// The alpha byte is the nearest integer to alpha x 255, computed here rather than by the framework's float
// rounding so that the byte is the same on every build.
juce::Colour atAlpha(juce::Colour colour, double alpha)
{
    const auto byte = alpha <= 0.0 ? 0 : alpha >= 1.0 ? 255 : (int) std::lround(alpha * 255.0);
    return colour.withAlpha((juce::uint8) byte);
}

// Clockwise from twelve o'clock, in radians; the dial sweeps 270 degrees.
float angleOf(double proportion)
{
    const auto q = (float) std::clamp(proportion, 0.0, 1.0);
    return (q * kSweepDegrees + kStartDegrees) * kRadiansPerDegree;
}

juce::Point<float> pointAt(juce::Point<float> centre, float radius, float angle)
{
    return {centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle)};
}

bool isDestination(int modDest) { return modDest >= 0 && modDest < ModDest::Count; }

struct Dial {
    juce::Point<float> centre;
    float diameter = 0.0f;
    float faceSize = 0.0f;
    float captionTop = 0.0f;
};

Dial dialFor(juce::Rectangle<int> bounds)
{
    const int hk = std::max(bounds.getHeight() - Knob::kCaptionHeight, 0);
    Dial dial;
    // The dial leaves room for the outermost ring inside the knob, so that no ring is cut off at the top or
    // the sides; a knob too small for that gives the rings at most half its dial.
    const float side = (float) std::min(hk, bounds.getWidth());
    const float roomForRings = std::max(std::floor(side - 2.0f * kRingReach), side / 2.0f);
    dial.diameter = std::min({side, (float) kMaxDial, roomForRings});
    dial.centre = {(float) bounds.getX() + (float) bounds.getWidth() / 2.0f, (float) bounds.getY() + (float) hk / 2.0f};
    dial.faceSize = 0.725f * dial.diameter;
    dial.captionTop = (float) hk;
    return dial;
}

void strokeArc(juce::Graphics& g, const Dial& dial, float radius, float from, float to, juce::Colour colour,
               const juce::PathStrokeType& stroke)
{
    juce::Path arc;
    arc.addCentredArc(dial.centre.x, dial.centre.y, radius, radius, 0.0f, std::min(from, to), std::max(from, to), true);
    g.setColour(colour);
    g.strokePath(arc, stroke);
}

void drawArc(juce::Graphics& g, const Dial& dial, float from, float to, juce::Colour colour, float width)
{
    if (std::abs(to - from) < kMinArcRadians)
        return;
    strokeArc(g, dial, dial.diameter / 2.0f, from, to, colour,
              juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawImageCentred(juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float side)
{
    if (!image.isValid())
        return;
    g.drawImage(image, juce::Rectangle<float>(side, side).withCentre(centre), juce::RectanglePlacement::stretchToFit);
}

}  // namespace

juce::String unitForParameter(const juce::String& id)
{
    if (id.contains("cutoff"))
        return "Hz";
    if (id == "master" || id.startsWith("eq."))
        return "dB";
    if (id.contains("pitch"))
        return "st";
    if (id.contains(".fine") || id == "tune")
        return "cents";
    // Attack, decay and release are the envelopes' times. An effect slot's "a" is no time: each effect type maps
    // its 0..1 setting to a quantity of its own (a delay's time, a chorus's rate, a reverb's size), so it reads
    // as the bare number, as its "b" and "c" do.
    const bool effectSetting = id.startsWith("fx");
    if (!effectSetting && (id.endsWith(".a") || id.endsWith(".d") || id.endsWith(".r") || id == "glide"))
        return "s";
    if (id == "bpm")
        return "bpm";
    return {};
}

juce::Colour sourceColour(int source)
{
    if (source >= 0 && source < ModSource::Count)
        return juce::Colour(kSourceColours[source]);
    return kUnknownSourceColour;
}

// ---- Face -------------------------------------------------------------------------------------------------------

Knob::Face::Face(Knob& knob) : owner(knob)
{
    setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    for (const auto id : {juce::Slider::backgroundColourId, juce::Slider::thumbColourId, juce::Slider::trackColourId,
                          juce::Slider::rotarySliderFillColourId, juce::Slider::rotarySliderOutlineColourId})
        setColour(id, juce::Colours::transparentBlack);
}

Knob::Face::~Face() = default;

void Knob::Face::mouseEnter(const juce::MouseEvent& event)
{
    owner.hover = true;
    owner.updateTooltip();
    owner.repaint();
    juce::Slider::mouseEnter(event);
}

void Knob::Face::mouseExit(const juce::MouseEvent& event)
{
    owner.hover = false;
    owner.repaint();
    juce::Slider::mouseExit(event);
}

void Knob::Face::mouseDown(const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu()) {
        owner.popupMenu();
        return;
    }
    owner.dragging = true;
    owner.editor.setInteracting(true);
    owner.repaint();
    setDragDistance(event);
    pressProportion = valueToProportionOfLength(getValue());
    pressPosition = lastDragPosition = event.position;
    dragOffset = {};
    juce::Slider::mouseDown(event);
}

void Knob::Face::mouseDrag(const juce::MouseEvent& event)
{
    // A right-button press went to the menu; the slider must not drag from a press it never saw.
    if (!owner.dragging)
        return;
    if (event.mods.isShiftDown() != fineDrag) {
        setDragDistance(event);
        reanchorDrag();
    }
    lastDragPosition = event.position;
    juce::Slider::mouseDrag(event.withNewPosition(event.position + dragOffset));
}

void Knob::Face::mouseUp(const juce::MouseEvent& event)
{
    juce::Slider::mouseUp(event);
    // Only a press that counted itself in takes itself out again (the menu's right-button press never did).
    if (owner.dragging) {
        owner.dragging = false;
        owner.editor.setInteracting(false);
        owner.repaint();
    }
    owner.updateTooltip();
}

void Knob::Face::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    sliderWheelOnPage(*this, event, wheel);
}

juce::String Knob::Face::getTooltip() { return juce::Slider::getTooltip() + wheelTurnHint(*this); }

void Knob::Face::startedDragging() { gestureOpen = true; }

void Knob::Face::stoppedDragging() { gestureOpen = false; }

void Knob::Face::setDragDistance(const juce::MouseEvent& event)
{
    fineDrag = event.mods.isShiftDown();
    setMouseDragSensitivity(fineDrag ? kFineDragPixels : kDragPixels);
}

void Knob::Face::reanchorDrag()
{
    // The framework's proportion is pressProportion + (right + up) / distance, both measured from the press. The
    // offset makes it the current proportion plus the movement since the last position, at the new distance.
    const auto along = [](juce::Point<float> a, juce::Point<float> b) { return (b.x - a.x) + (a.y - b.y); };
    const double anchorProportion = valueToProportionOfLength(getValue());
    const double offset =
        (anchorProportion - pressProportion) * getMouseDragSensitivity() - along(pressPosition, lastDragPosition);
    dragOffset = {(float) offset, 0.0f};
}

// ---- Knob -------------------------------------------------------------------------------------------------------

Knob::Knob(VantikAudioProcessor& processorToUse, VantikEditor& editorToUse, const juce::String& caption,
           juce::String parameterId, int destination)
    : face(*this), processor(processorToUse), editor(editorToUse), label(caption)
{
    setName(parameterId);
    addAndMakeVisible(face);
    bindParameter(parameterId, destination);
    face.onValueChange = [this] {
        updateTooltip();
        repaint();
        if (onChange)
            onChange();
    };
}

Knob::~Knob()
{
    // A knob destroyed in the middle of a drag (the editor closing) still ends the host's change gesture.
    const bool gestureOpen = face.gestureOpen && attachment != nullptr;
    attachment.reset();
    if (gestureOpen && parameter != nullptr)
        parameter->endChangeGesture();
}

void Knob::bindParameter(const juce::String& parameterId, int newModDest)
{
    modDest = newModDest;
    setName(parameterId);

    // A rebinding during a drag closes the old parameter's gesture and opens one on the new parameter, which
    // the face's drag end then closes: begin and end stay paired on both.
    const bool gestureOpen = face.gestureOpen && attachment != nullptr;
    auto* previous = parameter;
    parameter = processor.getParameterById(parameterId);
    attachment.reset();
    if (gestureOpen && previous != nullptr)
        previous->endChangeGesture();

    if (parameter == nullptr) {
        repaint();
        return;
    }

    attachment = std::make_unique<juce::SliderParameterAttachment>(*parameter, face, nullptr);
    if (gestureOpen)
        parameter->beginChangeGesture();
    const auto& range = parameter->getNormalisableRange();
    bipolar = range.start < 0.0f && range.end > 0.0f;
    face.setDoubleClickReturnValue(true, parameter->convertFrom0to1(parameter->getDefaultValue()));
    unit = unitForParameter(parameterId);
    const int row = findParamSpec(parameterId.toStdString());
    wholeNumber = row >= 0 && getParamSpecs()[(size_t) row].isInt != 0;
    updateTooltip();
    repaint();
}

bool Knob::takeRoutes(const PatchExtras& extras)
{
    if (!isDestination(modDest))
        return false;
    bool changed = false;
    for (int i = 0; i < kRoutesPerDest; ++i) {
        const ModRoute& cell = extras.route[modDest][i];
        auto& taken = takenRoutes[(size_t) i];
        if (cell.src != taken.src || cell.depth != taken.depth) {
            taken = cell;
            changed = true;
        }
    }
    return changed;
}

juce::String Knob::getTooltip() { return juce::SettableTooltipClient::getTooltip() + wheelTurnHint(*this); }

void Knob::updateTooltip()
{
    const auto text = label + ": " + valueText();
    setTooltip(text);
    face.setTooltip(text);
}

juce::String Knob::valueText() const
{
    if (parameter == nullptr)
        return {};
    // The editor's own number, not the parameter's text: that stays the host's, in full precision.
    const auto value = parameter->convertFrom0to1(parameter->getValue());
    const auto text = knobNumberText(value, wholeNumber, unit).substring(0, kMaxValueChars);
    auto suffix = parameter->getLabel();
    if (suffix.isEmpty())
        suffix = unit;
    return suffix.isEmpty() ? text : text + " " + suffix;
}

juce::PopupMenu Knob::buildMenu() const
{
    juce::PopupMenu menu;
    if (modDest >= 0)
        menu.addItem(kMenuClearModulation, "Clear modulation");
    menu.addItem(kMenuResetToDefault, "Reset to default");
    return menu;
}

void Knob::popupMenu()
{
    // Beside the pointer, in the editor's look, at the knob's scale on screen.
    auto menu = buildMenu();
    menu.setLookAndFeel(&getLookAndFeel());
    menu.showMenuAsync(menuBesidePointer(*this), [knob = juce::Component::SafePointer<Knob>(this)](int result) {
        if (knob != nullptr)
            knob->menuResult(result);
    });
}

void Knob::menuResult(int result)
{
    if (result == kMenuClearModulation && isDestination(modDest)) {
        auto record = processor.readExtras();
        for (auto& cell : record.route[modDest])
            cell = ModRoute{};
        processor.publishExtras(record);
    } else if (result == kMenuResetToDefault && parameter != nullptr) {
        // One gesture, as the double-click makes it, so that hosts writing automation on touch record the change.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->getDefaultValue());
        parameter->endChangeGesture();
    }
    repaint();
}

void Knob::mouseDown(const juce::MouseEvent& event)
{
    modulationDragFromPress = false;
    if (event.mods.isPopupMenu())
        popupMenu();
}

void Knob::mouseDrag(const juce::MouseEvent& event)
{
    if (dragSource < 0 || event.mods.isPopupMenu() || modulationDragFromPress)
        return;
    // Where the press was decides, not where the pointer is by the time it has moved far enough: a quick pull
    // leaves the caption strip in its first movement.
    if (event.getMouseDownY() < getHeight() - kCaptionHeight || event.getDistanceFromDragStart() < kDragStartPixels)
        return;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    if (container == nullptr || container->isDragAndDropActive())
        return;
    modulationDragFromPress = true;
    container->startDragging(juce::String(kDragPrefix) + juce::String(dragSource), this, juce::ScaledImage(), false,
                             nullptr, &event.source);
}

void Knob::resized()
{
    const int faceHeight = std::max(getHeight(), kSmallKnobHeight) - kCaptionHeight;
    face.setBounds(0, 0, getWidth(), faceHeight);
}

void Knob::paint(juce::Graphics& g)
{
    const auto& resources = loadResources();
    const auto bounds = getLocalBounds();
    const Dial dial = dialFor(bounds);

    const float valueAngle = angleOf(face.valueToProportionOfLength(face.getValue()));
    const float startAngle = bipolar ? angleOf(face.valueToProportionOfLength(0.0)) : kStartDegrees * kRadiansPerDegree;

    drawArc(g, dial, kStartDegrees * kRadiansPerDegree, -kStartDegrees * kRadiansPerDegree, kTrackColour, 4.0f);
    drawArc(g, dial, startAngle, valueAngle, atAlpha(kArcColour, 0.45), 8.0f);
    drawArc(g, dial, startAngle, valueAngle, kValueColour, 3.0f);

    if (hover || dragging) {
        g.setOpacity(0.4f);
        drawImageCentred(g, resources.knobGlow, dial.centre, 1.55f * dial.faceSize);
        g.setOpacity(1.0f);
    }
    drawImageCentred(g, resources.knobFace, dial.centre, dial.faceSize);

    const float pointerAngle =
        angleOf(face.valueToProportionOfLength(face.getValue()) + kLiveModulationReach * liveModulation);
    juce::Path pointer;
    pointer.startNewSubPath(pointAt(dial.centre, 0.12f * dial.faceSize, pointerAngle));
    pointer.lineTo(pointAt(dial.centre, 0.36f * dial.faceSize, pointerAngle));
    g.setColour(kPointerColour);
    g.strokePath(pointer, juce::PathStrokeType(3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (isDestination(modDest)) {
        const auto record = processor.readExtras();
        const auto& cells = record.route[modDest];
        if (std::any_of(std::begin(cells), std::end(cells), [](const ModRoute& c) { return c.src >= 0; })) {
            g.setColour(kModulatedDotColour);
            g.fillEllipse(dial.centre.x + 0.42f * dial.diameter, dial.centre.y - 0.42f * dial.diameter, 7.0f, 7.0f);
        }
        const juce::PathStrokeType ringStroke(kRingWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        for (int i = 0; i < kRoutesPerDest; ++i) {
            if (cells[i].src < 0)
                continue;
            const float depthAngle = valueAngle + cells[i].depth * 135.0f * kRadiansPerDegree;
            strokeArc(g, dial, dial.diameter / 2.0f + kRingGap + kRingPitch * (float) i, valueAngle, depthAngle,
                      atAlpha(sourceColour(cells[i].src), 0.9), ringStroke);
        }
    }

    const int captionHeight = std::min(bounds.getHeight(), kCaptionTextHeight);
    g.setFont(makeFont(resources.medium, 12.0f));
    g.setColour(kCaptionColour);
    g.drawText(label, bounds.withTop(bounds.getBottom() - captionHeight), juce::Justification::centred, false);

    if (hover || dragging) {
        g.setFont(makeFont(resources.regular, 11.0f));
        g.setColour(kValueColour);
        const auto area = juce::Rectangle<float>((float) bounds.getX(), dial.captionTop - (float) kValueTextHeight,
                                                 (float) bounds.getWidth(), (float) kValueTextHeight)
                              .toNearestInt();
        g.drawText(valueText(), area, juce::Justification::centred, false);
    }
}

bool Knob::isInterestedInDragSource(const SourceDetails& details)
{
    return modDest >= 0 && details.description.toString().startsWith(kDragPrefix);
}

void Knob::itemDropped(const SourceDetails& details)
{
    const int source = details.description.toString().fromFirstOccurrenceOf(kDragPrefix, false, false).getIntValue();
    auto record = processor.readExtras();
    if (!isDestination(modDest))
        return;
    auto& cells = record.route[modDest];
    // Cell 0 is filled first; once it is taken every further drop goes to cell 1, and cell 2 is never written.
    auto& cell = cells[cells[0].src >= 0 ? 1 : 0];
    cell.src = source;
    if (std::abs(cell.depth) < kMinDepth)
        cell.depth = kDropDepth;
    processor.publishExtras(record);
    repaint();
    if (onRouteDropped)
        onRouteDropped();
}

}  // namespace vantik::ui
