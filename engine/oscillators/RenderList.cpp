/*
 * Builds a voice's render list, later rewrites its gains or its tuning, and renders it one entry
 * at a time. fillRenderList lays each listed, audible oscillator out as one run of its unison
 * copies, and each entry points at that oscillator's phase or one of its unison phases.
 * regainRenderList, retuneRenderList and retuneKeepsFrames never store copy indices; they recover
 * them from that run layout, where the index restarts at 0 whenever the oscillator changes.
 * renderEntriesScalar splits spans into chunks of at most kRenderMaxSpan. It renders a list laid
 * out in runs entry by entry over the chunk, and any other list sample by sample.
 */
#include "engine/oscillators/RenderList.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/oscillators/OscState.h"
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/UnisonSpread.h"
#include "engine/wavetables/Bank.h"
#include "patch/Patch.h"

namespace vantik {

int renderListCopies(int unisonCount, float blend)
{
    // Example: four voices with an audible blend give min(4, kUnisonCopies) copies. A single
    // voice, or a blend at or below kUnisonAudibleBlend, gives 1.
    return unisonCount >= 2 && blend > kUnisonAudibleBlend ? std::min(unisonCount, kUnisonCopies) : 1;
}

namespace {

// What an entry's pitch decides: the detuned frequency of copy j (unisonCopyFrequency, with the
// copies' ratios worked out once per list), and from it the mip level and the increment.
struct EntryTuning {
    // Held by reference, so an EntryTuning must not outlive the inputs it was built from.
    const RenderListInputs& in;
    int copies;
    double ratio[kUnisonCopies];

    EntryTuning(const RenderListInputs& inputs, int copyCount) : in(inputs), copies(copyCount)
    {
        // Worked out once per list, so each entry's frequency costs one product.
        for (int j = 0; j < copies; ++j)
            ratio[j] = unisonCopyRatio(j, copies, in.detune, in.patch->unison);
    }

    double frequency(int osc, int j) const
    {
        const double base = in.pitchRatio[osc] * static_cast<double>(in.voiceFrequency);
        // With one copy the ratio is never applied, which is why renderListDetune stores the
        // detune as 0 then.
        return copies <= 1 ? base : base * ratio[j];
    }

    void tune(RenderEntry& e, const wt::BankTable& table, const FrameChoice& frames, double frequency) const
    {
        // A frequency below 1 Hz, zero included, picks its mip level as 1 Hz would; the increment
        // below still uses the real frequency.
        const int mip = wt::Bank::mipLevel(std::max(frequency, 1.0), in.bandLimit);
        e.frameA = table.level(frames.frame0, mip);
        e.frameB = table.level(frames.frame1, mip);
        // Cycles per sample. For example, 440 Hz at 48000 Hz gives about 0.00917.
        e.increment = frequency / in.sampleRate;
    }
};

// Copy j's gains: its pan gains times the oscillator's level (at most 1) and the copies' normalisation.
void setEntryGains(RenderEntry& e, int j, int copies, float pan, float level, double copyNorm,
                   const UnisonSettings& unison)
{
    const PanGains gains = unisonCopyPan(j, copies, pan, unison);
    e.gainL = static_cast<float>(gains.left * level * copyNorm);
    e.gainR = static_cast<float>(gains.right * level * copyNorm);
}

// For example, 4 copies give 0.5 each, so four equal copies in phase sum to twice one copy.
double copyNormalisation(int copies) { return 1.0 / std::sqrt(static_cast<double>(copies)); }

// A list's entries in order, each with its copy index in its oscillator's run and that
// oscillator's table and frames, as the build chose them.
struct EntryWalk {
    explicit EntryWalk(const Patch& p) : patch(p) {}

    const Patch& patch;
    const wt::BankTable* table = nullptr;
    FrameChoice frames;
    int copy = 0;

