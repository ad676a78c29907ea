/*
 * Provides a gtest fixture that owns a processor and at most one editor, shown in its own desktop
 * window. openEditor closes any earlier editor, has the processor create a new one and shows it.
 * TearDown closes it, so no window outlives a test. impl, plate, events, windowPoint and centreOf
 * all dereference editor, so a test must call openEditor before using any of them. samePatch
 * compares two patches byte for byte, and findByName searches a component tree depth first.
 */
#pragma once

// A processor with its editor open in a real top-level window, as a host shows it.

#include "editor/EditorImpl.h"
#include "editor/VantikEditor.h"
#include "editor/components/DeviceImage.h"
#include "editor/components/Dimmer.h"
#include "editor/components/EqFader.h"
#include "editor/components/EqStrip.h"
#include "editor/components/Knob.h"
#include "editor/components/Meter.h"
#include "editor/components/OscButton.h"
#include "editor/components/Overlay.h"
#include "editor/components/SearchBox.h"
#include "editor/components/TextButtonSkin.h"
#include "editor/components/VoiceLed.h"
#include "editor/components/WaveList.h"
#include "editor/components/WaveformView.h"
#include "plugin/VantikAudioProcessor.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace vantik::test {

// Compares all sizeof(Patch) bytes, so any difference anywhere in the object makes the patches
// unequal.
inline bool samePatch(const Patch& a, const Patch& b) { return std::memcmp(&a, &b, sizeof(Patch)) == 0; }

class EditorFixture : public ::testing::Test {
protected:
    // Runs after every test, so a test may leave its editor open.
    void TearDown() override { closeEditor(); }

    VantikEditor& openEditor()
    {
        closeEditor();
        // The processor creates the editor and the fixture takes ownership; the earlier close
        // keeps at most one window alive.
        editor.reset(dynamic_cast<VantikEditor*>(processor.createEditor()));
        showInWindow(*editor);
        return *editor;
    }

    void closeEditor()
    {
        editor.reset();
        // Pumping after the reset lets messages queued by the closed window be dispatched before
        // the next open or teardown.
        pumpMessages(5);
    }

    VantikEditor::Impl& impl() { return *editor->getImpl(); }
    DesignPlate& plate() { return *editor->getPlate(); }
    // Events enter at the editor window's peer, so positions are in window coordinates, not plate
    // coordinates.
    PeerEvents events() { return PeerEvents(*editor); }

    // A plate position in the window's own coordinates (the plate is scaled to the window).
    juce::Point<float> windowPoint(juce::Point<float> platePoint)
    {
        return editor->getLocalPoint(editor->getPlate(), platePoint);
    }
    // The centre of a component, in the window's coordinates.
    juce::Point<float> centreOf(juce::Component& c)
    {
        return editor->getLocalPoint(&c, c.getLocalBounds().toFloat().getCentre());
    }

    static juce::Component* findByName(juce::Component& root, const juce::String& name)
    {
        // Pre-order: a child is tested before its descendants, and an earlier sibling's whole
        // subtree before the next sibling, so the first such match is returned.
        for (auto* child : root.getChildren()) {
            if (child->getName() == name)
                return child;
            if (auto* found = findByName(*child, name))
                return found;
        }
        return nullptr;
    }

    // Declared before editor, so it is destroyed after the editor that refers to it.
    VantikAudioProcessor processor;
    std::unique_ptr<VantikEditor> editor;
};

}  // namespace vantik::test
