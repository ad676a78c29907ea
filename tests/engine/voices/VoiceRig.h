#pragma once

// A prepared engine whose voices are rendered directly, without the block driver, so a test
// sees the oversampled mix, the voice states and the meters of one render call.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/host/Engine.h"
#include "engine/host/MeterBlock.h"
#include "engine/wavetables/Bank.h"
#include "patch/Patch.h"

namespace vantik::voicetest {

struct VoiceRig {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    Patch patch;
    MeterBlock meters;
    double rate;
    double baseRate;
    std::vector<float> left;
    std::vector<float> right;

    explicit VoiceRig(double oversampledRate = 48000.0, double hostRate = 48000.0)
        : rate(oversampledRate), baseRate(hostRate)
    {
        wt::Bank::instance().ensureBuilt();
        engine->prepare(hostRate, 512);
    }

    // A patch with one plain oscillator 0 of the given type and nothing else sounding.
    static Patch singleOscillator(int type = OscType::Wavetable, int shape = 3)
    {
        Patch p;
        p.osc[0].enabled = 1;
        p.osc[0].type = type;
        p.osc[0].shape = shape;
        p.osc[0].position = 0.5f;
        p.osc[0].level = 0.8f;
        return p;
    }

    Voice& voice(int v) { return engine->voices[static_cast<std::size_t>(v)]; }

    void play(int v, int note, int velocity = 100, bool steal = false)
    {
        engine->startVoice(v, note, velocity, false, patch, steal);
    }

    // The smoothed controls at their targets, as after silence.
    void settle() { engine->snapSmoothedControls(patch); }

    // One render call of count samples; the mix lands in left / right.
    void render(int count)
    {
        left.assign(static_cast<std::size_t>(count > 0 ? count : 1), 0.0f);
        right.assign(left.size(), 0.0f);
        engine->renderVoices(patch, left.data(), right.data(), count, rate, baseRate, meters);
    }

    // Several calls; the mixes appended.
    void renderCalls(int calls, int count, std::vector<float>& outL, std::vector<float>& outR)
    {
        for (int c = 0; c < calls; ++c) {
            render(count);
            outL.insert(outL.end(), left.begin(), left.begin() + count);
            outR.insert(outR.end(), right.begin(), right.begin() + count);
        }
    }
};

// What a test of two render roads compares: the mixes, the phases of the voices still sounding
// at the end, meters and a count of the road's chunks.
struct RigRender {
    std::vector<float> left, right;
    std::vector<double> phases;
    std::vector<float> meters;
    std::uint64_t chunks = 0;
    int activeAtEnd = 0;

    // Every phase of the voices 0..voices-1 that still sound. An ended voice's phases may have run
    // on to the end of its chunk: a voice takes new phases when it starts again.
    void takeSoundingPhases(VoiceRig& rig, int voices)
    {
        for (int v = 0; v < voices; ++v) {
            if (!rig.voice(v).active)
                continue;
            ++activeAtEnd;
            for (const OscState& s : rig.voice(v).osc) {
                phases.push_back(s.phase);
                phases.push_back(s.fmPhase);
                phases.push_back(s.syncPhase);
                for (double u : s.unisonPhase)
                    phases.push_back(u);
            }
        }
    }
};

inline bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace vantik::voicetest
