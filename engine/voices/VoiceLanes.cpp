// The fast chunk's voice lanes: voices side by side in the four lanes of a vector, each computing
// what the sample-by-sample render computes for it, in the same order.

#include "engine/voices/VoiceLanes.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include <immintrin.h>

#include "engine/common/Clamp.h"
#include "engine/host/Engine.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/modulation/ModSources.h"
#include "engine/voices/VoiceChunk.h"
#include "engine/oscillators/VoiceRenderSetup.h"
#include "engine/voices/VoiceSampleContext.h"

namespace vantik {

namespace {

// What a fast chunk reads of the engine-wide controls, sample by sample.
struct FastChunkControls {
    float cutoff[kChunkSamples];
    float resonance[kChunkSamples];
    float modWheel[kChunkSamples];  // the macros follow from it
    bool steady = false;            // cutoff and resonance keep their bits over the chunk
};

// The loudest (voice, sample) of a fast chunk so far and what it publishes.
struct FastChunkLoudest {
    float env1 = -1.0f;
    int sample = -1;
    double cutoff = 0.0;
};

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Voices side by side in the four lanes of a vector for a fast chunk. Each lane computes with the
// same operations in the same order as envStep, modSlotTick and Svf::processLowPassFast, so every
// voice gets the bits it gets alone. The chunk runs in passes, as the voices' parts do not read
// each other: envelope 1 (which finds where voices end), the other envelopes, the slots, then the
// filters and the mix. A lane whose voice has ended keeps its envelopes as they were at its end.
// States are kept in the group for the chunk and put back into the voices at its end (the
// filters when a voice ends).
constexpr int kFastLanes = 4;
static_assert(kChunkSamples % kFastLanes == 0, "the lanes transpose four samples at a time");

struct FastLaneGroup {
    const float (&velGain)[kVoiceCount];
    const ModSetup& mod;
    int lanes;
    int laneBits;  // bit j: lane j holds a voice
    int voice[kFastLanes];
    Voice* v[kFastLanes];
    const VoiceChunk* chunk[kFastLanes];
    int endAt[kFastLanes];           // the sample at whose end the lane's voice stops, else kChunkSamples
    int firstEnd = kChunkSamples;    // the smallest endAt
    double sustainLevel[kEnvCount];  // envStep's clamped sustain
    // envStep as one formula, level + (target - level) x coefficient, with the target and coefficient
    // of each lane's stage (a release's level - level x c is the same with target 0); the stage
    // changes are checked per lane. Idle lanes keep their level.
    alignas(16) double target[kEnvCount][kFastLanes];
    alignas(16) double coefficient[kEnvCount][kFastLanes];
    int stageLanes[kEnvCount][5];  // bit j: lane j in the stage (EnvStage as index)
    alignas(16) double level[kEnvCount][kFastLanes];
    EnvStage stage[kEnvCount][kFastLanes];
    // From this sample on an envelope's levels are those in `level`: a step that changed nothing
    // in any lane found a fixed point (an idle or arrived sustain level) that lasts for the chunk.
    int steadyFrom[kEnvCount];
    // [0] left, [1] right; lanes beyond `lanes` stay 0 and are never read back.
    alignas(16) float s1[2][kFastLanes];
    alignas(16) float s2[2][kFastLanes];
    alignas(16) float a1[2][kFastLanes];
    alignas(16) float a2[2][kFastLanes];
    alignas(16) float a3[2][kFastLanes];
    alignas(16) double lastCutoff[2][kFastLanes];  // the filters' last arguments
    alignas(16) double lastResonance[2][kFastLanes];
    alignas(16) double lastRate[2][kFastLanes];
    float stealFade[kFastLanes];
    float lastOut[2][kFastLanes];
    float chunkEnv1[kFastLanes];
    FastChunkLoudest loudest[kFastLanes];
    alignas(16) double steadyCutoff[kFastLanes];            // the cutoffs when the controls hold still
    alignas(16) double cutoffs[kChunkSamples][kFastLanes];  // else by sample
    // Envelope 1 as a source and the other envelopes' levels (before steadyFrom) by sample and
    // lane; the used slots' outputs at each lane's loudest sample; the filtered and amplified
    // output by channel, sample and lane.
    alignas(16) float env1[kChunkSamples][kFastLanes];
    alignas(16) double levelAt[kChunkSamples][kEnvCount - 1][kFastLanes];
    float loudestSlot[kModSlotCount][kFastLanes];
    alignas(16) float out[2][kChunkSamples][kFastLanes];

