#pragma once

// A voice's oscillators rendered ahead for up to 32 samples: its render list and its plain noise
// and FM oscillators, with each oscillator's peak over the chunk. Used only while nothing moves
// the voice's pitch, so rendering ahead gives what the sample-by-sample render would.

#include "engine/oscillators/RenderList.h"
#include "engine/voices/Voice.h"
#include "engine/oscillators/VoiceRenderSetup.h"

namespace vantik {

struct Engine;
struct Patch;

constexpr int kChunkSamples = kRenderMaxSpan;

struct VoiceChunk {
    float left[kChunkSamples];
    float right[kChunkSamples];
    float peak[kOscCount];  // largest |left| or |right| contribution per oscillator
    double keyFactor;       // filter key tracking at the chunk's first sample
    // What the voice's previous chunk of the same render call worked out, reused while its inputs
    // are equal (the same inputs give the same values).
    bool known = false;
    float bend = 0.0f;  // fv from bend and pitch
    double pitch = 0.0;
    float frequency = 0.0f;
    double exponent = 0.0;  // keyFactor from its exponent
};

// Fills chunk with n samples (1..32) of voice `voice`'s oscillators; rebuilds its render list
// and, without a glide, puts its pitch on its note first. With listOnly the chunk holds the list
// alone, with the bits its sample-by-sample render gives, and the ticked oscillators are left to
// the caller (and their peaks at 0).
void renderVoiceChunk(Engine& engine, int voice, const Patch& patch, const VoiceRenderSetup& setup, int n,
                      VoiceChunk& chunk, bool listOnly = false);

// renderVoiceChunk for every active voice at once (chunk is indexed by voice): the same results,
// with the table reads of several voices side by side where that gives the same bits.
void renderVoiceChunks(Engine& engine, const Patch& patch, const VoiceRenderSetup& setup, int n,
                       VoiceChunk (&chunk)[kVoiceCount], bool listOnly = false);

// For a chunk of the list only (after renderVoiceChunk or renderVoiceChunks): n samples of the
// voice's stacked oscillators osc[0, count) into runs left[j] / right[j], each sample the bits
// renderGeneralOscillator gives that oscillator (a silent one, and samples after the voice's end,
// hold -0, which adds nothing). Noise states end where the sample-by-sample render leaves them;
// FM phases of a voice that ends within the chunk run on to its end, as in a full chunk (a voice
// takes new phases when it starts again).
void renderStackedRuns(Engine& engine, int voice, const Patch& patch, const VoiceRenderSetup& setup, int n,
                       const VoiceChunk& chunk, const int* osc, int count, float (*left)[kChunkSamples],
                       float (*right)[kChunkSamples]);

// renderStackedRuns for every active voice into the engine's stackedRunL / stackedRunR, the same
// oscillator of several voices side by side where that gives each voice the bits of its own runs;
// with the entry lanes off, voice by voice.
void renderStackedRunsAcrossVoices(Engine& engine, const Patch& patch, const VoiceRenderSetup& setup, int n,
                                   const VoiceChunk (&chunk)[kVoiceCount], const int* osc, int count);

// The samples of a chunk of n that the voice sounds for: all of them, unless envelope 1 dies away
// within them (the voice's last sample still sounds). The render steps envelope 1 the same way.
int samplesSounding(const Voice& v, const VoiceRenderSetup& setup, const Patch& patch, int n);

// Whether oscillator o of the setup renders ahead as a stacked one.
bool stackedRoad(const VoiceRenderSetup& setup, int o);

// A list over a chunk and for one sample: the wide kernels where the processor has them, else the
// scalar entry render.
void renderListChunk(const RenderEntry* list, int count, int n, bool hires, float* left, float* right, float* peakL,
                     float* peakR);
void renderListSample(const RenderEntry* list, int count, bool hires, float& left, float& right, float* sumL,
                      float* sumR);

}  // namespace vantik
