#pragma once

// One voice of the engine: the note it plays, its envelopes, oscillators, filters and modulation
// slots. A default-constructed Voice holds its own fields in the reset image (note 60, velocity
// 100, pitch 60, everything else 0); the records inside it come in their owners' reset images.

#include <cmath>
#include <cstdint>

#include "engine/common/Exp2Memo.h"
#include "engine/oscillators/CopyReadMemo.h"
#include "engine/modulation/Envelope.h"
#include "engine/filters/Ladder.h"
#include "engine/oscillators/OscState.h"
#include "engine/filters/Svf.h"
#include "patch/Patch.h"

namespace vantik {

constexpr int kVoiceCount = 32;

struct alignas(32) Voice {
    bool active = false;        // sounds; cleared by the render once envelope 1 has died away
    bool sustained = false;     // key up, held by the sustain pedal
    int note = 60;              // MIDI note 0..127
    int velocity = 100;         // 0..127
    double pitch = 60.0;        // glided pitch in semitones on the MIDI note scale
    uint32_t startStamp = 0;    // Engine::voiceCounter at the start: the voice finder's age
    float stealFade = 0.0f;     // weight of heldOut; 1 after a steal, decays per sample
    float lastOut[2] = {};      // the voice's output of the last sample, fade included
    float heldOut[2] = {};      // the output at the moment of the steal, faded out by stealFade
    float velocityGain = 1.0f;  // the amplifier's velocity gain, smoothed toward its setting per sample
    EnvState env[kEnvCount];
    OscState osc[kOscCount];
    Svf svf1[2];  // filter 1 as state-variable filter, left and right
    Svf svf2[2];
    Ladder ladder1[2];  // filter 1 as ladder, left and right
    Ladder ladder2[2];
    double slotPhase[kModSlotCount] = {};
    float slotHeld[kModSlotCount] = {};
    float slotStepValue[kModSlotCount] = {};
    int slotStep[kModSlotCount] = {};
    Exp2Memo frequencyExp2;             // of the voice frequency, sample by sample
    Exp2Memo cutoffExp2;                // of filter 1's modulated cutoff
    Exp2Memo cutoff2Exp2;               // of filter 2's
    CopyReadMemo copyReads[kOscCount];  // of each oscillator's table-reading copies on the general road
};

// Every filter of the voice, both kinds of filter 1 and 2 on both channels, in its reset state.
inline void resetFilters(Voice& v) noexcept
{
    for (int c = 0; c < 2; ++c) {
        v.svf1[c].reset();
        v.svf2[c].reset();
        v.ladder1[c].reset();
        v.ladder2[c].reset();
    }
}

// Below this summed |left| + |right| a stolen voice is treated as silent: nothing to fade.
constexpr float kStealAudibleOutput = 1e-5f;

// The first step of every voice start. A stolen voice that is still audible fades out what it
// put out last; the fade starts from the voice's actual last output, so a voice stolen again
// while a fade runs carries both the cut note and the rest of the earlier fade, instead of
// dropping the cut note at once. A fresh (non-legato) start that steals nothing starts quiet.
inline void takeOverOutput(Voice& v, bool steal, bool legato)
{
    if (steal && v.active && std::fabs(v.lastOut[0]) + std::fabs(v.lastOut[1]) > kStealAudibleOutput) {
        v.heldOut[0] = v.lastOut[0];
        v.heldOut[1] = v.lastOut[1];
        v.stealFade = 1.0f;
    } else if (!legato) {
        v.stealFade = 0.0f;
        v.lastOut[0] = v.lastOut[1] = 0.0f;
        v.heldOut[0] = v.heldOut[1] = 0.0f;
    }
}

}  // namespace vantik