    FastLaneGroup(Engine& e, const Patch& patch, const ModSetup& modSetup, const VoiceChunk (&chunks)[kVoiceCount],
                  const float (&gains)[kVoiceCount], const int* voices, int count)
        : velGain(gains), mod(modSetup), lanes(count), laneBits((1 << count) - 1)
    {
        for (int n = 0; n < kEnvCount; ++n) {
            sustainLevel[n] = clampSetting(patch.env[n].s, 0.0f, 1.0f);
            for (int& bits : stageLanes[n])
                bits = 0;
        }
        for (int j = 0; j < kFastLanes; ++j) {
            const bool real = j < lanes;
            endAt[j] = kChunkSamples;
            chunkEnv1[j] = -1.0f;
            Voice* voiceState = real ? &e.voices[static_cast<std::size_t>(voices[j])] : nullptr;
            if (real) {
                voice[j] = voices[j];
                v[j] = voiceState;
                chunk[j] = &chunks[voices[j]];
                stealFade[j] = voiceState->stealFade;
            }
            for (int n = 0; n < kEnvCount; ++n) {
                level[n][j] = real ? voiceState->env[n].level : 0.0;
                enterStage(n, j, real ? voiceState->env[n].stage : EnvStage::Idle);
            }
            for (int ch = 0; ch < 2; ++ch) {
                const Svf* f = real ? &voiceState->svf1[ch] : nullptr;
                s1[ch][j] = real ? f->stored1 : 0.0f;
                s2[ch][j] = real ? f->stored2 : 0.0f;
                a1[ch][j] = real ? f->a1f : 0.0f;
                a2[ch][j] = real ? f->a2f : 0.0f;
                a3[ch][j] = real ? f->a3f : 0.0f;
                lastCutoff[ch][j] = real ? f->lastCutoff : 0.0;
                lastResonance[ch][j] = real ? f->lastResonance : 0.0;
                lastRate[ch][j] = real ? f->lastSampleRate : 0.0;
                lastOut[ch][j] = real ? voiceState->lastOut[ch] : 0.0f;
            }
        }
    }

    // Lane j of envelope e takes stage st: its target, coefficient and stage bit.
    void enterStage(int e, int j, EnvStage st)
    {
        for (int& bits : stageLanes[e])
            bits &= ~(1 << j);
        const int index = static_cast<int>(st);
        stageLanes[e][index >= 0 && index <= 4 ? index : 0] |= 1 << j;
        stage[e][j] = st;
        const EnvCoefficients& c = mod.env[e];
        switch (st) {
        case EnvStage::Attack:
            target[e][j] = kEnvAttackTarget;
            coefficient[e][j] = static_cast<double>(c.attack);
            break;
        case EnvStage::Decay:
        case EnvStage::Sustain:
            target[e][j] = sustainLevel[e];
            coefficient[e][j] = static_cast<double>(c.decay);
            break;
        case EnvStage::Release:
            target[e][j] = 0.0;
            coefficient[e][j] = static_cast<double>(c.release);
            break;
        default:
            target[e][j] = 0.0;
            coefficient[e][j] = 0.0;
            break;
        }
    }

    // The lanes whose voice sounds at sample k.
    int liveAt(int k) const
    {
        if (k <= firstEnd)
            return laneBits;
        int live = 0;
        for (int j = 0; j < lanes; ++j)
            if (endAt[j] >= k)
                live |= 1 << j;
        return live;
    }

    // All-ones in the lanes whose bit is set.
    static __m128 laneMask(int bits)
    {
        return _mm_castsi128_ps(_mm_set_epi32(-((bits >> 3) & 1), -((bits >> 2) & 1), -((bits >> 1) & 1), -(bits & 1)));
    }
    static __m128d pairMask(int bits)
    {
        return _mm_castsi128_pd(
            _mm_set_epi64x(-static_cast<long long>((bits >> 1) & 1), -static_cast<long long>(bits & 1)));
    }

    // The first sample after k at which a lane's voice has ended that sounded at k, else n.
    int nextEnd(int k, int n) const
    {
        int next = n;
        for (int j = 0; j < lanes; ++j)
            if (endAt[j] >= k && endAt[j] + 1 < next)
                next = endAt[j] + 1;
        return next;
    }

