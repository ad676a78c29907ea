#include "engine/voices/VoiceChunk.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

#include "engine/host/Engine.h"
#include "engine/modulation/Envelope.h"
#include "engine/oscillators/EntryLanes.h"
#include "engine/oscillators/FmUnison.h"
#include "engine/oscillators/FmOscillator.h"
#include "engine/oscillators/Noise.h"
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/SequentialListLanes.h"
#include "engine/oscillators/StackedOscillator.h"
#include "engine/oscillators/VoiceOscillators.h"
#include "engine/kernels/RenderGroups.h"
#include "engine/kernels/WideKernels.h"
#include "engine/voices/VoiceSampleContext.h"

namespace vantik {

void renderListChunk(const RenderEntry* list, int count, int n, bool hires, float* left, float* right, float* peakL,
                     float* peakR)
{
    if (wideKernelsEnabled())
        renderEntriesWide(list, count, n, hires, left, right, peakL, peakR);
    else
        renderEntriesScalar(list, count, n, hires, left, right, peakL, peakR);
}

void renderListSample(const RenderEntry* list, int count, bool hires, float& left, float& right, float* sumL,
                      float* sumR)
{
    if (wideKernelsEnabled())
        renderEntriesWideSample(list, count, hires, left, right, sumL, sumR);
    else
        renderEntriesScalarSample(list, count, hires, left, right, sumL, sumR);
}

namespace {

// Everything before the list render: the pitch without a glide, cleared buffers, and a list whose
// key still matches (within one call it holds exactly what a rebuild would give). Returns fv.
float beginVoiceChunk(Engine& engine, int voice, const Patch& patch, const VoiceRenderSetup& setup, VoiceChunk& chunk)
{
    Voice& v = engine.voices[static_cast<std::size_t>(voice)];
    if (setup.glideCoeff >= 1.0)
        v.pitch = v.note;
    // The whole buffers, with vector stores (a string store starts slowly); only n samples are read.
    static_assert(kChunkSamples % 4 == 0 && kOscCount % 4 == 0);
#pragma GCC unroll 8
    for (int k = 0; k < kChunkSamples; k += 4) {
        _mm_storeu_ps(chunk.left + k, _mm_setzero_ps());
        _mm_storeu_ps(chunk.right + k, _mm_setzero_ps());
    }
#pragma GCC unroll 8
    for (int k = 0; k < kOscCount; k += 4)
        _mm_storeu_ps(chunk.peak + k, _mm_setzero_ps());

    const bool same = chunk.known && chunk.bend == engine.bendSmoothed && chunk.pitch == v.pitch;
    const float fv = same ? chunk.frequency : voiceFrequency(engine.bendSmoothed, v.pitch, setup.tuneCents);
    if (setup.anyList) {
        const float detune = renderListDetune(setup.copies, engine.detuneSmoothed);
        if (!renderListKeyMatches(engine.renderListKey[voice], engine.renderCounter, v.note, engine.bendSmoothed,
                                  v.pitch, detune))
            engine.buildRenderList(voice, patch, fv, setup.sampleRate, setup.bandLimit, setup.listFlags,
                                   setup.unisonCount, setup.pitchRatio);
    }
    return fv;
}

// A list over a chunk: the list render, or with `sequential` the scalar one, whose bits are those
// of the sample-by-sample render on either road. The sequential lanes give the scalar render's
// bits, also for the list render when it adds every entry one at a time (the scalar kernels, or a
// list without a group for the wide ones: unison copies on different mip levels, or fewer than 4).
void renderListSpan(const RenderEntry* list, int count, int n, bool hires, bool sequential, float* left, float* right,
                    float* peakL, float* peakR)
{
    const bool scalarOrder = sequential || !wideKernelsEnabled() || !anyWideRenderStep(list, count, hires);
    if (scalarOrder && listFitsSequentialLanes(list, count, hires))
        renderListSequentialLanes(list, count, n, left, right, peakL, peakR);
    else if (sequential)
        renderEntriesScalar(list, count, n, hires, left, right, peakL, peakR);
    else
        renderListChunk(list, count, n, hires, left, right, peakL, peakR);
}

// The voice's list into its chunk: entry lanes where they give the list render's bits, in groups
// of four entries in list order, else the list render (see renderListSpan).
void renderVoiceList(Engine& engine, int voice, const VoiceRenderSetup& setup, int n, VoiceChunk& chunk, float* peakL,
                     float* peakR, bool sequential)
{
    const RenderEntry* list = engine.renderLists[voice];
    const int count = engine.renderListCount[voice];
    if (count < 2 || !engine.renderOptions.entryLanes
        || !listFitsEntryLanes(list, count, setup.hires, wideKernelsEnabled() && !sequential)) {
        renderListSpan(list, count, n, setup.hires, sequential, chunk.left, chunk.right, peakL, peakR);
        return;
    }
    if (wideKernelsEnabled()) {
        renderEntryListAvx2(list, count, n, chunk.left, chunk.right, peakL, peakR);
        return;
    }
    for (int first = 0; first < count; first += kEntryLanes) {
        EntryLane lanes[kEntryLanes];
        const int m = std::min(kEntryLanes, count - first);
        for (int j = 0; j < m; ++j) {
            const RenderEntry& e = list[first + j];
            lanes[j] = {&e, chunk.left, chunk.right, &peakL[e.oscillator], &peakR[e.oscillator]};
        }
        renderEntryLanes(lanes, m, n);
    }
}

}  // namespace

bool stackedRoad(const VoiceRenderSetup& setup, int o) { return setup.road[o] == OscRoad::Stacked && setup.copies > 1; }

namespace {

// The unison detune of the general road, whose cells' sum is +0 when no cell modulates it.
float stackedDetune(const Engine& engine) { return 0.0f + engine.detuneSmoothed; }

}  // namespace

int samplesSounding(const Voice& v, const VoiceRenderSetup& setup, const Patch& patch, int n)
{
    if (v.env[0].stage != EnvStage::Release && v.env[0].stage != EnvStage::Idle)
        return n;
    EnvState env = v.env[0];
    for (int k = 0; k < n; ++k) {
        envStep(env, setup.mod.env[0], patch.env[0].s);
        if (env.stage == EnvStage::Idle && env.level <= kVoiceEndLevel)
            return k + 1;
    }
    return n;
}

namespace {

// Where one voice's run of one oscillator goes: added to left / right, its peak raised.
struct OscOutput {
    float* left;
    float* right;
    float* peak;
};

OscOutput chunkOutput(VoiceChunk& chunk, int o) { return {chunk.left, chunk.right, &chunk.peak[o]}; }

// One ticked oscillator of one voice into out (in a chunk every ticked oscillator is a plain or
// stacked noise or FM one).
void tickChunkOscillator(Engine& engine, int voice, int o, const Patch& patch, const VoiceRenderSetup& setup, int n,
                         const OscOutput& out, float fv, const double (&factor)[kUnisonCopies])
{
    Voice& v = engine.voices[static_cast<std::size_t>(voice)];
    const double base = setup.pitchRatio[o] * static_cast<double>(fv);
    // Stacked noise stops where its voice ends, as sample by sample: its state lives on into the
    // voice's next note.
    if (stackedRoad(setup, o))
        tickStackedOscillator(patch, o, v.osc[o], engine.oscLevelSmoothed[o], setup, base, factor,
                              patch.osc[o].type == OscType::Noise ? samplesSounding(v, setup, patch, n) : n, out.left,
                              out.right, *out.peak);
    else
        tickPlainOscillator(patch.osc[o], v.osc[o], engine.oscLevelSmoothed[o], setup.panL[o], setup.panR[o], base,
                            setup, n, out.left, out.right, *out.peak);
}

// Everything after the list render: the list's peaks, the ticked oscillators unless the caller has
// mixed them already or ticks them sample by sample (a chunk of the list only), and the filter key
// tracking.
void finishVoiceChunk(Engine& engine, int voice, const Patch& patch, const VoiceRenderSetup& setup, int n,
                      VoiceChunk& chunk, float fv, const float* peakL, const float* peakR, bool tickedDone)
{
    Voice& v = engine.voices[static_cast<std::size_t>(voice)];
    if (setup.anyList)
        for (int k = 0; k < setup.listCount; ++k) {
            const int o = setup.listOsc[k];
            chunk.peak[o] = std::max(peakL[o], peakR[o]);
        }
    if (!tickedDone) {
        double factor[kUnisonCopies] = {};
        if (setup.copies > 1)
            stackedDetuneFactors(patch, setup, stackedDetune(engine), factor);
        for (int k = 0; k < setup.tickedCount; ++k)
            tickChunkOscillator(engine, voice, setup.tickedOsc[k], patch, setup, n,
                                chunkOutput(chunk, setup.tickedOsc[k]), fv, factor);
    }

    const double exponent =
        static_cast<double>(patch.filter.key)
        * (static_cast<double>(v.note) + static_cast<double>(engine.bendSmoothed) - kKeyTrackCentreNote);
    if (!chunk.known || exponent != chunk.exponent)
        chunk.keyFactor = exponent == 0.0 ? 1.0 : std::exp2(exponent / 12.0);
    chunk.known = true;
    chunk.bend = engine.bendSmoothed;
    chunk.pitch = v.pitch;
    chunk.frequency = fv;
    chunk.exponent = exponent;
}

// Oscillator o of the active voices, four voices side by side where the oscillator's runs allow it,
// each voice's run mixed into out[voice] with the bits of its own run. Voices do not touch each
// other's state.
void tickOscillatorAcrossVoices(Engine& engine, int o, const Patch& patch, const VoiceRenderSetup& setup, int n,
                                const OscOutput (&out)[kVoiceCount], const float* fv)
{
    const OscSettings s = plainOscSettings(patch.osc[o]);
    const bool stacked = stackedRoad(setup, o);
    double factor[kUnisonCopies] = {};
    if (stacked)  // the same for every voice
        stackedDetuneFactors(patch, setup, stackedDetune(engine), factor);
    if (s.type == OscType::Fm && stacked) {  // the copies of each voice are its lanes, four voices at a time
        StackedVoiceRun runs[kFmUnisonVoices];
        int waiting = 0;  // voices whose lanes are still to come
        for (int vi = 0; vi < kVoiceCount; ++vi) {
            if (!engine.voices[static_cast<std::size_t>(vi)].active)
                continue;
            runs[waiting++] = {&engine.voices[static_cast<std::size_t>(vi)].osc[o],
                               setup.pitchRatio[o] * static_cast<double>(fv[vi]), out[vi].left, out[vi].right,
                               out[vi].peak};
            if (waiting == kFmUnisonVoices) {
                tickStackedFmVoices(patch, o, engine.oscLevelSmoothed[o], setup, factor, n, runs, waiting);
                waiting = 0;
            }
        }
        if (waiting > 0)
            tickStackedFmVoices(patch, o, engine.oscLevelSmoothed[o], setup, factor, n, runs, waiting);
        return;
    }
    if (!(engine.oscLevelSmoothed[o] >= kOscSilentLevel))
        return;
    constexpr int kLanes = kFmLanes < kNoiseLanes ? kFmLanes : kNoiseLanes;
    constexpr int kMostLanes = kFmWideLanes > kLanes ? kFmWideLanes : kLanes;
    static_assert(kNoiseWideLanes <= kMostLanes);
    // FM and noise take eight voices at a time in their AVX2 forms.
    const int laneLimit = wideKernelsEnabled() ? (s.type == OscType::Fm ? kFmWideLanes : kNoiseWideLanes) : kLanes;
    float run[kMostLanes][kChunkSamples];
    OscState* states[kMostLanes];
    double f[kMostLanes];
    float* runs[kMostLanes];
    int voiceOf[kMostLanes];
    int lanes = 0;
    const auto flush = [&] {
        if (s.type == OscType::Fm)
            fmTickRunLanes(s, states, f, lanes, n, runs);
        else if (lanes == 1)
            noiseTickRun(*states[0], s.shape, s.position, n, runs[0]);
        else
            noiseTickRunLanes(states, lanes, s.shape, s.position, n, runs);
        for (int j = 0; j < lanes; ++j) {
            const OscOutput& to = out[voiceOf[j]];
            if (stacked)
                mixStackedNoiseRun(setup, o, engine.oscLevelSmoothed[o], run[j], n, to.left, to.right, *to.peak);
            else
                mixPlainRun(engine.oscLevelSmoothed[o], setup.panL[o], setup.panR[o], run[j], n, to.left, to.right,
                            *to.peak);
        }
        lanes = 0;
    };
    for (int vi = 0; vi < kVoiceCount; ++vi) {
        Voice& v = engine.voices[static_cast<std::size_t>(vi)];
        if (!v.active)
            continue;
        if (stacked && samplesSounding(v, setup, patch, n) < n) {  // ends within the chunk: on its own
            tickChunkOscillator(engine, vi, o, patch, setup, n, out[vi], fv[vi], factor);
            continue;
        }
        states[lanes] = &v.osc[o];
        f[lanes] = phaseIncrement(setup.pitchRatio[o] * static_cast<double>(fv[vi]), setup.sampleRate);
        runs[lanes] = run[lanes];
        voiceOf[lanes] = vi;
        if (++lanes == laneLimit)
            flush();
    }
    if (lanes > 0)
        flush();
}

}  // namespace

void renderVoiceChunk(Engine& engine, int voice, const Patch& patch, const VoiceRenderSetup& setup, int n,
                      VoiceChunk& chunk, bool listOnly)
{
    const float fv = beginVoiceChunk(engine, voice, patch, setup, chunk);
    float peakL[kOscCount] = {};
    float peakR[kOscCount] = {};
    if (setup.anyList)
        renderVoiceList(engine, voice, setup, n, chunk, peakL, peakR, listOnly);
    finishVoiceChunk(engine, voice, patch, setup, n, chunk, fv, peakL, peakR, listOnly);
}

void renderStackedRuns(Engine& engine, int voice, const Patch& patch, const VoiceRenderSetup& setup, int n,
                       const VoiceChunk& chunk, const int* osc, int count, float (*left)[kChunkSamples],
                       float (*right)[kChunkSamples])
{
    Voice& v = engine.voices[static_cast<std::size_t>(voice)];
    double factor[kUnisonCopies] = {};
    stackedDetuneFactors(patch, setup, stackedDetune(engine), factor);
    const int sounding = samplesSounding(v, setup, patch, n);
    for (int j = 0; j < count; ++j) {
        const int o = osc[j];
        // -0 is the sum's identity: each sample then holds the oscillator's contribution itself.
        std::fill(left[j], left[j] + kChunkSamples, -0.0f);
        std::fill(right[j], right[j] + kChunkSamples, -0.0f);
        float peak = 0.0f;
        tickStackedOscillator(patch, o, v.osc[o], engine.oscLevelSmoothed[o], setup,
                              setup.pitchRatio[o] * static_cast<double>(chunk.frequency), factor,
                              patch.osc[o].type == OscType::Noise ? sounding : n, left[j], right[j], peak);
    }
}

void renderStackedRunsAcrossVoices(Engine& engine, const Patch& patch, const VoiceRenderSetup& setup, int n,
                                   const VoiceChunk (&chunk)[kVoiceCount], const int* osc, int count)
{
    auto& left = engine.stackedRunL;
    auto& right = engine.stackedRunR;
    if (!engine.renderOptions.entryLanes) {
        for (int vi = 0; vi < kVoiceCount; ++vi)
            if (engine.voices[static_cast<std::size_t>(vi)].active)
                renderStackedRuns(engine, vi, patch, setup, n, chunk[vi], osc, count, left[vi], right[vi]);
        return;
    }
    float fv[kVoiceCount];
    float peak[kVoiceCount];  // not read: the runs' peaks are taken sample by sample
    for (int j = 0; j < count; ++j) {
        OscOutput out[kVoiceCount];
        for (int vi = 0; vi < kVoiceCount; ++vi) {
            out[vi] = {left[vi][j], right[vi][j], &peak[vi]};
            if (!engine.voices[static_cast<std::size_t>(vi)].active)
                continue;
            fv[vi] = chunk[vi].frequency;
            peak[vi] = 0.0f;
            std::fill(left[vi][j], left[vi][j] + kChunkSamples, -0.0f);
            std::fill(right[vi][j], right[vi][j] + kChunkSamples, -0.0f);
        }
        tickOscillatorAcrossVoices(engine, osc[j], patch, setup, n, out, fv);
    }
}

void renderVoiceChunks(Engine& engine, const Patch& patch, const VoiceRenderSetup& setup, int n,
                       VoiceChunk (&chunk)[kVoiceCount], bool listOnly)
{
    float fv[kVoiceCount];
    float peakL[kVoiceCount][kOscCount] = {};
    float peakR[kVoiceCount][kOscCount] = {};
    // A list-only chunk takes the bits of the sample-by-sample render, which the wide chunk kernel
    // does not give.
    const bool wide = wideKernelsEnabled() && !listOnly;
    EntryLane singles[kEntryLanes];
    int singleCount = 0;
    int singleVoice = 0;  // the voice of the last single
    for (int vi = 0; vi < kVoiceCount; ++vi) {
        if (!engine.voices[static_cast<std::size_t>(vi)].active)
            continue;
        fv[vi] = beginVoiceChunk(engine, vi, patch, setup, chunk[vi]);
        if (!setup.anyList)
            continue;
        // Voices whose list is one entry share the lanes; each voice's list is still rendered before
        // its other oscillators, and voices do not touch each other's state.
        const RenderEntry* list = engine.renderLists[vi];
        if (engine.renderListCount[vi] == 1 && listFitsEntryLanes(list, 1, setup.hires, wide)) {
            const int o = list[0].oscillator;
            singleVoice = vi;
            singles[singleCount++] = {list, chunk[vi].left, chunk[vi].right, &peakL[vi][o], &peakR[vi][o]};
            if (singleCount == kEntryLanes) {
                renderEntryLanes(singles, singleCount, n);
                singleCount = 0;
            }
        } else {
            renderVoiceList(engine, vi, setup, n, chunk[vi], peakL[vi], peakR[vi], listOnly);
        }
    }
    if (singleCount == 1)
        renderListSpan(singles[0].entry, 1, n, setup.hires, listOnly, singles[0].left, singles[0].right,
                       peakL[singleVoice], peakR[singleVoice]);
    else if (singleCount > 1)
        renderEntryLanes(singles, singleCount, n);

    for (int k = 0; k < setup.tickedCount && !listOnly; ++k) {
        const int o = setup.tickedOsc[k];
        OscOutput out[kVoiceCount];
        for (int vi = 0; vi < kVoiceCount; ++vi)
            out[vi] = chunkOutput(chunk[vi], o);
        tickOscillatorAcrossVoices(engine, o, patch, setup, n, out, fv);
    }
    for (int vi = 0; vi < kVoiceCount; ++vi)
        if (engine.voices[static_cast<std::size_t>(vi)].active)
            finishVoiceChunk(engine, vi, patch, setup, n, chunk[vi], fv[vi], peakL[vi], peakR[vi], true);
}

}  // namespace vantik
