// The output around whole-patch changes: the sound playing fades out on the last whole patch, the output stays
// silent until the change is complete, and the new patch fades in.

#include "plugin/VantikAudioProcessor.h"

#include "tests/common/AllocationCounter.h"
#include "tests/plugin/HeldTone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {
using testing_tone::heldSine;

struct Prepared {
    explicit Prepared(double rate, int block, int quality = 0)
    {
        p.setRateAndBufferSizeDetails(rate, block);
        p.prepareToPlay(rate, block);
        p.applyPatch(heldSine(quality));
        p.prepareToPlay(rate, block);  // no fade follows a prepare
    }
    VantikAudioProcessor p;
};

// Renders one block with middle C pressed in the first block of all; returns the left channel.
std::vector<float> renderBlock(VantikAudioProcessor& p, int block, bool first)
{
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    if (first)
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    p.processBlock(buffer, midi);
    return {buffer.getReadPointer(0), buffer.getReadPointer(0) + block};
}

// The allocations of one callback on a block of silent MIDI, and the block's peak.
struct CountedBlock {
    int allocations;
    float peak;
};
CountedBlock renderCounted(VantikAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    int allocations = 0;
    {
        testing_alloc::Scope scope;
        p.processBlock(buffer, midi);
        allocations = scope.count();
    }
    return {allocations, buffer.getMagnitude(0, 0, buffer.getNumSamples())};
}