    // envStep of envelope e over the chunk's n samples (two lanes per register). Envelope 1 also
    // finds the sample at which each voice ends; the others keep the lanes of ended voices still.
    void runEnvelope(int e, int n)
    {
        const __m128d lo = _mm_setzero_pd();
        const __m128d hi = _mm_set1_pd(static_cast<double>(kEnvSourceMax));
        const __m128d one = _mm_set1_pd(1.0);
        const __m128d signBit = _mm_set1_pd(-0.0);
        const __m128d reach = _mm_set1_pd(kEnvSustainReach);
        const __m128d silent = _mm_set1_pd(kEnvSilentLevel);
        const __m128d endLevel = _mm_set1_pd(static_cast<double>(kVoiceEndLevel));
        const __m128d sustain = _mm_set1_pd(sustainLevel[e]);
        const bool first = e == 0;
        int frozen = 0;           // lanes of ended voices (envelopes 2 to 4)
        int sounding = laneBits;  // lanes whose end envelope 1 has not found yet
        __m128d x[2] = {_mm_load_pd(&level[e][0]), _mm_load_pd(&level[e][2])};
        __m128d t[2], c[2], keep[2];
        int attack = 0, decay = 0, release = 0;
        bool still = false;  // some lane keeps its level
        const auto load = [&] {
            const int kept = stageLanes[e][static_cast<int>(EnvStage::Idle)] | frozen;
            for (int h = 0; h < 2; ++h) {
                t[h] = _mm_load_pd(&target[e][2 * h]);
                c[h] = _mm_load_pd(&coefficient[e][2 * h]);
                keep[h] = pairMask(kept >> (2 * h));
            }
            still = kept != 0;
            attack = stageLanes[e][static_cast<int>(EnvStage::Attack)] & ~frozen;
            decay = stageLanes[e][static_cast<int>(EnvStage::Decay)] & ~frozen;
            release = stageLanes[e][static_cast<int>(EnvStage::Release)] & ~frozen;
        };
        // The step of every lane; returns the bits of the two registers that it changed.
        const auto step = [&](auto blend) {
            int changed = 0;
            for (int h = 0; h < 2; ++h) {
                const __m128d before = x[h];
                x[h] = _mm_add_pd(before, _mm_mul_pd(_mm_sub_pd(t[h], before), c[h]));
                if constexpr (decltype(blend)::value)
                    x[h] = _mm_or_pd(_mm_and_pd(keep[h], before), _mm_andnot_pd(keep[h], x[h]));
                changed |=
                    _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castpd_si128(x[h]), _mm_castpd_si128(before))) ^ 0xffff;
            }
            return changed;
        };
        const auto put = [&](int k) {
            if (first) {
                // clampSetting(level, 0, kEnvSourceMax): max(x, lo) takes lo for a NaN, as the clamp does.
                const __m128d l01 = _mm_min_pd(_mm_max_pd(x[0], lo), hi);
                const __m128d l23 = _mm_min_pd(_mm_max_pd(x[1], lo), hi);
                _mm_store_ps(env1[k], _mm_movelh_ps(_mm_cvtpd_ps(l01), _mm_cvtpd_ps(l23)));
            } else {
                _mm_store_pd(&levelAt[k][e - 1][0], x[0]);
                _mm_store_pd(&levelAt[k][e - 1][2], x[1]);
            }
        };
        // After a step at k that changed nothing, the levels stay for the rest of the chunk.
        const auto settle = [&](int k) {
            steadyFrom[e] = k + 1;
            if (first)
                for (int rest = k + 1; rest < n; ++rest)
                    _mm_store_ps(env1[rest], _mm_load_ps(env1[k]));
        };
        load();
        steadyFrom[e] = n;
        int k = 0;
        while (k < n) {
            if (!first && k > firstEnd) {
                const int ended = laneBits & ~liveAt(k);
                if (ended != frozen) {
                    frozen = ended;
                    load();
                }
            }
            // Where every stepping lane decays or holds its sustain (the same step) no voice ends, as
            // envelope 1 has no idle lane left to end, and the only stage change is a decay
            // arriving at its sustain, which leaves the step as it is: the plain step up to the
            // next voice's end, noting the arrivals and looking for a fixed point every fourth
            // sample.
            if ((attack | release) == 0
                && (!first || (stageLanes[0][static_cast<int>(EnvStage::Idle)] & sounding) == 0)) {
                const int spanEnd = first ? n : nextEnd(k, n);
                int arrived = 0;
                const auto span = [&](auto blend, auto decays) {
                    const auto note = [&] {
                        if constexpr (decltype(decays)::value)
                            arrived |=
                                _mm_movemask_pd(_mm_cmplt_pd(_mm_andnot_pd(signBit, _mm_sub_pd(x[0], sustain)), reach))
                                | (_mm_movemask_pd(
                                       _mm_cmplt_pd(_mm_andnot_pd(signBit, _mm_sub_pd(x[1], sustain)), reach))
                                   << 2);
                    };
                    for (; k + 4 <= spanEnd; k += 4) {
                        for (int i = 0; i < 3; ++i) {
                            step(blend);
                            note();
                            put(k + i);
                        }
                        const int changed = step(blend);
                        note();
                        put(k + 3);
                        if (changed == 0) {
                            settle(k + 3);
                            k = n;
                            return;
                        }
                    }
                    for (; k < spanEnd; ++k) {
                        step(blend);
                        note();
                        put(k);
                    }
                };
                if (decay != 0) {
                    if (still)
                        span(std::true_type{}, std::true_type{});
                    else
                        span(std::false_type{}, std::true_type{});
                } else {
                    if (still)
                        span(std::true_type{}, std::false_type{});
                    else
                        span(std::false_type{}, std::false_type{});
                }
                arrived &= decay;
                if (arrived != 0) {
                    for (int j = 0; j < kFastLanes; ++j)
                        if ((arrived & (1 << j)) != 0)
                            enterStage(e, j, EnvStage::Sustain);  // the level is not snapped
                    load();
                }
                continue;
            }
            int reachedOne = 0, reachedSustain = 0, fellSilent = 0;
            int changed = step(std::true_type{});
            for (int h = 0; h < 2; ++h) {
                if (attack != 0)
                    reachedOne |= _mm_movemask_pd(_mm_cmpge_pd(x[h], one)) << (2 * h);
                if (decay != 0)
                    reachedSustain |=
                        _mm_movemask_pd(_mm_cmplt_pd(_mm_andnot_pd(signBit, _mm_sub_pd(x[h], sustain)), reach))
                        << (2 * h);
                if (release != 0)
                    fellSilent |= _mm_movemask_pd(_mm_cmplt_pd(x[h], silent)) << (2 * h);
            }
            // The stage changes of envStep, from the stages before this step.
            reachedOne &= attack;
            reachedSustain &= decay;
            fellSilent &= release;
            if ((reachedOne | reachedSustain | fellSilent) != 0) {
                _mm_store_pd(&level[e][0], x[0]);
                _mm_store_pd(&level[e][2], x[1]);
                for (int j = 0; j < kFastLanes; ++j) {
                    const int bit = 1 << j;
                    if ((reachedOne & bit) != 0) {
                        level[e][j] = 1.0;
                        enterStage(e, j, EnvStage::Decay);
                    } else if ((reachedSustain & bit) != 0) {
                        enterStage(e, j, EnvStage::Sustain);  // the level is not snapped
                    } else if ((fellSilent & bit) != 0) {
                        level[e][j] = 0.0;
                        enterStage(e, j, EnvStage::Idle);
                    }
                }
                x[0] = _mm_load_pd(&level[e][0]);
                x[1] = _mm_load_pd(&level[e][2]);
                load();
                changed = 1;
            }
            put(k);
            if (first) {
                // finishVoiceSample's end of the voice.
                const int idle = stageLanes[0][static_cast<int>(EnvStage::Idle)] & sounding;
                if (idle != 0) {
                    const int quiet = (_mm_movemask_pd(_mm_cmple_pd(x[0], endLevel))
                                       | (_mm_movemask_pd(_mm_cmple_pd(x[1], endLevel)) << 2))
                                      & idle;
                    for (int j = 0; j < lanes; ++j)
                        if ((quiet & (1 << j)) != 0) {
                            endAt[j] = k;
                            firstEnd = std::min(firstEnd, k);
                        }
                    sounding &= ~quiet;
                }
            }
            if (changed == 0) {
                settle(k);
                break;
            }
            ++k;
        }
        _mm_store_pd(&level[e][0], x[0]);
        _mm_store_pd(&level[e][2], x[1]);
    }

