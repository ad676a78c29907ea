#pragma once

// Drives components in a real top-level window through the framework's own event path: mouse and key events
// enter at the window's peer, exactly where the windowing system delivers them.

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>

namespace juce {
// The Linux message loop's single step (defined in juce_events); the plug-in is built without modal loops.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace vantik::test {

// Runs the message loop for about the given time.
inline void pumpMessages(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        juce::dispatchNextMessageOnSystemQueue(true);
        juce::Thread::sleep(1);
    } while (std::chrono::steady_clock::now() < end);
}

// Puts a component on the desktop as its own window and shows it.
inline void showInWindow(juce::Component& component)
{
    component.setOpaque(true);
    component.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    component.setVisible(true);
    pumpMessages(50);
}

class PeerEvents {
public:
    explicit PeerEvents(juce::Component& window) : peer(window.getPeer()) {}

    bool valid() const { return peer != nullptr; }

    // Positions are in the window's own (unscaled) coordinates.
    void move(juce::Point<float> at, juce::ModifierKeys mods = {}) { send(at, mods.withoutMouseButtons()); }
    void press(juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        send(at, mods);
    }
    void release(juce::Point<float> at, juce::ModifierKeys mods = {}) { send(at, mods.withoutMouseButtons()); }

    void click(juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        move(at, mods);
        press(at, mods.withFlags(juce::ModifierKeys::leftButtonModifier));
        release(at, mods);
        pumpMessages(20);
    }

    void rightClick(juce::Point<float> at)
    {
        move(at);
        press(at, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
        release(at);
        pumpMessages(20);
    }

    // A press at from, moves in steps to to, and a release there.
    void drag(juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {}, int steps = 20)
    {
        move(from, mods);
        const auto held = mods.withFlags(juce::ModifierKeys::leftButtonModifier);
        press(from, held);
        for (int i = 1; i <= steps; ++i)
            send(from + (to - from) * ((float) i / (float) steps), held);
        release(to, mods);
        pumpMessages(20);
    }

    void wheel(juce::Point<float> at, float deltaY)
    {
        juce::MouseWheelDetails w{};
        w.deltaY = deltaY;
        peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, at, nextTime(), w);
    }

    bool key(const juce::KeyPress& k)
    {
        juce::ModifierKeys::currentModifiers = k.getModifiers();
        const bool handled = peer->handleKeyPress(k);
        juce::ModifierKeys::currentModifiers = {};
        return handled;
    }

private:
    void send(juce::Point<float> at, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               nextTime());
    }

    juce::int64 nextTime() { return time += 40; }

    juce::ComponentPeer* peer = nullptr;
    juce::int64 time = juce::Time::currentTimeMillis();
};

}  // namespace vantik::test
