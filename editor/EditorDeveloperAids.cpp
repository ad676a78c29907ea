// Operations for development tools: pages by number and name, the interaction count, the frame-time measure
// and the layout audit. Nothing in the plug-in calls them.

#include "editor/EditorImpl.h"
#include "editor/VantikEditor.h"
#include "plugin/VantikAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace {
struct PageName {
    const char* name;
    int page;
};

// Two names can lead to one page, such as browser and presets, or fx and eq. showPageByName stops
// at the first name that matches.
constexpr PageName kPageNames[] = {
    {"gear", vantik::ui::EditorPage::Gear},
    {"browser", vantik::ui::EditorPage::Presets},
    {"presets", vantik::ui::EditorPage::Presets},
    {"waves", vantik::ui::EditorPage::Shapes},
    {"random", vantik::ui::EditorPage::Randomize},
    {"filter", vantik::ui::EditorPage::Filter2},
    {"env", vantik::ui::EditorPage::Envelopes},
    {"mod", vantik::ui::EditorPage::Modulation},
    {"fx", vantik::ui::EditorPage::Fx},
    {"eq", vantik::ui::EditorPage::Fx},
};

bool isViewport(const juce::Component* c) { return dynamic_cast<const juce::Viewport*>(c) != nullptr; }

juce::String describeBounds(const juce::Rectangle<int>& r)
{
    return " @" + juce::String(r.getX()) + "," + juce::String(r.getY()) + " " + juce::String(r.getWidth()) + "x"
           + juce::String(r.getHeight());
}
}  // namespace

// Returns 0 while impl is null, and otherwise 5 more than the number of sub-panels.
int VantikEditor::pageCount() const { return impl == nullptr ? 0 : 5 + (int) impl->subPanels.size(); }

void VantikEditor::showPage(int page)
{
    if (impl == nullptr)
        return;
    impl->showPage(page);
    resized();
}

void VantikEditor::showPageByName(const juce::String& name)
{
    if (impl != nullptr) {
        for (const auto& entry : kPageNames) {
            if (name == entry.name) {
                impl->showPage(entry.page);
                break;
            }
        }
    }
    // resized runs even when no name matched or impl is null, so the layout is redone either way.
    resized();
}

void VantikEditor::showWavePage() { showPageByName("waves"); }

int VantikEditor::setInteracting(bool on)
{
    // The count never goes below zero, so an unmatched release leaves it at 0. interacting stays
    // true while any on call is still unmatched.
    interactionCount = on ? interactionCount + 1 : std::max(interactionCount - 1, 0);
    interacting = interactionCount > 0;
    return interactionCount;
}

int VantikEditor::motionValue() const
{
    if (impl == nullptr)
        return 0;
    auto* parameter = processor.getParameterById("motion");
    if (parameter == nullptr)
        return 0;
    // Maps the normalised value back into the parameter's own range and rounds it to the nearest
    // integer. Returns 0 when impl or the motion parameter is missing.
    return (int) std::round(parameter->convertFrom0to1(parameter->getValue()));
}

double VantikEditor::measureFrameTime(int frames, bool force)
{
    if (frames <= 0 || impl == nullptr)
        return 0.0;
    // Paints into an off-screen RGB image of at least 1x1, so an editor with zero size still gets
    // a valid image.
    juce::Image image(juce::Image::RGB, std::max(getWidth(), 1), std::max(getHeight(), 1), false);
    const auto paintFrame = [this, &image] {
        juce::Graphics g(image);
        paintEntireComponent(g, true);
    };
    // Two untimed ticks and paints come first, so the costs of the first frames fall outside the
    // measure.
    for (int warmUp = 0; warmUp < 2; ++warmUp) {
        (void) impl->tick(force);
        paintFrame();
    }
    const double t0 = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < frames; ++i) {
        // A frame paints only when tick returns true, so the time covers the ticks plus the paints
        // they trigger.
        if (impl->tick(force))
            paintFrame();
    }
    const double t1 = juce::Time::getMillisecondCounterHiRes();
    // Returns the elapsed seconds divided by the time the frames would span at kRefreshHz, where
    // 1.0 means the frames took as long as their display time. At 60 Hz, for example, 60 frames
    // taking 250 ms give 0.25 / 1.0 = 0.25.
    return ((t1 - t0) / 1000.0) / ((double) frames / (double) kRefreshHz);
}

bool VantikEditor::auditLayout(juce::String* report)
{
    if (plate == nullptr)
        return false;
    juce::String message;
    // message is written only on a failure, so report comes back empty when the audit passes.
    const bool passed = auditComponent(*plate, message);
    if (report != nullptr)
        *report = message;
    return passed;
}

// Walks the tree depth-first over the visible children that are wider and taller than 1 pixel. It
// stops at the first problem and writes that problem to message.
bool auditComponent(juce::Component& c, juce::String& message)
{
    juce::Array<juce::Component*> kids;
    for (auto* child : c.getChildren())
        if (child->isVisible() && child->getWidth() > 1 && child->getHeight() > 1)
            kids.add(child);
    // Children of a Viewport, or of a viewport's viewed component, may lie outside their parent
    // because they scroll.
    const bool scroll = isViewport(&c) || isViewport(c.getParentComponent());
    const auto local = c.getLocalBounds();
    // A layer covering the whole component (the dimmer of an open page) hides what lies beneath it: what is
    // raised above it may overlap that.
    int coverIndex = -1;
    // If more than one child qualifies, the last full-size child named overlay becomes the cover.
    for (int i = 0; i < kids.size(); ++i)
        if (kids[i]->getName() == "overlay" && kids[i]->getBounds() == local)
            coverIndex = i;
    const auto acrossCover = [coverIndex](int i, int j) {
        // Two children on opposite sides of the cover in child order are not compared. With the
        // cover at index 3, children 1 and 5 may overlap, but children 1 and 2 may not.
        return coverIndex >= 0 && (i < coverIndex) != (j < coverIndex);
    };

    for (int i = 0; i < kids.size(); ++i) {
        auto* k = kids[i];
        const auto kb = k->getBounds();
        if (!scroll && !local.contains(kb)) {
            message = c.getName() + " clips " + k->getName() + describeBounds(kb) + " in " + juce::String(c.getWidth())
                      + "x" + juce::String(c.getHeight());
            return false;
        }
        // Sliders must be at least 18 pixels high and combo boxes at least 22.
        if (dynamic_cast<juce::Slider*>(k) != nullptr && k->getHeight() < 18) {
            message = "slider too small " + k->getName();
            return false;
        }
        if (dynamic_cast<juce::ComboBox*>(k) != nullptr && k->getHeight() < 22) {
            message = "combo too small " + k->getName();
            return false;
        }
        for (int j = i + 1; j < kids.size(); ++j) {
            auto* m = kids[j];
            // A child named overlay is never checked for overlap, whether it is the first child of
            // the pair or the second.
            if (k->getName() == "overlay" || m->getName() == "overlay" || acrossCover(i, j))
                continue;
            if (kb.intersects(m->getBounds())) {
                message = "overlap " + k->getName() + " / " + m->getName();
                return false;
            }
        }
        // The check recurses into every level, so a failure deep in the tree ends the whole audit.
        if (!auditComponent(*k, message))
            return false;
    }
    return true;
}
