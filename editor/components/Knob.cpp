#include "editor/components/Knob.h"

#include "plugin/VantikAudioProcessor.h"

namespace vantik::ui {
juce::String unitForParameter(const juce::String&) { return {}; }
juce::Colour sourceColour(int) { return juce::Colour(0xffe8683a); }
Knob::Face::Face(Knob& o) : owner(o) {}
Knob::Face::~Face() = default;
void Knob::Face::mouseEnter(const juce::MouseEvent& e) { juce::Slider::mouseEnter(e); }
void Knob::Face::mouseExit(const juce::MouseEvent& e) { juce::Slider::mouseExit(e); }
void Knob::Face::mouseDown(const juce::MouseEvent& e) { juce::Slider::mouseDown(e); }
void Knob::Face::mouseDrag(const juce::MouseEvent& e) { juce::Slider::mouseDrag(e); }
void Knob::Face::mouseUp(const juce::MouseEvent& e) { juce::Slider::mouseUp(e); }
Knob::Knob(VantikAudioProcessor& p, VantikEditor& e, const juce::String& l, juce::String id, int dest)
    : face(*this), processor(p), editor(e), label(l)
{
    addAndMakeVisible(face);
    bindParameter(id, dest);
}
Knob::~Knob() { attachment.reset(); }
void Knob::mouseDown(const juce::MouseEvent&) {}
void Knob::mouseDrag(const juce::MouseEvent&) {}
void Knob::paint(juce::Graphics&) {}
void Knob::resized() { face.setBounds(0, 0, getWidth(), std::max(getHeight(), 40) - 22); }
bool Knob::isInterestedInDragSource(const SourceDetails&) { return false; }
void Knob::itemDropped(const SourceDetails&) {}
void Knob::bindParameter(const juce::String& id, int dest)
{
    modDest = dest;
    setName(id);
    parameter = processor.getParameterById(id);
    attachment.reset();
    if (parameter != nullptr)
        attachment = std::make_unique<juce::SliderParameterAttachment>(*parameter, face, nullptr);
}
void Knob::updateTooltip() {}
juce::String Knob::valueText() const { return {}; }
void Knob::popupMenu() {}
}  // namespace vantik::ui