    // The used slots of every lane, sample by sample while its voice sounds, keeping their outputs
    // at the lane's loudest sample (findLoudest first).
    void runSlots(const Patch& patch, int n)
    {
        for (int j = 0; j < lanes; ++j) {
            Voice& vj = *v[j];
            const int last = std::min(endAt[j], n - 1);
            for (int k = 0; k <= last; ++k)
                for (int m = 0; m < kModSlotCount; ++m)
                    if (mod.slotUsed[m]) {
                        const float value = modSlotTick(patch.mod[m], mod.slot[m], vj.slotPhase[m], vj.slotHeld[m],
                                                        vj.slotStepValue[m], vj.slotStep[m], vj.osc[0].randomState);
                        if (k == loudest[j].sample)
                            loudestSlot[m][j] = value;
                    }
        }
    }

    // chunkEnv1 and the loudest sample of every lane from envelope 1.
    void findLoudest(int n)
    {
        __m128 high = _mm_set1_ps(-1.0f);
        __m128 best = _mm_set1_ps(-1.0f);
        __m128i bestAt = _mm_set1_epi32(-1);
        const int moving = std::min(steadyFrom[0], n);
        for (int k = 0; k < moving; ++k) {
            const int live = liveAt(k);
            if (live == 0)
                break;
            const __m128 env = _mm_load_ps(env1[k]);
            const __m128 liveLanes = laneMask(live);
            // std::max(chunkEnv1, env1c) for the sounding lanes; envelope sources are never NaN.
            high = _mm_or_ps(_mm_and_ps(liveLanes, _mm_max_ps(env, high)), _mm_andnot_ps(liveLanes, high));
            const int louder = _mm_movemask_ps(_mm_cmpge_ps(env, best)) & live;
            if (louder != 0) {
                const __m128 take = laneMask(louder);
                best = _mm_or_ps(_mm_and_ps(take, env), _mm_andnot_ps(take, best));
                const __m128i takeInt = _mm_castps_si128(take);
                bestAt = _mm_or_si128(_mm_and_si128(takeInt, _mm_set1_epi32(k)), _mm_andnot_si128(takeInt, bestAt));
            }
        }
        alignas(16) float highs[kFastLanes];
        alignas(16) float bests[kFastLanes];
        alignas(16) int at[kFastLanes];
        _mm_store_ps(highs, high);
        _mm_store_ps(bests, best);
        _mm_store_si128(reinterpret_cast<__m128i*>(at), bestAt);
        for (int j = 0; j < lanes; ++j) {
            // A steady envelope 1: every later sample while the voice sounds gives the same value.
            const int last = std::min(endAt[j], n - 1);
            if (last >= moving) {
                const float c = env1[moving][j];
                highs[j] = std::max(highs[j], c);
                if (c >= bests[j]) {
                    bests[j] = c;
                    at[j] = last;
                }
            }
            chunkEnv1[j] = highs[j];
            loudest[j].env1 = bests[j];
            loudest[j].sample = at[j];
        }
    }

