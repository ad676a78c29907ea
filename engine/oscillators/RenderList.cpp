#include "engine/oscillators/RenderList.h"

#include <algorithm>
#include <cmath>

#include "engine/host/Engine.h"
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/UnisonSpread.h"
#include "engine/voices/Voice.h"
#include "engine/wavetables/Bank.h"
#include "patch/Patch.h"

namespace vantik {

namespace {

constexpr float kSilentLevel = 0.00005f;  // smoothed levels below this get no entries
}  // namespace

int renderListCopies(int unisonCount, float blend)
{
    return unisonCount >= 2 && blend > kUnisonAudibleBlend ? std::min(unisonCount, kUnisonCopies) : 1;
}

int fillRenderList(RenderEntry* list, Voice& voice, const RenderListInputs& in)
{
    const Patch& patch = *in.patch;
    const int copies = renderListCopies(in.unisonCount, patch.unison.blend);
    const double copyNorm = 1.0 / std::sqrt(static_cast<double>(copies));
    const wt::Bank& bank = wt::Bank::instance();

    int count = 0;
    for (int i = 0; i < kOscCount && count < kRenderListCapacity; ++i) {
        if (!in.listFlags[i])
            continue;
        float level = in.oscLevel[i];
        if (!(level >= kSilentLevel))
            continue;
        level = std::min(level, 1.0f);

        const OscSettings& osc = patch.osc[i];
        const wt::BankTable& table = bank.table(oscTableSlot(osc.type, osc.shape));
        const FrameChoice frames = chooseFrames(table.frames, osc.position);

        const double base = in.pitchRatio[i] * static_cast<double>(in.voiceFrequency);
        OscState& state = voice.osc[i];
        for (int j = 0; j < copies && count < kRenderListCapacity; ++j) {
            const UnisonCopy copy = unisonCopy(j, copies, base, in.detune, osc.pan, patch.unison);
            const int mip = wt::Bank::mipLevel(std::max(copy.frequency, 1.0), in.bandLimit);

            RenderEntry& e = list[count++];
            e.frameA = table.level(frames.frame0, mip);
            e.frameB = table.level(frames.frame1, mip);
            e.crossfade = frames.crossfade;
            e.gainL = static_cast<float>(copy.gainL * level * copyNorm);
            e.gainR = static_cast<float>(copy.gainR * level * copyNorm);
            e.phase = j == 0 ? &state.phase : &state.unisonPhase[j];
            e.increment = copy.frequency / in.sampleRate;
            e.oscillator = i;
        }
    }
    return count;
}

bool runsByOscillator(const RenderEntry* entries, int count) noexcept
{
    std::uint32_t seen = 0;
    for (int k = 0; k < count; ++k) {
        const int o = entries[k].oscillator;
        if (k > 0 && o == entries[k - 1].oscillator)
            continue;
        if (o < 0 || o >= kRenderOscillators || (seen & (1u << o)) != 0)
            return false;
        seen |= 1u << o;
    }
    return true;
}

void renderEntriesScalarSample(const RenderEntry* entries, int count, bool hires, float& outL, float& outR, float* sumL,
                               float* sumR)
{
    float left = outL;
    float right = outR;
    for (int k = 0; k < count; ++k)
        renderEntryScalar(entries[k], hires, left, right, sumL, sumR);
    outL = left;
    outR = right;
}

void renderEntriesScalar(const RenderEntry* entries, int count, int n, bool hires, float* outL, float* outR,
                         float* peakL, float* peakR)
{
    if (n > kRenderMaxSpan) {
        // A longer span runs chunk by chunk: the same samples in the same order.
        for (int s = 0; s < n; s += kRenderMaxSpan)
            renderEntriesScalar(entries, count, std::min(kRenderMaxSpan, n - s), hires, outL + s, outR + s, peakL,
                                peakR);
        return;
    }
    if (!runsByOscillator(entries, count)) {
        float sumL[kRenderOscillators];
        float sumR[kRenderOscillators];
        for (int s = 0; s < n; ++s) {
            for (int k = 0; k < count; ++k)
                sumL[entries[k].oscillator] = sumR[entries[k].oscillator] = 0.0f;
            for (int k = 0; k < count; ++k)
                renderEntryScalar(entries[k], hires, outL[s], outR[s], sumL, sumR);
            for (int k = 0; k < count; ++k) {
                const int o = entries[k].oscillator;
                peakL[o] = std::max(peakL[o], std::fabs(sumL[o]));
                peakR[o] = std::max(peakR[o], std::fabs(sumR[o]));
            }
        }
        return;
    }

    // Entry by entry over the whole span: every sample still receives the entries in list order,
    // and each oscillator's run sums its copies per sample before the peak is taken.
    float runL[kRenderMaxSpan];
    float runR[kRenderMaxSpan];
    int k = 0;
    while (k < count) {
        const int o = entries[k].oscillator;
        std::fill(runL, runL + n, 0.0f);
        std::fill(runR, runR + n, 0.0f);
        for (; k < count && entries[k].oscillator == o; ++k) {
            const RenderEntry e = entries[k];  // a copy: the output stores cannot alias it
            double p = *e.phase;
            for (int s = 0; s < n; ++s) {
                const float value = renderEntryRead::entryValue(e, p, hires);
                p = renderEntryRead::advancedPhase(p, e.increment);
                const float l = e.gainL * value;
                const float r = e.gainR * value;
                outL[s] += l;
                outR[s] += r;
                runL[s] += l;
                runR[s] += r;
            }
            *e.phase = p;
        }
        // In locals: the peak slots could alias the outputs, which would keep them in memory.
        float highL = peakL[o];
        float highR = peakR[o];
        for (int s = 0; s < n; ++s) {
            highL = std::max(highL, std::fabs(runL[s]));
            highR = std::max(highR, std::fabs(runR[s]));
        }
        peakL[o] = highL;
        peakR[o] = highR;
    }
}

void Engine::buildRenderList(int voice, const Patch& patch, float voiceFrequency, double oversampledRate,
                             double bandLimit, const bool listFlags[kOscCount], int unisonCount,
                             const double pitchRatios[kOscCount]) noexcept
{
    RenderListInputs in;
    in.patch = &patch;
    in.oscLevel = oscLevelSmoothed;
    in.listFlags = listFlags;
    in.pitchRatio = pitchRatios;
    in.voiceFrequency = voiceFrequency;
    in.detune = detuneSmoothed;
    in.sampleRate = oversampledRate;
    in.bandLimit = bandLimit;
    in.unisonCount = unisonCount;
    Voice& v = voices[static_cast<std::size_t>(voice)];
    renderListCount[voice] = fillRenderList(renderLists[voice], v, in);

    // The key holds exactly what the render's check compares against: with a single copy the
    // detune is stored as 0, as the check takes it.
    const int copies = renderListCopies(unisonCount, patch.unison.blend);
    renderListKey[voice] = {renderCounter, v.note, bendSmoothed, v.pitch, renderListDetune(copies, detuneSmoothed)};
    ++renderStats.listBuilds;
}

}  // namespace vantik
