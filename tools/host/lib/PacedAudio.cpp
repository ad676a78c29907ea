/*
 * Runs a hosted instance's audio callback on a background thread at the pace of a real device, and
 * supplies two measuring helpers for the host's message thread. The constructor prepares the
 * instance at the fixed rate and block size before it starts the thread. The destructor stops and
 * joins the thread before it releases resources, so processBlock never runs on an unprepared or
 * released instance. The thread keeps the running peak of channel 0 in an atomic that peak() reads
 * from any thread.
 */
#include "tools/host/lib/PacedAudio.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace juce {
// Declares JUCE's own dispatch function so it can be called directly; with false it waits for a
// message instead of returning at once.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace vantik::host {
PacedAudio::PacedAudio(juce::AudioPluginInstance& p, bool chord) : instance(p)
{
    instance.setRateAndBufferSizeDetails(kRate, kBlock);
    instance.prepareToPlay(kRate, kBlock);
    // The thread is started last, after prepareToPlay, so its first block sees a prepared
    // instance.
    thread = std::thread([this, chord] { run(chord); });
}

PacedAudio::~PacedAudio()
{
    // The loop sees this after at most one more block and sleep; releaseResources waits for the
    // join so it never overlaps processBlock.
    running = false;
    thread.join();
    instance.releaseResources();
}

void PacedAudio::run(bool chord)
{
    // At least two channels, so an instance with fewer outputs still gets a stereo buffer.
    juce::AudioBuffer<float> buffer(std::max(2, instance.getTotalNumOutputChannels()), kBlock);
    juce::MidiBuffer midi;
    // The note-ons go only into the first block, because midi is cleared after each call; no
    // note-offs are sent, so the chord stays held.
    if (chord)
        for (int note : {48, 55, 60, 64, 67})
            midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 100), 0);
    // 1e6 × 256 / 48000 = 5333.33 µs, truncated to 5333 µs per block.
    const auto period = std::chrono::microseconds((long) (1e6 * kBlock / kRate));
    auto next = std::chrono::steady_clock::now();
    while (running) {
        buffer.clear();
        instance.processBlock(buffer, midi);
        midi.clear();
        // Only this thread writes loudest, so loading and then storing the maximum cannot lose
        // another writer's value.
        loudest = std::max(loudest.load(), buffer.getMagnitude(0, 0, kBlock));
        next += period;
        // Sleeping until an absolute deadline that advances by one period keeps processing time
        // from adding drift; a late block makes the next sleeps return at once until the deadlines
        // catch up.
        std::this_thread::sleep_until(next);
    }
}

void runMessageLoopAsleep(int milliseconds)
{
    // A one-shot timer whose own message ends the loop below; each dispatch call blocks until some
    // message arrives.
    struct Stop : juce::Timer {
        bool done = false;
        void timerCallback() override
        {
            done = true;
            stopTimer();
        }
    } stop;
    stop.startTimer(milliseconds);
    while (!stop.done)
        juce::dispatchNextMessageOnSystemQueue(false);
}

double threadSeconds()
{
    timespec t{};
    // This is CPU time charged to the calling thread, not wall time; for example, 2 s and
    // 500000000 ns gives 2.5.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}
}  // namespace vantik::host