    // Svf::update on lane j's filter of channel ch; afterwards the lane's coefficients and last
    // arguments are the filter's again.
    void update(int j, int ch, double cutoff, double resonance, double rate)
    {
        Svf& f = v[j]->svf1[ch];
        f.update(cutoff, resonance, rate);
        a1[ch][j] = f.a1f;
        a2[ch][j] = f.a2f;
        a3[ch][j] = f.a3f;
        lastCutoff[ch][j] = f.lastCutoff;
        lastResonance[ch][j] = f.lastResonance;
        lastRate[ch][j] = f.lastSampleRate;
    }

    // True when Svf::update would return at once for every lane in live, both channels.
    bool argumentsUnchanged(__m128d cutoff01, __m128d cutoff23, double resonance, double rate, int live) const
    {
        const __m128d res = _mm_set1_pd(resonance);
        const __m128d sr = _mm_set1_pd(rate);
        int same = 0xf;
        for (int ch = 0; ch < 2; ++ch) {
            const __m128d e01 = _mm_and_pd(_mm_cmpeq_pd(cutoff01, _mm_load_pd(&lastCutoff[ch][0])),
                                           _mm_and_pd(_mm_cmpeq_pd(res, _mm_load_pd(&lastResonance[ch][0])),
                                                      _mm_cmpeq_pd(sr, _mm_load_pd(&lastRate[ch][0]))));
            const __m128d e23 = _mm_and_pd(_mm_cmpeq_pd(cutoff23, _mm_load_pd(&lastCutoff[ch][2])),
                                           _mm_and_pd(_mm_cmpeq_pd(res, _mm_load_pd(&lastResonance[ch][2])),
                                                      _mm_cmpeq_pd(sr, _mm_load_pd(&lastRate[ch][2]))));
            same &= _mm_movemask_pd(e01) | (_mm_movemask_pd(e23) << 2);
        }
        return (same & live) == live;
    }

    // Lane j's filters, output and steal fade back into its voice.
    void storeFilterLane(int j)
    {
        for (int ch = 0; ch < 2; ++ch) {
            v[j]->svf1[ch].stored1 = s1[ch][j];
            v[j]->svf1[ch].stored2 = s2[ch][j];
            v[j]->lastOut[ch] = lastOut[ch][j];
        }
        v[j]->stealFade = stealFade[j];
    }

