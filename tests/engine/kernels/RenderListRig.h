#pragma once

// Render lists for kernel tests: synthetic frames of noise (every lane and index reads a different
// value), lists described by a layout string, and copies with their own phases so that two renders
// of the same list can be compared.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/oscillators/RenderList.h"

namespace vantik::rig {

// Deterministic uniform numbers, so a failing case can be replayed.
struct Lcg {
    uint64_t state;
    explicit Lcg(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    double next()  // [0, 1)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
    }
    double in(double lo, double hi) { return lo + (hi - lo) * next(); }
};

// Four frames of 2048 samples in [-1, 1].
struct NoiseFrames {
    std::vector<float> data = std::vector<float>(4 * kRenderTableSize);
    NoiseFrames()
    {
        Lcg rng(7);
        for (float& s : data)
            s = static_cast<float>(rng.in(-1.0, 1.0));
    }
    const float* frame(int k) const { return data.data() + k * kRenderTableSize; }
};

inline const NoiseFrames& noiseFrames()
{
    static const NoiseFrames frames;
    return frames;
}

// A list whose entries point at phases it owns. Copying gives an independent list.
struct TestList {
    std::vector<RenderEntry> entries;
    std::vector<double> phases;

    TestList() = default;
    TestList(const TestList& other) : entries(other.entries), phases(other.phases) { repoint(); }
    TestList& operator=(const TestList& other)
    {
        entries = other.entries;
        phases = other.phases;
        repoint();
        return *this;
    }

    void add(const RenderEntry& e, double phase)
    {
        entries.push_back(e);
        phases.push_back(phase);
        repoint();
    }
    void repoint()
    {
        for (size_t k = 0; k < entries.size(); ++k)
            entries[k].phase = &phases[k];
    }
    int count() const { return static_cast<int>(entries.size()); }
    const RenderEntry* data() const { return entries.data(); }
};

// What each letter of a layout reads. Equal letters in a row form a group; the others break it:
// 'c' shares a's frames with another crossfade, 'd' only a's frame A, 'n' has a NaN crossfade.
inline void framesOfLetter(char letter, RenderEntry& e)
{
    const NoiseFrames& f = noiseFrames();
    switch (letter) {
    case 'a':
        e.frameA = f.frame(0);
        e.frameB = f.frame(1);
        e.crossfade = 0.5f;
        break;
    case 'b':
        e.frameA = f.frame(2);
        e.frameB = f.frame(3);
        e.crossfade = 0.375f;
        break;
    case 'c':
        e.frameA = f.frame(0);
        e.frameB = f.frame(1);
        e.crossfade = 0.25f;
        break;
    case 'd':
        e.frameA = f.frame(0);
        e.frameB = f.frame(3);
        e.crossfade = 0.5f;
        break;
    case 'z':
        e.frameA = f.frame(1);
        e.frameB = f.frame(1);
        e.crossfade = 0.0f;
        break;
    case 'n':
        e.frameA = f.frame(0);
        e.frameB = f.frame(1);
        e.crossfade = std::numeric_limits<float>::quiet_NaN();
        break;
    default:
        e.frameA = f.frame(3);
        e.frameB = f.frame(2);
        e.crossfade = 0.75f;
        break;
    }
}

enum class OscAssignment { PerRun, PerEntry };

// Audio: phases in [0, 1) and increments of audio frequencies, as a voice's lists hold them.
// Wild: phases in [-2, 3) and every fifth increment above a whole cycle per sample.
enum class Phases { Audio, Wild };

// A list of one entry per letter. Entries of one run of equal letters belong to one oscillator
// (PerRun, a unison stack) or each to its own (PerEntry).
inline TestList makeList(const std::string& layout, uint64_t seed, OscAssignment osc = OscAssignment::PerRun,
                         Phases phases = Phases::Wild)
{
    const bool wild = phases == Phases::Wild;
    Lcg rng(seed);
    TestList list;
    int oscillator = -1;
    for (size_t k = 0; k < layout.size(); ++k) {
        RenderEntry e;
        framesOfLetter(layout[k], e);
        e.gainL = static_cast<float>(rng.in(0.0, 1.0));
        e.gainR = static_cast<float>(rng.in(-1.0, 1.0));
        e.increment = wild && k % 5 == 4 ? rng.in(1.0, 3.0) : rng.in(0.0, 0.05);
        if (osc == OscAssignment::PerEntry || k == 0 || layout[k] != layout[k - 1])
            ++oscillator;
        e.oscillator = oscillator % kRenderOscillators;
        list.add(e, wild ? rng.in(-2.0, 3.0) : rng.next());
    }
    return list;
}

inline bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

inline bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

}  // namespace vantik::rig
