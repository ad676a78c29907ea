#include "engine/voices/VoiceChunk.h"

#include <algorithm>
#include <cmath>

#include "engine/host/Engine.h"
#include "engine/oscillators/VoiceOscillators.h"
#include "engine/kernels/WideKernels.h"

namespace vantik {

void renderListChunk(const RenderEntry* list, int count, int n, bool hires, float* left, float* right,
                     float* peakL, float* peakR)
{
    if (wideKernelsEnabled())
        renderEntriesWide(list, count, n, hires, left, right, peakL, peakR);
    else
        renderEntriesScalar(list, count, n, hires, left, right, peakL, peakR);
}

void renderListSample(const RenderEntry* list, int count, bool hires, float& left, float& right,
                      float* sumL, float* sumR)
{
    if (wideKernelsEnabled())
        renderEntriesWideSample(list, count, hires, left, right, sumL, sumR);
    else
        renderEntriesScalarSample(list, count, hires, left, right, sumL, sumR);
}

void renderVoiceChunk(Engine& engine, int voice, const Patch& patch, const VoiceRenderSetup& setup,
                      int n, VoiceChunk& chunk)
{
    Voice& v = engine.voices[static_cast<std::size_t>(voice)];
    if (setup.glideCoeff >= 1.0)
        v.pitch = v.note;
    std::fill(chunk.left, chunk.left + n, 0.0f);
    std::fill(chunk.right, chunk.right + n, 0.0f);
    std::fill(chunk.peak, chunk.peak + kOscCount, 0.0f);

    const float fv = voiceFrequency(engine.bendSmoothed, v.pitch, setup.tuneCents);
    if (setup.anyList) {
        // Within one call a list whose key still matches holds exactly what a rebuild would give.
        const float detune = renderListDetune(setup.copies, engine.detuneSmoothed);
        if (!renderListKeyMatches(engine.renderListKey[voice], engine.renderCounter, v.note, engine.bendSmoothed,
                                  v.pitch, detune))
            engine.buildRenderList(voice, patch, fv, setup.sampleRate, setup.bandLimit, setup.listFlags,
                                   setup.unisonCount, setup.pitchRatio);
        float peakL[kOscCount] = {};
        float peakR[kOscCount] = {};
        renderListChunk(engine.renderLists[voice], engine.renderListCount[voice], n, setup.hires, chunk.left,
                        chunk.right, peakL, peakR);
        for (int k = 0; k < setup.listCount; ++k) {
            const int o = setup.listOsc[k];
            chunk.peak[o] = std::max(peakL[o], peakR[o]);
        }
    }
    // In a chunk every ticked oscillator is a plain noise or FM one.
    for (int k = 0; k < setup.tickedCount; ++k) {
        const int o = setup.tickedOsc[k];
        tickPlainOscillator(patch.osc[o], v.osc[o], engine.oscLevelSmoothed[o], setup.panL[o], setup.panR[o],
                            setup.pitchRatio[o] * static_cast<double>(fv), setup, n, chunk.left, chunk.right,
                            chunk.peak[o]);
    }

    const double exponent = static_cast<double>(patch.filter.key)
        * (static_cast<double>(v.note) + static_cast<double>(engine.bendSmoothed) - kKeyTrackCentreNote);
    chunk.keyFactor = exponent == 0.0 ? 1.0 : std::exp2(exponent / 12.0);
}

} // namespace vantik