    // The filters and amplifier of every sample; the mix of the samples where a voice fades or
    // ends. Returns the first sample from which the plain mix of out is left to mixPlain.
    int runFilters(SampleContext& ctx, const FastChunkControls& controls, float* mixL, float* mixR, int n)
    {
        const VoiceRenderSetup& setup = ctx.setup;
        const double rate = setup.sampleRate;
        const float fadeMul = setup.fadeMul;

        alignas(16) double key[kFastLanes];
        alignas(16) float gain[kFastLanes];
        static constexpr float kSilence[kChunkSamples] = {};
        const float* inL[kFastLanes];
        const float* inR[kFastLanes];
        for (int j = 0; j < kFastLanes; ++j) {
            key[j] = j < lanes ? chunk[j]->keyFactor : 1.0;
            gain[j] = j < lanes ? velGain[voice[j]] : 0.0f;
            inL[j] = j < lanes ? chunk[j]->left : kSilence;
            inR[j] = j < lanes ? chunk[j]->right : kSilence;
        }
        // The inputs by sample and lane, in out until the outputs take their place.
        for (int ch = 0; ch < 2; ++ch) {
            const float* const* in = ch == 0 ? inL : inR;
            for (int k = 0; k < n; k += 4) {
                __m128 r0 = _mm_loadu_ps(in[0] + k);
                __m128 r1 = _mm_loadu_ps(in[1] + k);
                __m128 r2 = _mm_loadu_ps(in[2] + k);
                __m128 r3 = _mm_loadu_ps(in[3] + k);
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                _mm_store_ps(out[ch][k], r0);
                _mm_store_ps(out[ch][k + 1], r1);
                _mm_store_ps(out[ch][k + 2], r2);
                _mm_store_ps(out[ch][k + 3], r3);
            }
        }
        const __m128d key01 = _mm_load_pd(&key[0]);
        const __m128d key23 = _mm_load_pd(&key[2]);
        const __m128d lowest = _mm_set1_pd(kMinCutoffHz);
        const __m128d highest = _mm_set1_pd(kMaxCutoffRatio * rate);
        const __m128 velocity = _mm_load_ps(gain);
        const __m128 two = _mm_set1_ps(2.0f);
        const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
        const __m128 signBit = _mm_set1_ps(-0.0f);

        __m128 st1[2] = {_mm_load_ps(s1[0]), _mm_load_ps(s1[1])};
        __m128 st2[2] = {_mm_load_ps(s2[0]), _mm_load_ps(s2[1])};
        __m128 c1[2] = {_mm_load_ps(a1[0]), _mm_load_ps(a1[1])};
        __m128 c2[2] = {_mm_load_ps(a2[0]), _mm_load_ps(a2[1])};
        __m128 c3[2] = {_mm_load_ps(a3[0]), _mm_load_ps(a3[1])};
        bool argumentsMatch = false;  // the filters' last arguments are this sample's
        float previousCutoff = 0.0f;
        float previousResonance = 0.0f;

        // clampCutoff(cutoff x key factor): max(x, lo) then min(x, hi) as its two comparisons.
        __m128d cutoff01 = _mm_setzero_pd();
        __m128d cutoff23 = _mm_setzero_pd();
        float resonance = 0.0f;
        const auto cutoffsFor = [&](float cutoff) {
            const __m128d cut = _mm_set1_pd(static_cast<double>(cutoff));
            cutoff01 = _mm_min_pd(_mm_max_pd(_mm_mul_pd(cut, key01), lowest), highest);
            cutoff23 = _mm_min_pd(_mm_max_pd(_mm_mul_pd(cut, key23), lowest), highest);
        };
        if (controls.steady) {
            cutoffsFor(controls.cutoff[0]);
            _mm_store_pd(&steadyCutoff[0], cutoff01);
            _mm_store_pd(&steadyCutoff[2], cutoff23);
            resonance = clampSetting(controls.resonance[0], 0.0f, kMaxResonance);
        }

        const bool ending = firstEnd < n;
        bool fading = false;
        for (int j = 0; j < lanes; ++j)
            fading = fading || stealFade[j] > kStealFadeFloor;

        int plainFrom = n;
        int live = laneBits;
        for (int k = 0; k < n; ++k) {
            if (k > firstEnd) {
                live = liveAt(k);
                if (live == 0)
                    break;
            }
            if (!controls.steady) {
                cutoffsFor(controls.cutoff[k]);
                _mm_store_pd(&cutoffs[k][0], cutoff01);
                _mm_store_pd(&cutoffs[k][2], cutoff23);
                resonance = clampSetting(controls.resonance[k], 0.0f, kMaxResonance);
            }

            // The same controls as the sample before give every lane the same arguments again.
            const bool sameControls =
                argumentsMatch
                && (controls.steady
                    || (controls.cutoff[k] == previousCutoff && controls.resonance[k] == previousResonance));
            previousCutoff = controls.cutoff[k];
            previousResonance = controls.resonance[k];
            argumentsMatch = sameControls || argumentsUnchanged(cutoff01, cutoff23, resonance, rate, live);
            if (!argumentsMatch) {
                alignas(16) double cut[kFastLanes];
                _mm_store_pd(&cut[0], cutoff01);
                _mm_store_pd(&cut[2], cutoff23);
                for (int ch = 0; ch < 2; ++ch) {
                    _mm_store_ps(a1[ch], c1[ch]);
                    _mm_store_ps(a2[ch], c2[ch]);
                    _mm_store_ps(a3[ch], c3[ch]);
                }
                for (int j = 0; j < lanes; ++j)
                    if ((live & (1 << j)) != 0)
                        for (int ch = 0; ch < 2; ++ch)
                            update(j, ch, cut[j], resonance, rate);
                for (int ch = 0; ch < 2; ++ch) {
                    c1[ch] = _mm_load_ps(a1[ch]);
                    c2[ch] = _mm_load_ps(a2[ch]);
                    c3[ch] = _mm_load_ps(a3[ch]);
                }
                argumentsMatch = argumentsUnchanged(cutoff01, cutoff23, resonance, rate, live);
            }

            const __m128 ampv = _mm_mul_ps(_mm_load_ps(env1[k]), velocity);
#pragma GCC unroll 2
            for (int ch = 0; ch < 2; ++ch) {
                const __m128 x = _mm_load_ps(out[ch][k]);
                // Svf::processLowPassFast, lane by lane.
                const __m128 d = _mm_sub_ps(x, st2[ch]);
                const __m128 bp = _mm_add_ps(_mm_mul_ps(c1[ch], st1[ch]), _mm_mul_ps(c2[ch], d));
                const __m128 lp = _mm_add_ps(_mm_add_ps(st2[ch], _mm_mul_ps(c2[ch], st1[ch])), _mm_mul_ps(c3[ch], d));
                st1[ch] = _mm_sub_ps(_mm_mul_ps(two, bp), st1[ch]);
                st2[ch] = _mm_sub_ps(_mm_mul_ps(two, lp), st2[ch]);
                _mm_store_ps(out[ch][k], _mm_mul_ps(lp, ampv));
                const int finite = _mm_movemask_ps(_mm_cmplt_ps(_mm_andnot_ps(signBit, lp), infinity));
                if ((finite & live) != live) {
                    alignas(16) float amp[kFastLanes];
                    _mm_store_ps(amp, ampv);
                    _mm_store_ps(s1[ch], st1[ch]);
                    _mm_store_ps(s2[ch], st2[ch]);
                    for (int j = 0; j < lanes; ++j)
                        if ((live & ~finite & (1 << j)) != 0) {
                            Svf& f = v[j]->svf1[ch];
                            f.reset();
                            s1[ch][j] = f.stored1;
                            s2[ch][j] = f.stored2;
                            lastCutoff[ch][j] = f.lastCutoff;
                            lastResonance[ch][j] = f.lastResonance;
                            lastRate[ch][j] = f.lastSampleRate;
                            out[ch][k][j] = 0.0f * amp[j];  // processLowPassFast's 0, then the amplifier
                        }
                    st1[ch] = _mm_load_ps(s1[ch]);
                    st2[ch] = _mm_load_ps(s2[ch]);
                    argumentsMatch = false;
                }
            }

            if (!ending && !fading) {
                if (plainFrom == n)
                    plainFrom = k;
                continue;
            }
            // The steal fade, the end of a voice and the mix, voice by voice in index order.
            float accL = mixL[k];
            float accR = mixR[k];
            fading = false;
            for (int j = 0; j < lanes; ++j) {
                if ((live & (1 << j)) == 0)
                    continue;
                float outL = out[0][k][j];
                float outR = out[1][k][j];
                if (stealFade[j] > kStealFadeFloor) {
                    outL += stealFade[j] * v[j]->heldOut[0];
                    outR += stealFade[j] * v[j]->heldOut[1];
                    stealFade[j] *= fadeMul;
                    fading = true;
                }
                lastOut[0][j] = outL;
                lastOut[1][j] = outR;
                accL += outL;
                accR += outR;
                if (endAt[j] == k) {
                    v[j]->active = false;
                    for (int ch = 0; ch < 2; ++ch) {
                        _mm_store_ps(s1[ch], st1[ch]);
                        _mm_store_ps(s2[ch], st2[ch]);
                    }
                    storeFilterLane(j);
                }
            }
            mixL[k] = accL;
            mixR[k] = accR;
        }
        for (int ch = 0; ch < 2; ++ch) {
            _mm_store_ps(s1[ch], st1[ch]);
            _mm_store_ps(s2[ch], st2[ch]);
        }
        if (plainFrom < n)
            for (int j = 0; j < lanes; ++j) {
                lastOut[0][j] = out[0][n - 1][j];
                lastOut[1][j] = out[1][n - 1][j];
            }
        return plainFrom;
    }