bool samePatch(const vantik::Patch& a, const vantik::Patch& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A stretch of the expected gain: held at `level`, a fade-out from `level` to 0 over `samples`, or the first
// `samples` gains of a fade-in of `length` samples (0, 1/length, ...).
struct Stretch {
    enum Kind { Hold, Out, In } kind;
    int samples;
    float level = 1.0f;
    int length = 0;
};

std::vector<float> gainsOf(const std::vector<Stretch>& stretches, int total)
{
    std::vector<float> g;
    for (const auto& s : stretches)
        for (int j = 0; j < s.samples; ++j)
            g.push_back(s.kind == Stretch::Hold  ? s.level
                        : s.kind == Stretch::Out ? s.level * (float) (s.samples - 1 - j) / (float) s.samples
                                                 : (float) j / (float) s.length);
    g.resize((size_t) total, 1.0f);
    return g;
}

// One block of the reference, in pieces cut where the new patch takes over in the processor that gets the
// changes: there the held note goes on from silence, as the engine's held sound is cleared.
std::vector<float> renderClearedAt(VantikAudioProcessor& p, int block, int blockStart, bool first,
                                   const std::vector<int>& takeOvers)
{
    std::vector<float> out;
    int done = 0;
    while (done < block) {
        int end = block;
        for (int t : takeOvers)
            if (t - blockStart > done && t - blockStart < end)
                end = t - blockStart;
        for (int t : takeOvers)
            if (t - blockStart == done)
                p.engineHost.clearHeldSound();
        const auto piece = renderBlock(p, end - done, first && done == 0);
        out.insert(out.end(), piece.begin(), piece.end());
        done = end;
    }
    return out;
}

// The same patch applied again changes nothing in the sound but its restart from silence where the new patch
// takes over, so the processor that gets the changes plays exactly the output of a reference cleared there,
// times the fade gains. The new patch fades in right after the fade-out, also inside a block, once the
// decimators have given out what they held of the old one (46 samples at 2x, 69 at 4x).
TEST(PatchChangeFade, GainsAroundWholePatchChanges)
{
    using S = Stretch;
    struct Case {
        const char* what;
        double rate;
        int block;
        int quality;
        std::vector<int> changesBeforeBlocks;
        std::vector<Stretch> gains;
        std::vector<int> takeOvers;  // samples at which the new patch takes over
    };
    const Case cases[] = {
        {"a change between blocks of 512",
         48000.0,
         512,
         0,
         {4},
         {{S::Hold, 2048}, {S::Out, 240}, {S::In, 240, 0.0f, 240}},
         {2288}},
        {"fades that span blocks of 64",
         48000.0,
         64,
         0,
         {4},
         {{S::Hold, 256}, {S::Out, 240}, {S::In, 240, 0.0f, 240}},
         {496}},
        {"44.1 kHz in blocks of 100",
         44100.0,
         100,
         0,
         {3},
         {{S::Hold, 300}, {S::Out, 221}, {S::In, 221, 0.0f, 221}},
         {521}},
        {"a change during the fade-out continues it",
         48000.0,
         64,
         0,
         {4, 5, 6},
         {{S::Hold, 256}, {S::Out, 240}, {S::In, 240, 0.0f, 240}},
         {496}},
        {"a change during the fade-in fades out from the gain reached",
         48000.0,
         64,
         0,
         {2, 8},
         {{S::Hold, 128},
          {S::Out, 240},
          {S::In, 144, 0.0f, 240},
          {S::Out, 144, 144.0f / 240.0f},
          {S::In, 240, 0.0f, 240}},
         {368, 656}},
        {"at 2x in blocks of 512",
         48000.0,
         512,
         1,
         {4},
         {{S::Hold, 2048}, {S::Out, 240}, {S::Hold, 46, 0.0f}, {S::In, 240, 0.0f, 240}},
         {2288}},
        {"at 4x in blocks of 4096",
         48000.0,
         4096,
         2,
         {1},
         {{S::Hold, 4096}, {S::Out, 240}, {S::Hold, 69, 0.0f}, {S::In, 240, 0.0f, 240}},
         {4336}},
        {"a change while the decimators empty fades out nothing and waits again",
         48000.0,
         64,
         1,
         {4, 8},
         {{S::Hold, 256}, {S::Out, 240}, {S::Hold, 16 + 46, 0.0f}, {S::In, 240, 0.0f, 240}},
         {496, 512}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Prepared changed(c.rate, c.block, c.quality), reference(c.rate, c.block, c.quality);
        constexpr int kBlocks = 24;
        const auto gains = gainsOf(c.gains, kBlocks * c.block);
        int wrong = 0;
        for (int b = 0; b < kBlocks; ++b) {
            for (int k : c.changesBeforeBlocks)
                if (k == b)
                    changed.p.applyPatch(heldSine(c.quality));
            const auto x = renderBlock(changed.p, c.block, b == 0);
            const auto r = renderClearedAt(reference.p, c.block, b * c.block, b == 0, c.takeOvers);
            for (int i = 0; i < c.block; ++i) {
                const size_t at = (size_t) (b * c.block + i);
                if (std::abs(x[(size_t) i] - r[(size_t) i] * gains[at]) > 1e-6f + 1e-5f * std::abs(r[(size_t) i]))
                    if (wrong++ < 5)
                        ADD_FAILURE() << "sample " << at << ": " << x[(size_t) i] << " where "
                                      << r[(size_t) i] * gains[at] << " (gain " << gains[at] << ") was expected";
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(std::abs(renderBlock(reference.p, c.block, false)[10]), 0.0f) << "the tone sounds";
    }
}

TEST(PatchChangeFade, NothingOfAChangeIsHeardBeforeItIsComplete)
{
    Prepared fixture(48000.0, 64);
    auto& p = fixture.p;
    for (int b = 0; b < 4; ++b)
        renderBlock(p, 64, b == 0);
    const vantik::Patch before = p.blockPatch();
    auto* cutoff = p.getParameterById("filter.cutoff");
    vantik::PatchExtras routed = p.readExtras();
    routed.route[vantik::ModDest::FilterRes][2] = {vantik::ModSource::Macro8, 0.25f};

    juce::AudioBuffer<float> buffer(2, 64);
    int allocations = 0;
    {
        const VantikAudioProcessor::WholePatchChange change(p);
        cutoff->setValueNotifyingHost(cutoff->convertTo0to1(900.0f));
        p.publishExtras(routed);
        for (int b = 0; b < 8; ++b) {
            const auto block = renderCounted(p, buffer);
            allocations += block.allocations;
            EXPECT_TRUE(samePatch(p.blockPatch(), before)) << "block " << b << " took a snapshot mid-change";
            if (b == 0) {
                EXPECT_GT(block.peak, 0.0f) << "the fade-out of what played";
            }
            if (b >= 4) {
                EXPECT_EQ(block.peak, 0.0f) << "block " << b << " after the fade-out";
            }
        }
    }
    allocations += renderCounted(p, buffer).allocations;
    EXPECT_EQ(allocations, 0);
    EXPECT_NEAR(p.blockPatch().filter.cutoff, 900.0f, 0.01f) << "the complete change is heard";
    EXPECT_EQ(p.blockPatch().route[vantik::ModDest::FilterRes][2].depth, 0.25f);
    EXPECT_EQ(p.fadeRemaining, 240 - 64) << "and fades in";
}

// A writer that fails half way still ends its change, so the output does not stay silent for good.
TEST(PatchChangeFade, AChangeEndedByAnExceptionStillFadesIn)
{
    Prepared fixture(48000.0, 512);
    auto& p = fixture.p;
    const int changes = p.patchChanges();
    try {
        const VantikAudioProcessor::WholePatchChange change(p);
        throw std::runtime_error("out of memory half way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(p.patchChanges(), changes + 1);
    renderBlock(p, 512, true);  // fades out what played
    renderBlock(p, 512, false);
    EXPECT_EQ(p.patchChangeSeen, p.patchChanges()) << "the change has faded in";
    EXPECT_GT(std::abs(renderBlock(p, 512, false)[100]), 0.0f);
}

TEST(PatchChangeFade, HostsCallingInOddOrders)
{
    vantik::Patch bright = heldSine();
    bright.filter.cutoff = 3000.0f;

    // A state restored before the first prepare is the sound from the first block, without a fade.
    {
        VantikAudioProcessor source;
        source.applyPatch(bright);
        juce::MemoryBlock chunk;
        source.getStateInformation(chunk);
        VantikAudioProcessor p;
        p.setStateInformation(chunk.getData(), (int) chunk.getSize());
        p.setRateAndBufferSizeDetails(48000.0, 512);
        p.prepareToPlay(48000.0, 512);
        const auto x = renderBlock(p, 512, true);
        EXPECT_EQ(p.blockPatch().filter.cutoff, 3000.0f);
        EXPECT_EQ(p.fadeOutRemaining, 0);
        EXPECT_EQ(p.fadeRemaining, 0);
        EXPECT_GT(std::abs(x[300]), 0.0f);
    }
    // Blocks after a release render silence without allocating; a change made meanwhile is the sound after
    // the next prepare, which starts no fade.
    {
        Prepared fixture(48000.0, 512);
        auto& p = fixture.p;
        renderBlock(p, 512, true);
        p.releaseResources();
        p.applyPatch(bright);
        juce::AudioBuffer<float> buffer(2, 512);
        for (int b = 0; b < 3; ++b) {
            const auto block = renderCounted(p, buffer);
            EXPECT_EQ(block.allocations, 0);
            EXPECT_EQ(block.peak, 0.0f);
        }
        p.prepareToPlay(48000.0, 512);
        const auto x = renderBlock(p, 512, true);
        EXPECT_EQ(p.blockPatch().filter.cutoff, 3000.0f);
        EXPECT_EQ(p.fadeOutRemaining + p.fadeRemaining, 0);
        EXPECT_GT(std::abs(x[300]), 0.0f);
    }
    // A reset while a change is under way opens the output but takes no snapshot before the change is complete.
    {
        Prepared fixture(48000.0, 512);
        auto& p = fixture.p;
        renderBlock(p, 512, true);
        const vantik::Patch before = p.blockPatch();
        {
            const VantikAudioProcessor::WholePatchChange change(p);
            p.getParameterById("filter.cutoff")->setValueNotifyingHost(0.5f);
            renderBlock(p, 512, false);
            p.reset();
            renderBlock(p, 512, false);
            EXPECT_TRUE(samePatch(p.blockPatch(), before));
        }
        renderBlock(p, 512, false);
        EXPECT_FALSE(samePatch(p.blockPatch(), before));
        EXPECT_EQ(p.fadeRemaining, 0) << "the fade-in of 240 samples ran in this block";
    }
}
}  // namespace
