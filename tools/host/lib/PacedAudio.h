#pragma once

// A hosted instance's audio callback called at the pace of a real audio device, on its own thread, with a chord
// held from the first block when asked. (A callback called as fast as it returns also keeps the host's message
// thread busy with what each block sends back, which a real device never does.)

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

namespace vantik::host {
class PacedAudio {
public:
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 256;

    PacedAudio(juce::AudioPluginInstance& instance, bool chord);
    ~PacedAudio();
    PacedAudio(const PacedAudio&) = delete;
    PacedAudio& operator=(const PacedAudio&) = delete;

    float peak() const { return loudest.load(); }

private:
    void run(bool chord);

    juce::AudioPluginInstance& instance;
    std::atomic<bool> running{true};
    std::atomic<float> loudest{0.0f};
    std::thread thread;
};

// The message loop as a host application runs it, asleep until the next event, for a stretch of wall time
// (pumpMessages looks for events every millisecond instead, which costs a few percent of a core by itself).
void runMessageLoopAsleep(int milliseconds);

// The processor time the calling thread has used so far, in seconds.
double threadSeconds();
}  // namespace vantik::host