    // The mix of out from sample `from` on: per sample the voices in index order, four samples at
    // a time.
    void mixPlain(float* mixL, float* mixR, int from, int n)
    {
        for (int ch = 0; ch < 2; ++ch) {
            float* mix = ch == 0 ? mixL : mixR;
            int k = from;
            for (; k + 4 <= n; k += 4) {
                __m128 r0 = _mm_load_ps(out[ch][k]);
                __m128 r1 = _mm_load_ps(out[ch][k + 1]);
                __m128 r2 = _mm_load_ps(out[ch][k + 2]);
                __m128 r3 = _mm_load_ps(out[ch][k + 3]);
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                __m128 acc = _mm_add_ps(_mm_loadu_ps(mix + k), r0);
                if (lanes > 1)
                    acc = _mm_add_ps(acc, r1);
                if (lanes > 2)
                    acc = _mm_add_ps(acc, r2);
                if (lanes > 3)
                    acc = _mm_add_ps(acc, r3);
                _mm_storeu_ps(mix + k, acc);
            }
            for (; k < n; ++k) {
                float acc = mix[k];
                for (int j = 0; j < lanes; ++j)
                    acc += out[ch][k][j];
                mix[k] = acc;
            }
        }
    }

    void render(SampleContext& ctx, const FastChunkControls& controls, float* mixL, float* mixR, int n)
    {
        for (int e = 0; e < kEnvCount; ++e)
            runEnvelope(e, n);
        findLoudest(n);
        const ModSetup& m = ctx.setup.mod;
        if (m.slotUsed[0] || m.slotUsed[1] || m.slotUsed[2] || m.slotUsed[3])
            runSlots(ctx.patch, n);
        const int plainFrom = runFilters(ctx, controls, mixL, mixR, n);
        mixPlain(mixL, mixR, plainFrom, n);
        for (int j = 0; j < lanes; ++j) {
            for (int e = 0; e < kEnvCount; ++e)
                v[j]->env[e] = {stage[e][j], level[e][j]};
            if (endAt[j] >= n)
                storeFilterLane(j);
            if (loudest[j].sample >= 0)
                loudest[j].cutoff = controls.steady ? steadyCutoff[j] : cutoffs[loudest[j].sample][j];
        }
    }

