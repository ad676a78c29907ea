#pragma once

// Small helpers for tests that drive a whole EngineHost: event builders, a plain test tone and a
// block-by-block render into one buffer per channel.

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/host/Engine.h"
#include "engine/host/EngineHost.h"
#include "patch/Patch.h"

namespace vantik::hosttest {

inline EngineEvent noteOn(int pos, int note, int velocity = 100)
{
    return {pos, EventType::NoteOn, note, velocity, 0, 0};
}
inline EngineEvent noteOff(int pos, int note) { return {pos, EventType::NoteOff, note, 0, 0, 0}; }
inline EngineEvent controller(int pos, int number, int value)
{
    return {pos, EventType::Controller, 0, 0, value, number};
}
inline EngineEvent pitchWheel(int pos, int value) { return {pos, EventType::PitchWheel, 0, 0, value, 0}; }
inline EngineEvent allNotesOff(int pos) { return {pos, EventType::AllNotesOff, 0, 0, 0, 0}; }

// One analog sine oscillator at full level, no filter colour, no effects, master 0 dB, 1x.
inline Patch sinePatch()
{
    Patch p = makeInitPatch();
    for (OscSettings& o : p.osc)
        o.enabled = 0;
    OscSettings& o = p.osc[0];
    o.enabled = 1;
    o.type = OscType::Analog;
    o.shape = AnalogShape::Sine;
    o.level = 1.0f;
    o.pan = 0.0f;
    o.pitch = 0.0f;
    o.randomPhase = 0;
    o.phase = 0.25f;  // starts at the crest, so the first sample of a note is audible
    p.unison.voices = 1.0f;
    p.env[0] = {0.0f, 0.1f, 1.0f, 0.05f};
    p.filter.type = FilterType::SvfLowPass;
    p.filter.cutoff = 20000.0f;
    p.filter.res = 0.0f;
    p.filter.key = 0.0f;
    p.filter.env = 0.0f;
    p.filter.filter2On = 0;
    for (FxSlot& fx : p.fx) {
        fx.type = FxType::Off;
        fx.mix = 0.0f;
    }
    for (float& g : p.eq.g)
        g = 0.0f;
    p.global.master = 0.0f;
    p.global.quality = Quality::Oversample1x;
    p.global.velSens = 0.0f;
    p.global.polyphony = 8;
    p.global.glide = 0.0f;
    p.arp.mode = ArpMode::Off;
    return p;
}

struct Stereo {
    std::vector<float> left, right;
};

// Renders count samples in host blocks of `block` samples; each event is handed to the block
// that holds its position, with the position made relative to that block.
inline Stereo renderBlocks(EngineHost& host, const Patch& patch, std::vector<EngineEvent> events, int count,
                           int block = 512)
{
    Stereo out{std::vector<float>(static_cast<size_t>(count)), std::vector<float>(static_cast<size_t>(count))};
    for (int start = 0; start < count; start += block) {
        const int n = std::min(block, count - start);
        std::vector<EngineEvent> mine;
        for (const EngineEvent& e : events)
            if (e.samplePos >= start && e.samplePos < start + n) {
                EngineEvent local = e;
                local.samplePos -= start;
                mine.push_back(local);
            }
        host.render(out.left.data() + start, out.right.data() + start, n, patch, mine.data(),
                    static_cast<int>(mine.size()));
    }
    return out;
}

inline int firstAudible(const std::vector<float>& x, float threshold = 1e-6f)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold)
            return static_cast<int>(i);
    return -1;
}

inline int activeVoices(const Engine& e)
{
    int n = 0;
    for (const Voice& v : e.voices)
        n += v.active ? 1 : 0;
    return n;
}

inline bool anyVoicePlaying(const Engine& e, int note)
{
    for (const Voice& v : e.voices)
        if (v.active && v.note == note && v.env[0].stage != EnvStage::Release)
            return true;
    return false;
}

}  // namespace vantik::hosttest
