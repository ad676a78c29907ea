#include "plugin/BypassCrossfade.h"

#include <algorithm>

void BypassCrossfade::prepare(int newLatency)
{
    latency = std::max(0, newLatency);
    line.assign((size_t) std::max(1, latency) * kChannels, 0.0f);
    write = 0;
    for (int j = 0; j < kChannels; ++j) {
        scratch[j].assign((size_t) kMaxFadeSamples, 0.0f);
        scratchPointers[j] = scratch[j].data();
    }
    bypassed = false;
    fadeLength = 1;
    instrumentLevel = 1;
    inputLevel = 0;
}

void BypassCrossfade::release()
{
    std::vector<float>().swap(line);
    write = 0;
    for (int j = 0; j < kChannels; ++j) {
        std::vector<float>().swap(scratch[j]);
        scratchPointers[j] = nullptr;
    }
}

void BypassCrossfade::reset() noexcept
{
    std::fill(line.begin(), line.end(), 0.0f);
    write = 0;
    instrumentLevel = bypassed ? 0 : fadeLength;
    inputLevel = bypassed ? fadeLength : 0;
}

int BypassCrossfade::enterBypassedBlock(int numSamples, int fadeSamples, bool instrumentAtRest) noexcept
{
    if (!bypassed) {
        bypassed = true;
        if (!heardInput()) {
            // Nothing of the line is heard, so what it holds is from an earlier bypass: this one starts empty.
            std::fill(line.begin(), line.end(), 0.0f);
            write = 0;
            if (instrumentLevel == fadeLength)
                fadeLength = instrumentLevel = std::clamp(fadeSamples, 1, kMaxFadeSamples);
            // The line gives out its zeros first, then the input as it comes in.
            inputLevel = fadeLength;
        }
        if (instrumentAtRest)
            instrumentLevel = 0;
    }
    if (scratch[0].empty())
        return 0;
    return std::min(numSamples, instrumentLevel);
}

bool BypassCrossfade::enterPlayedBlock(int fadeSamples) noexcept
{
    if (!bypassed)
        return false;
    bypassed = false;
    if (instrumentLevel > 0)
        return false;  // released within the fade: the instrument rises again from the gain it reached
    // The instrument was silent: it starts again from rest at full gain, as nothing is left to fade in from.
    if (inputLevel == fadeLength)
        fadeLength = inputLevel = std::clamp(fadeSamples, 1, kMaxFadeSamples);
    instrumentLevel = fadeLength;
    return true;
}

void BypassCrossfade::delay(float* const* channels, int ch, int count, int inputChannels) noexcept
{
    ch = std::min(ch, kChannels);
    if (latency == 0 || (int) line.size() < latency * ch) {
        for (int j = 0; j < ch; ++j)
            std::fill(channels[j], channels[j] + count, 0.0f);
        return;
    }
    // A channel with no input bus behind it carries whatever the host's buffer last held (often this plug-in's
    // own last output): it passes silence, or bypass would loop that block for ever.
    for (int j = std::max(0, inputChannels); j < ch; ++j)
        std::fill(channels[j], channels[j] + count, 0.0f);
    // The line is interleaved by frame; each exchange outputs the sample stored `latency` frames ago.
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < ch; ++j)
            std::swap(line[(size_t) (write * ch + j)], channels[j][i]);
        write = (write + 1) % latency;
    }
}

void BypassCrossfade::mixBypassedBlock(float* const* out, int ch, int count, int instrumentSamples) noexcept
{
    crossfade(out, ch, count, instrumentSamples, inputLevel, instrumentLevel);
}

int BypassCrossfade::inputStillHeard(int numSamples) const noexcept
{
    if (!heardInput() || scratch[0].empty())
        return 0;
    return std::min(numSamples, inputLevel);
}

void BypassCrossfade::captureDelayedInput(const float* const* channels, int ch, int count, int inputChannels) noexcept
{
    ch = std::min(ch, kChannels);
    for (int j = 0; j < ch; ++j) {
        if (j < inputChannels)
            std::copy(channels[j], channels[j] + count, scratch[j].begin());
        else
            std::fill(scratch[j].begin(), scratch[j].begin() + count, 0.0f);
    }
    delay(scratchPointers, ch, count, ch);
}

void BypassCrossfade::mixPlayedBlock(float* const* out, int ch, int count, int inputSamples) noexcept
{
    crossfade(out, ch, count, inputSamples, instrumentLevel, inputLevel);
}

// out := out × g + scratch × h, with out's gain g rising to full and the scratch's gain h falling over its first
// `scratchSamples` samples: one step of either level a sample.
void BypassCrossfade::crossfade(float* const* out, int ch, int count, int scratchSamples, int& rising,
                                int& falling) noexcept
{
    ch = std::min(ch, kChannels);
    for (int i = 0; i < count && (i < scratchSamples || rising < fadeLength); ++i) {
        rising = std::min(fadeLength, rising + 1);
        const float g = gainOf(rising);
        if (i < scratchSamples) {
            falling = std::max(0, falling - 1);
            const float h = gainOf(falling);
            for (int j = 0; j < ch; ++j)
                out[j][i] = out[j][i] * g + scratch[j][(size_t) i] * h;
        } else {
            for (int j = 0; j < ch; ++j)
                out[j][i] *= g;
        }
    }
}