    // Source m of lane j at its loudest sample, as modSourcesTick gives it (the macros aside).
    float loudestSource(const ModSetup& setup, int m, int j) const
    {
        const int k = loudest[j].sample;
        if (m == ModSource::Env1)
            return env1[k][j];
        if (m < ModSource::Slot1) {
            const int e = m - ModSource::Env1;
            const double l = k < steadyFrom[e] ? levelAt[k][e - 1][j] : level[e][j];
            return static_cast<float>(clampSetting(l, 0.0, static_cast<double>(kEnvSourceMax)));
        }
        const int slot = m - ModSource::Slot1;
        return setup.slotUsed[slot] ? loudestSlot[slot][j] : 0.0f;
    }
};

}  // namespace

// A chunk that takes the fast path from its first sample to its last, rendered four voices at a
// time: each group runs all its samples at once, so its filter and envelope states stay in
// registers. Every voice computes what the sample-by-sample loop computes, in the same order; the
// mix adds the voices of one sample in index order, and the meters receive what the loop would
// leave in them. mixL and mixR point at the chunk's first sample; the engine's smoothed controls
// are at that sample. Returns false, with nothing changed, when the drive is not off for the whole
// chunk.
bool renderFastChunk(SampleContext& ctx, const VoiceChunk (&chunk)[kVoiceCount], const float (&velGain)[kVoiceCount],
                     float* mixL, float* mixR, int n)
{
    Engine& e = ctx.engine;
    const Patch& patch = ctx.patch;
    const VoiceRenderSetup& setup = ctx.setup;

    const float saved[] = {e.bendSmoothed,  e.modWheelSmoothed, e.cutoffSmoothed,     e.resonanceSmoothed,
                           e.driveSmoothed, e.cutoff2Smoothed,  e.resonance2Smoothed, e.detuneSmoothed};
    FastChunkControls controls;
    bool fast = true;
    bool moving = true;  // a step of the controls may still change them
    for (int k = 0; k < n && fast; ++k) {
        if (k > 0 && moving)
            moving = smoothControls(e, patch, setup);
        fast = e.driveSmoothed <= kOffThreshold;
        controls.cutoff[k] = e.cutoffSmoothed;
        controls.resonance[k] = e.resonanceSmoothed;
        controls.modWheel[k] = e.modWheelSmoothed;
    }
    if (!fast) {
        e.bendSmoothed = saved[0];
        e.modWheelSmoothed = saved[1];
        e.cutoffSmoothed = saved[2];
        e.resonanceSmoothed = saved[3];
        e.driveSmoothed = saved[4];
        e.cutoff2Smoothed = saved[5];
        e.resonance2Smoothed = saved[6];
        e.detuneSmoothed = saved[7];
        return false;
    }
    controls.steady = true;
    for (int k = 1; k < n && controls.steady; ++k)
        controls.steady =
            sameBits(controls.cutoff[k], controls.cutoff[0]) && sameBits(controls.resonance[k], controls.resonance[0]);

    std::fill(mixL, mixL + n, 0.0f);
    std::fill(mixR, mixR + n, 0.0f);
    int active[kVoiceCount];
    int activeCount = 0;
    for (int vi = 0; vi < kVoiceCount; ++vi)
        if (e.voices[static_cast<std::size_t>(vi)].active)
            active[activeCount++] = vi;

    FastChunkLoudest loudest;
    float loudestSrc[kModSourceCount] = {};
    for (int first = 0; first < activeCount; first += kFastLanes) {
        FastLaneGroup group(e, patch, setup.mod, chunk, velGain, active + first,
                            std::min(kFastLanes, activeCount - first));
        group.render(ctx, controls, mixL, mixR, n);
        for (int j = 0; j < group.lanes; ++j) {
            const FastChunkLoudest& mine = group.loudest[j];
            if (group.chunkEnv1[j] >= 0.0f)
                raiseChunkMeters(ctx.meters, setup, *group.chunk[j], group.chunkEnv1[j]);
            // The loop publishes the last (sample, voice) pair that reaches the chunk's largest envelope 1:
            // later samples win, and within a sample later voices.
            if (mine.sample >= 0
                && (mine.env1 > loudest.env1 || (mine.env1 == loudest.env1 && mine.sample >= loudest.sample))) {
                loudest = mine;
                for (int m = 0; m < ModSource::Macro1; ++m)
                    loudestSrc[m] = group.loudestSource(setup.mod, m, j);
            }
        }
    }
    if (loudest.sample >= 0) {
        float macros[kMacroCount];
        macroSourceValues(patch, controls.modWheel[loudest.sample], macros);
        for (int m = 0; m < kMacroCount; ++m)
            loudestSrc[ModSource::Macro1 + m] = macros[m];
        ctx.publishIfLoudest(loudestSrc, loudest.cutoff);
    }
    ctx.meters.activeVoices() = std::max(ctx.meters.activeVoices(), activeCount);
    return true;
}

}  // namespace vantik
