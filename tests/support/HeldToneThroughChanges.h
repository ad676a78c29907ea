#pragma once

// A held note through whole-patch changes, rendered block by block through any processor (the plug-in's own
// or a hosted instance), and the figures that tell whether the changes are heard cleanly: a fade out of the old
// sound, a silent gap, a fade in of the new one, with no step, no click and no leftover of the old sound.

#include "patch/PatchText.h"
#include "tests/support/ClickMeasure.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vantik::test {
// A program of one low, clean sound: whatever a program has above 3 kHz would hide a click.
inline constexpr const char* kCleanProgram = "Tharsis Bass / Sub Crater";

inline int programNamed(juce::AudioProcessor& p, const juce::String& name)
{
    for (int i = 0; i < p.getNumPrograms(); ++i)
        if (p.getProgramName(i) == name)
            return i;
    return -1;
}

// The plug-in's own state chunk for a patch, saved as program 5.
inline juce::MemoryBlock stateChunkOf(const Patch& patch)
{
    juce::XmlElement element("VANTIK2");
    element.setAttribute("version", 3);
    const std::string text = patchToText(patch);
    element.setAttribute("patch", juce::String::fromUTF8(text.data(), (int) text.size()));
    element.setAttribute("program", 5);
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary(element, chunk);
    return chunk;
}

struct TimedChange {
    double seconds;  // made between blocks, before the first block that starts at or after this time
    std::function<void()> make;
};

struct HeldToneRecording {
    std::vector<float> left;
    std::vector<int> changedAt;  // first sample of the block after each change
    int blocks = 0;
};

