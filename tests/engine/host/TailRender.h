#pragma once

// Plays a loud chord through an EngineHost, lets it go and listens on until a given time: when the output last
// rose above the tail's silence level, and whether every voice had ended by then.

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/host/EngineHost.h"
#include "engine/host/SoundTail.h"
#include "patch/Patch.h"

namespace vantik::tailtest {

// Low and wide at full velocity: about as loud as a patch is played.
inline constexpr int kChord[] = {36, 48, 55, 64};
inline constexpr int kChordVelocity = 127;
inline constexpr double kHoldSeconds = 1.0;

struct Listened {
    double lastAudibleSeconds = -1.0;  // after the release; -1 when nothing sounded after it
    float peak = 0.0f;
};

// Holds the chord for kHoldSeconds, releases it and renders until `untilSeconds` after the release.
inline Listened listenAfterRelease(const Patch& patch, double untilSeconds, double rate = 48000.0, int block = 512)
{
    const float silence = static_cast<float>(std::pow(10.0, kTailSilenceDb / 20.0));
    EngineHost host;
    host.prepare(rate, block);
    std::vector<float> left((size_t) block), right((size_t) block);
    const long releaseAt = std::lround(kHoldSeconds * rate);
    const long end = releaseAt + (long) std::ceil(untilSeconds * rate);
    Listened heard;
    for (long start = 0; start < end; start += block) {
        EngineEvent events[std::size(kChord)];
        int count = 0;
        for (int note : kChord) {
            if (start == 0)
                events[count++] = {0, EventType::NoteOn, note, kChordVelocity, 0, 0};
            else if (releaseAt >= start && releaseAt < start + block)
                events[count++] = {(int) (releaseAt - start), EventType::NoteOff, note, 0, 0, 0};
        }
        host.render(left.data(), right.data(), block, patch, events, count);
        for (int i = 0; i < block; ++i) {
            const float a = std::max(std::fabs(left[(size_t) i]), std::fabs(right[(size_t) i]));
            heard.peak = std::max(heard.peak, a);
            if (a > silence && start + i >= releaseAt)
                heard.lastAudibleSeconds = (double) (start + i - releaseAt) / rate;
        }
    }
    return heard;
}

}  // namespace vantik::tailtest
