#pragma once

// The pointer as a user works it over a hosted editor, step by step (real X events through XTEST): a button
// held while the test looks at the screen, the right button, wheel notches, a modifier key held meanwhile.
// Positions are plate positions.

#include "tests/hosted_editor/HostedEditorFixture.h"
#include "tools/host/lib/EditorWindow.h"
#include "tools/host/lib/HostedPlugin.h"

#include <optional>

namespace vantik::testing_host {

class HostedPointer {
public:
    static constexpr int kLeft = 1;
    static constexpr int kRight = 3;
    static constexpr int kWheelDown = 5;

    explicit HostedPointer(const vantik::host::EditorWindow& w) : window(w) {}

    bool usable() const { return screen.isOpen() && screen.canSendInput(); }

    void moveTo(juce::Point<float> platePoint)
    {
        const auto at = window.screenPoint(platePoint);
        screen.moveTo(at.x, at.y);
        vantik::host::pumpMessages(kEventGapMs);
    }
    // Runs the message loop until something shows over every window (a menu, a drag's image): on a busy machine
    // the editor may see a gesture's first steps late. False when nothing showed within ten seconds.
    bool waitForPopup() const
    {
        for (int waited = 0; waited < 10000; waited += 50) {
            if (!window.popups().empty())
                return true;
            vantik::host::pumpMessages(50);
        }
        return false;
    }
    // Moves in steps, letting the editor see each one, as a hand does.
    void glide(juce::Point<float> from, juce::Point<float> to, int steps = 16)
    {
        for (int i = 1; i <= steps; ++i)
            moveTo(from + (to - from) * ((float) i / (float) steps));
    }
    void press(int button = kLeft)
    {
        screen.button(button, true);
        vantik::host::pumpMessages(kEventGapMs);
    }
    void release(int button = kLeft)
    {
        screen.button(button, false);
        vantik::host::pumpMessages(kEventGapMs);
    }
    void wheelNotches(int notches)
    {
        for (int i = 0; i < notches; ++i) {
            press(kWheelDown);
            release(kWheelDown);
        }
    }
    // Notches turned in one quick movement: the server receives them together.
    void wheelFlick(int notches)
    {
        screen.clicks(kWheelDown, notches);
        vantik::host::pumpMessages(kEventGapMs);
    }
    // Presses or lets go of a key (an X key symbol, such as Shift or Control) for the pointer's next events.
    void holdKey(unsigned long keySymbol, bool down)
    {
        screen.key(keySymbol, down);
        vantik::host::pumpMessages(kEventGapMs);
    }
    void away() { screen.moveTo(screen.width() - 1, screen.height() - 1); }

private:
    static constexpr int kEventGapMs = 20;
    const vantik::host::EditorWindow& window;
    vantik::host::x11::Screen screen;
};

// What the window shows in a plate rectangle once that part has stopped changing (the live displays elsewhere
// may go on moving while notes play); gives up after about ten seconds.
inline juce::Image steadyPicture(const vantik::host::EditorWindow& window, juce::Rectangle<float> plateArea)
{
    const float scale = (float) window.width() / (float) vantik::host::kPlateWidth;
    const auto area = plateArea.transformedBy(juce::AffineTransform::scale(scale)).getSmallestIntegerContainer();
    auto before = window.capture().getClippedImage(area);
    for (int waited = 0; waited < 10000; waited += 100) {
        vantik::host::pumpMessages(100);
        auto now = window.capture().getClippedImage(area);
        if (vantik::host::imagesMatch(before, now, 2))
            return now;
        before = now;
    }
    return before;
}

// Where a popup (a menu) lies on the screen once it has opened and stopped moving, in screen pixels: the topmost
// popup; nothing when none has opened within ten seconds.
inline std::optional<juce::Rectangle<int>> openedPopup(const vantik::host::EditorWindow& window)
{
    std::optional<juce::Rectangle<int>> last;
    for (int waited = 0; waited < 10000; waited += 50) {
        const auto popups = window.popups();
        const auto now = popups.empty() ? std::nullopt : std::optional(popups.back());
        if (now && now == last)
            return now;
        last = now;
        vantik::host::pumpMessages(50);
    }
    return std::nullopt;
}

// Runs the message loop until the window's picture of a plate rectangle differs from `before` in more than a
// share of its pixels (or, when `changed` is false, until it no longer does): a page that opens or closes, a
// list that moves its highlight. False when that did not happen within about ten seconds.
inline bool waitForPictureChange(const vantik::host::EditorWindow& window, juce::Rectangle<float> plateArea,
                                 const juce::Image& before, double share, bool changed = true)
{
    const float scale = (float) window.width() / (float) vantik::host::kPlateWidth;
    const auto area = plateArea.transformedBy(juce::AffineTransform::scale(scale)).getSmallestIntegerContainer();
    for (int waited = 0; waited < 10000; waited += 50) {
        if ((differingShare(window.capture().getClippedImage(area), before, 16) > share) == changed)
            return true;
        vantik::host::pumpMessages(50);
    }
    return false;
}

// What the window shows there once that change has happened and the picture has come to rest.
inline juce::Image pictureOnceChanged(const vantik::host::EditorWindow& window, juce::Rectangle<float> plateArea,
                                      const juce::Image& before, double share, bool changed = true)
{
    waitForPictureChange(window, plateArea, before, share, changed);
    return steadyPicture(window, plateArea);
}

}  // namespace vantik::testing_host