// Middle C held from the first sample; the processor must be prepared for `block` samples at `rate`.
template <typename Sample>
HeldToneRecording holdThroughChanges(juce::AudioProcessor& p, double rate, int block, double seconds,
                                     const std::vector<TimedChange>& changes,
                                     const std::function<void(int block)>& afterEachBlock = {})
{
    HeldToneRecording r;
    const int total = (int) std::lround(seconds * rate);
    const int channels = std::max({2, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()});
    juce::AudioBuffer<Sample> buffer(channels, block);
    juce::MidiBuffer midi;
    r.left.reserve((size_t) total + (size_t) block);
    for (int start = 0; start < total; start += block, ++r.blocks) {
        while (r.changedAt.size() < changes.size()
               && start >= (int) std::lround(changes[r.changedAt.size()].seconds * rate)) {
            changes[r.changedAt.size()].make();
            r.changedAt.push_back(start);
        }
        buffer.clear();
        midi.clear();
        if (start == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
        p.processBlock(buffer, midi);
        for (int i = 0; i < block; ++i)
            r.left.push_back((float) buffer.getSample(0, i));
        if (afterEachBlock)
            afterEachBlock(r.blocks);
    }
    return r;
}

struct PatchChangeFigures {
    int silentGap = 0;           // exact zeros between the old sound's last sample and the new one's first
    int newSoundFrom = 0;        // the first sample of the new sound
    float largestStep = 0.0f;    // from just before the change to the end of the fade-in
    float steadyStep = 0.0f;     // the larger of the old and the new sound's own largest step
    float tone = 0.0f;           // the louder of the two sounds' peaks
    double highPassedDb = 0.0;   // peak above 3 kHz over the same stretch, re the tone
    double fadeInStepRatio = 0;  // the worst step early in the fade-in against what a clean fade of the new sound
                                 // makes there: above 1 where something else than the new sound comes through
    int fadeInStepAt = 0;        // where that worst step lies, counted from the start of the fade-in
};

// The figures of the change made before sample `change`, with the new sound steady over [newSteadyFrom,
// newSteadyTo); `fadeLength` is the processor's fade in samples, `watch` how far into the fade-in to look for
// steps that a clean fade would not make (past the decimator's latency).
inline PatchChangeFigures patchChangeFigures(const std::vector<float>& signal, double rate, int change,
                                             int newSteadyFrom, int newSteadyTo, int fadeLength, int watch)
{
    PatchChangeFigures f;
    const float* x = signal.data();
    const int n = (int) signal.size();
    const auto highPass = highPassed(x, n, rate);
    const int oldSteadyFrom = std::max(1, change - (int) (0.2 * rate));
    const auto oldSteady = clickFigures(x, highPass, oldSteadyFrom, change);
    const auto newSteady = clickFigures(x, highPass, newSteadyFrom, newSteadyTo);
    const float newPeak = peakOf(x, newSteadyFrom, newSteadyTo);
    f.tone = std::max(peakOf(x, oldSteadyFrom, change), newPeak);
    f.steadyStep = std::max(oldSteady.largestStep, newSteady.largestStep);

    int silentFrom = change;
    while (silentFrom < n && x[silentFrom] != 0.0f)
        ++silentFrom;
    f.newSoundFrom = fadeInStart(x, n, change);
    f.silentGap = f.newSoundFrom - silentFrom;

    const int to = std::min(n, f.newSoundFrom + fadeLength + (int) (0.01 * rate));
    const auto around = clickFigures(x, highPass, change - 1, to);
    f.largestStep = around.largestStep;
    f.highPassedDb = decibels(around.highPassedPeak / std::max(f.tone, 1e-9f));

    // The fade-in's gains run 0, 1/N, 2/N ... from the sample before the new sound's first.
    const int fadeFrom = f.newSoundFrom - 1;
    for (int i = f.newSoundFrom; i < std::min(n, f.newSoundFrom + watch); ++i) {
        const float gain = std::min(1.0f, (float) (i - fadeFrom) / (float) fadeLength);
        const float clean = gain * newSteady.largestStep + newPeak / (float) fadeLength;
        const double ratio = std::abs(x[i] - x[i - 1]) / std::max(clean, 1e-9f);
        if (ratio > f.fadeInStepRatio) {
            f.fadeInStepRatio = ratio;
            f.fadeInStepAt = i - fadeFrom;
        }
    }
    return f;
}

std::string describe(const PatchChangeFigures& f);

// Every change of the recording is heard cleanly: no larger step than the sounds' own, nothing above 3 kHz, no
// step in the fade-in that the new sound does not make, and a silent gap of the decimators' latency (the new
// patch's, `latencies`[k] for change k) between the old sound and the new. Returns the gaps.
inline std::vector<int> expectCleanChanges(const HeldToneRecording& r, double rate, int fadeLength,
                                           const std::vector<int>& latencies)
{
    std::vector<int> gaps;
    const int end = (int) r.left.size();
    for (size_t k = 0; k < r.changedAt.size() && k < latencies.size(); ++k) {
        const int changedAt = r.changedAt[k];
        // The new sound counts as steady 0.1 s after its fade-in, up to the next change.
        const int settled = fadeInStart(r.left.data(), end, changedAt) + fadeLength + (int) (0.1 * rate);
        const int steadyTo = k + 1 < r.changedAt.size() ? r.changedAt[k + 1] : end;
        const auto f =
            patchChangeFigures(r.left, rate, changedAt, settled, steadyTo, fadeLength, 2 * latencies[k] + 16);
        SCOPED_TRACE(testing::Message() << "change " << k << ": " << describe(f));
        gaps.push_back(f.silentGap);
        EXPECT_LE(f.largestStep, 1.5f * f.steadyStep);
        EXPECT_LE(f.highPassedDb, -40.0);
        EXPECT_LE(f.fadeInStepRatio, 1.5) << "something else than the new sound comes through the fade-in";
        // The fade-out's last gain and the fade-in's first are 0, and the decimators' latency lies between.
        EXPECT_GE(f.silentGap, latencies[k]);
        EXPECT_LE(f.silentGap, latencies[k] + 2);
    }
    return gaps;
}

// The gaps of each change, one per block size, agree within a sample.
inline void expectSameGapsAtEveryBlockSize(const std::vector<std::vector<int>>& gapsPerBlockSize)
{
    for (size_t k = 0; !gapsPerBlockSize.empty() && k < gapsPerBlockSize[0].size(); ++k) {
        int shortest = gapsPerBlockSize[0][k], longest = shortest;
        for (const auto& gaps : gapsPerBlockSize)
            if (k < gaps.size()) {
                shortest = std::min(shortest, gaps[k]);
                longest = std::max(longest, gaps[k]);
            }
        EXPECT_LE(longest - shortest, 1) << "change " << k << ": gaps of " << shortest << " to " << longest;
    }
}

inline std::string describe(const PatchChangeFigures& f)
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "gap %d, largest step %.2f x the steady one, %.1f dB above 3 kHz, worst fade-in step %.2f x a clean "
                  "one at +%d",
                  f.silentGap, f.largestStep / std::max(f.steadyStep, 1e-9f), f.highPassedDb, f.fadeInStepRatio,
                  f.fadeInStepAt);
    return text;
}
}  // namespace vantik::test