    // Must be called for k = 0, 1, 2 … in order, because the copy count carries over from the
    // previous call. The table and frames are worked out again from the patch only when a run
    // starts.
    void step(const RenderEntry* list, int k)
    {
        const int i = list[k].oscillator;
        if (k > 0 && list[k - 1].oscillator == i) {
            ++copy;
            return;
        }
        copy = 0;
        const OscSettings& osc = patch.osc[i];
        table = &wt::Bank::instance().table(oscTableSlot(osc.type, osc.shape));
        frames = chooseFrames(table->frames, osc.position);
    }
};

}  // namespace

int fillRenderList(RenderEntry* list, OscState* states, const RenderListInputs& in)
{
    const Patch& patch = *in.patch;
    const int copies = renderListCopies(in.unisonCount, patch.unison.blend);
    const double copyNorm = copyNormalisation(copies);
    const wt::Bank& bank = wt::Bank::instance();
    const EntryTuning tuning(in, copies);

    int count = 0;
    // Once the capacity is reached, both loops stop, so later oscillators or copies get no
    // entries.
    for (int i = 0; i < kOscCount && count < kRenderListCapacity; ++i) {
        if (!in.listFlags[i])
            continue;
        float level = in.oscLevel[i];
        // The negated test also skips a NaN level.
        if (!(level >= kListSilentLevel))
            continue;
        // Clamped so that a copy's gain never exceeds its pan gain times the normalisation.
        level = std::min(level, 1.0f);

        const OscSettings& osc = patch.osc[i];
        const wt::BankTable& table = bank.table(oscTableSlot(osc.type, osc.shape));
        const FrameChoice frames = chooseFrames(table.frames, osc.position);

        OscState& state = states[i];
        for (int j = 0; j < copies && count < kRenderListCapacity; ++j) {
            RenderEntry& e = list[count++];
            tuning.tune(e, table, frames, tuning.frequency(i, j));
            e.crossfade = frames.crossfade;
            setEntryGains(e, j, copies, osc.pan, level, copyNorm, patch.unison);
            // Copy 0 advances the oscillator's own phase; copy j advances unisonPhase[j].
            e.phase = j == 0 ? &state.phase : &state.unisonPhase[j];
            e.oscillator = i;
        }
    }
    return count;
}

void regainRenderList(RenderEntry* list, int count, const Patch& patch, const float* oscLevel, int unisonCount)
{
    const int copies = renderListCopies(unisonCount, patch.unison.blend);
    const double copyNorm = copyNormalisation(copies);
    int j = 0;
    for (int k = 0; k < count; ++k) {
        RenderEntry& e = list[k];
        const int i = e.oscillator;
        // Rebuilds the copy index from the run layout, as EntryWalk does; the level clamp below
        // must match fillRenderList's.
        j = k > 0 && list[k - 1].oscillator == i ? j + 1 : 0;
        setEntryGains(e, j, copies, patch.osc[i].pan, std::min(oscLevel[i], 1.0f), copyNorm, patch.unison);
    }
}

void retuneRenderList(RenderEntry* list, int count, const RenderListInputs& in)
{
    const Patch& patch = *in.patch;
    const EntryTuning tuning(in, renderListCopies(in.unisonCount, patch.unison.blend));
    EntryWalk walk(patch);
    for (int k = 0; k < count; ++k) {
        walk.step(list, k);
        // The frames come from the patch through the walk, not from the entry's stored pointers,
        // so a changed mip level takes effect.
        tuning.tune(list[k], *walk.table, walk.frames, tuning.frequency(list[k].oscillator, walk.copy));
    }
}

bool retuneKeepsFrames(const RenderEntry* list, int count, const RenderListInputs& in, float lowest, float highest,
                       const double* ratioLow, const double* ratioHigh)
{
    // Zero, negative, NaN or infinite bounds all return false.
    if (!(lowest > 0.0f) || !(highest < std::numeric_limits<float>::infinity()))
        return false;
    const Patch& patch = *in.patch;
    // Tells only whether the per-copy ratios apply.
    const bool copies = renderListCopies(in.unisonCount, patch.unison.blend) > 1;
    EntryWalk walk(patch);
    for (int k = 0; k < count; ++k) {
        walk.step(list, k);
        const RenderEntry& e = list[k];
        const int i = e.oscillator;
        const int j = walk.copy;
        const wt::BankTable* table = walk.table;
        const FrameChoice& frames = walk.frames;
        // The products of EntryTuning::frequency at the ends of the range.
        double low = in.pitchRatio[i] * static_cast<double>(lowest);
        double high = in.pitchRatio[i] * static_cast<double>(highest);
        // The same products as frequency(), bound for bound, so the check reaches the mip levels
        // that retune would pick.
        if (copies) {
            low *= ratioLow[j];
            high *= ratioHigh[j];
        }
        // Catches products that became zero, NaN or infinite.
        if (!(low > 0.0) || !(high < std::numeric_limits<double>::infinity()))
            return false;
        const int mip = wt::Bank::mipLevel(std::max(low, 1.0), in.bandLimit);
        // The level only rises with the frequency, so equal levels at both ends hold for the whole
        // range. The entry's stored frames must also be that level's, or a retune would change
        // them.
        if (mip != wt::Bank::mipLevel(std::max(high, 1.0), in.bandLimit) || e.frameA != table->level(frames.frame0, mip)
            || e.frameB != table->level(frames.frame1, mip))
            return false;
    }
    return true;
}

bool runsByOscillator(const RenderEntry* entries, int count) noexcept
{
    // One bit per oscillator whose run has begun, which needs every index to be below 32.
    std::uint32_t seen = 0;
    for (int k = 0; k < count; ++k) {
        const int o = entries[k].oscillator;
        if (k > 0 && o == entries[k - 1].oscillator)
            continue;
        // An index out of range, or an oscillator that comes back after another one's run, fails
        // the check. For example, oscillators 0, 0, 1, 0 fail at the last entry.
        if (o < 0 || o >= kRenderOscillators || (seen & (1u << o)) != 0)
            return false;
        seen |= 1u << o;
    }
    return true;
}

void renderEntriesScalarSample(const RenderEntry* entries, int count, bool hires, float& outL, float& outR, float* sumL,
                               float* sumR)
{
    // The sums are kept in locals and written back once after every entry has been added.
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
    // Each chunk takes this same path again with n at most kRenderMaxSpan, so the stack buffers
    // below always fit.
    if (n > kRenderMaxSpan) {
        // A longer span runs chunk by chunk: the same samples in the same order.
        for (int s = 0; s < n; s += kRenderMaxSpan)
            renderEntriesScalar(entries, count, std::min(kRenderMaxSpan, n - s), hires, outL + s, outR + s, peakL,
                                peakR);
        return;
    }
    if (!runsByOscillator(entries, count)) {
        // Path for any order: one sample at a time through renderEntryScalar, with the
        // per-oscillator sums taken afresh for each sample.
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
    // Each pass of the outer loop consumes exactly one oscillator's run, which runsByOscillator
    // guaranteed to be contiguous.
    while (k < count) {
        const int o = entries[k].oscillator;
        std::fill(runL, runL + n, 0.0f);
        std::fill(runR, runR + n, 0.0f);
        for (; k < count && entries[k].oscillator == o; ++k) {
            const RenderEntry e = entries[k];  // a copy: the output stores cannot alias it
            // The phase is advanced in a local for the whole chunk and stored once, which ends
            // where n calls of renderEntryScalar would.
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
        // The peak is taken from the run's per-sample sums, not from single copies, matching the
        // sample-by-sample path above.
        for (int s = 0; s < n; ++s) {
            highL = std::max(highL, std::fabs(runL[s]));
            highR = std::max(highR, std::fabs(runR[s]));
        }
        peakL[o] = highL;
        peakR[o] = highR;
    }
}

}  // namespace vantik
