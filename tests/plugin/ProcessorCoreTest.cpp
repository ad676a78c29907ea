/*
 * Checks the processor's basics one at a time, on single instances. The parameter tree must match
 * the ParamSpec table. Snapshots must combine the host parameters with the latest published extras
 * record into one Patch, without allocating on the audio side. prepareToPlay, reset and
 * releaseResources must size, clear and free the processor's buffers as described, and the
 * destructor must not hang. The answers given to host queries and the bus layouts accepted are
 * checked against fixed values.
 */
#include "plugin/VantikAudioProcessor.h"

#include "tests/common/AllocationCounter.h"
#include "engine/host/Engine.h"
#include "patch/ParamSpec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

namespace {
using vantik::Patch;

const vantik::ParamSpec& row(const char* id)
{
    // An unknown id is reported as a test failure.
    const int index = vantik::findParamSpec(id);
    EXPECT_GE(index, 0) << id;
    return vantik::getParamSpecs()[(size_t) index];
}

void setParameter(VantikAudioProcessor& p, const char* id, float value)
{
    auto* param = p.getParameterById(id);
    ASSERT_NE(param, nullptr) << id;
    // The plain value goes through the parameter's own range to become a normalised value, and it
    // is set with host notification, as automation from the host would be.
    param->setValueNotifyingHost(param->convertTo0to1(value));
}

TEST(ProcessorParameters, TreeFollowsTheTable)
{
    VantikAudioProcessor p;
    const auto& specs = vantik::getParamSpecs();
    const auto& params = p.getParameters();
    // The tree and the table must have the same length, because each parameter is compared with
    // the table row at the same index.
    ASSERT_EQ(params.size(), 679);
    ASSERT_EQ(specs.size(), 679u);
    for (int i = 0; i < 679; ++i) {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(ranged, nullptr);
        const auto& s = specs[(size_t) i];
        EXPECT_EQ(ranged->getParameterID(), juce::String(s.id)) << i;
        EXPECT_EQ(ranged->getName(100), juce::String(s.name)) << i;
        EXPECT_EQ(ranged->getVersionHint(), 1) << i;
        EXPECT_FLOAT_EQ(ranged->getNormalisableRange().start, s.min) << s.id;
        EXPECT_FLOAT_EQ(ranged->getNormalisableRange().end, s.max) << s.id;
        EXPECT_FLOAT_EQ(ranged->getNormalisableRange().skew, s.skew) << s.id;
        // A zero interval makes every parameter continuous in the tree, integer ones included; the
        // rounding happens only when the patch is snapshotted.
        EXPECT_EQ(ranged->getNormalisableRange().interval, 0.0f) << s.id;
    }

    // Passing false returns only the top-level groups; 49 are expected, in a fixed order.
    const auto groups = p.getParameterTree().getSubgroups(false);
    ASSERT_EQ(groups.size(), 49);
    EXPECT_EQ(groups[0]->getID(), "osc1");
    EXPECT_EQ(groups[0]->getName(), "Osc 1");
    EXPECT_EQ(groups[31]->getID(), "osc32");
    EXPECT_EQ(groups[32]->getID(), "unison");
    EXPECT_EQ(groups[33]->getName(), "Amp Env");
    // Three effect groups share a display name but stay apart by identifier.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(groups[43 + k]->getID(), "fx" + juce::String(k + 1));
        EXPECT_EQ(groups[43 + k]->getName(), "FX");
        EXPECT_EQ(groups[43 + k]->getParameters(false).size(), 5);
    }
    EXPECT_EQ(groups[42]->getID(), "filter");
    EXPECT_EQ(groups[48]->getID(), "arp");
    // An id that is not in the table gives nullptr rather than a parameter.
    EXPECT_EQ(p.getParameterById("no.such.parameter"), nullptr);
}

TEST(ProcessorSnapshot, FreshInstanceIsExactlyTheInitPatch)
{
    VantikAudioProcessor p;
    const Patch snap = p.snapshotPatch();
    const Patch init = vantik::makeInitPatch();
    for (const auto& s : vantik::getParamSpecs())
        EXPECT_EQ(vantik::readParamValue(snap, s), vantik::readParamValue(init, s)) << s.id;
    // Every byte of the Patch is compared, so the extras must match the init patch as well, not
    // only the parameter fields.
    EXPECT_EQ(std::memcmp(&snap, &init, sizeof(Patch)), 0);
}

TEST(ProcessorSnapshot, ValuesAreClampedAndRoundedIntoThePatch)
{
    struct Case {
        const char* id;
        float set;
        float expected;
    };
    // Integer parameters round to the nearest value and go away from zero on halves: 7.6 gives 8,
    // 12.5 gives 13, 2.4 gives 2 and -2.5 gives -3. Float parameters come back as set.
    const Case cases[] = {
        {"polyphony", 7.6f, 8.0f},     {"polyphony", 12.5f, 13.0f},  {"osc1.type", 2.4f, 2.0f},
        {"osc3.octave", -2.5f, -3.0f}, {"osc1.level", 0.25f, 0.25f}, {"filter.cutoff", 1234.5f, 1234.5f},
    };
    for (const auto& c : cases) {
        VantikAudioProcessor p;
        setParameter(p, c.id, c.set);
        const Patch snap = p.snapshotPatch();
        EXPECT_NEAR(vantik::readParamValue(snap, row(c.id)), c.expected, 1e-3f) << c.id;
        // Integer rows must match exactly, not only within 1e-3.
        if (row(c.id).isInt) {
            EXPECT_EQ(vantik::readParamValue(snap, row(c.id)), c.expected) << c.id;
        }
    }
}

TEST(ProcessorSnapshot, AppliedValuesComeBackExactly)
{
    VantikAudioProcessor p;
    Patch wanted = vantik::makeInitPatch();
    wanted.filter.cutoff = 1234.567f;
    wanted.osc[0].level = 0.123456f;
    wanted.env[1].a = 0.005f;
    wanted.global.master = -7.77f;
    p.applyPatch(wanted);
    const Patch snap = p.snapshotPatch();
    // Values given to applyPatch must return bit for bit, without the drift of a round trip
    // through the normalised range.
    EXPECT_EQ(snap.filter.cutoff, wanted.filter.cutoff);
    EXPECT_EQ(snap.osc[0].level, wanted.osc[0].level);
    EXPECT_EQ(snap.env[1].a, wanted.env[1].a);
    EXPECT_EQ(snap.global.master, wanted.global.master);

    // A later change from the host takes over from the remembered value.
    setParameter(p, "filter.cutoff", 500.0f);
    // A value set from the host does go through normalisation, so it is only checked to within
    // 0.05.
    EXPECT_NEAR(p.snapshotPatch().filter.cutoff, 500.0f, 0.05f);
}

TEST(ProcessorSnapshot, ExtrasComeFromTheLatestPublishedRecord)
{
    VantikAudioProcessor p;
    // The extras are edited on a copy of the current record and then published whole.
    vantik::PatchExtras x = p.readExtras();
    x.route[128][0] = {4, 0.5f};
    x.seqSemi[3] = 7;
    std::strcpy(x.name, "Edited");
    p.publishExtras(x);
    const Patch snap = p.snapshotPatch();
    EXPECT_EQ(snap.route[128][0].src, 4);
    EXPECT_EQ(snap.route[128][0].depth, 0.5f);
    EXPECT_EQ(snap.seqSemi[3], 7);
    EXPECT_STREQ(snap.name, "Edited");
    // The audio thread's side sees the same record.
    const Patch audioSide = p.snapshotWith(p.extras.acquire());
    EXPECT_EQ(std::memcmp(&audioSide, &snap, sizeof(Patch)), 0);
}

TEST(ProcessorSnapshot, AudioThreadSnapshotAllocatesNothing)
{
    VantikAudioProcessor p;
    Patch snap;
    int allocations = -1;
    {
        testing_alloc::Scope scope;
        // Four snapshots are taken inside the counting scope, and none may allocate.
        for (int i = 0; i < 4; ++i)
            snap = p.snapshotWith(p.extras.acquire());
        allocations = scope.count();
    }
    EXPECT_EQ(allocations, 0);
    // This checks that the counted snapshots actually filled in the patch.
    EXPECT_EQ(snap.global.polyphony, vantik::makeInitPatch().global.polyphony);
}

TEST(ProcessorLifecycle, PrepareClampsRateAndBlock)
{
    struct Case {
        double rate;
        int block;
        double expectedRate;
        int expectedBlock;
    };
    // Rates of 500 and 1000 fall back to 48000. Blocks of 100, 0 and -5 fall back to 512, and
    // 100000 is capped at 8192. Blocks of 1024 and 8192 are kept.
    const Case cases[] = {
        {500.0, 100, 48000.0, 512},     {96000.0, 100000, 96000.0, 8192}, {48000.0, 0, 48000.0, 512},
        {44100.0, 1024, 44100.0, 1024}, {1000.0, 8192, 48000.0, 8192},    {192000.0, -5, 192000.0, 512},
    };
    VantikAudioProcessor p;
    for (const auto& c : cases) {
        p.prepareToPlay(c.rate, c.block);
        EXPECT_EQ(p.engineHost.engine->sampleRate, c.expectedRate) << c.rate;
        EXPECT_EQ(p.engineHost.engine->maxBlock, c.expectedBlock) << c.block;
        // The event list and the mono scratch buffer are sized by fixed minimums, whatever the
        // block.
        EXPECT_EQ(p.events.capacity() >= 4096, true);
        EXPECT_GE(p.monoScratch.size(), 8192u);
    }
}

TEST(ProcessorLifecycle, LatencyAndBypassLineFollowQuality)
{
    struct Case {
        float quality;
        int latency;
    };
    // Quality 0, 1 and 2 report latencies of 0, 46 and 69 samples.
    const Case cases[] = {{0.0f, 0}, {1.0f, 46}, {2.0f, 69}};
    for (const auto& c : cases) {
        VantikAudioProcessor p;
        setParameter(p, "quality", c.quality);
        EXPECT_EQ(p.getLatencySamples(), 0) << "latency is reported only by prepareToPlay";
        p.prepareToPlay(48000.0, 512);
        EXPECT_EQ(p.getLatencySamples(), c.latency);
        // The bypass line holds two samples per latency sample, with at least one latency sample:
        // 2 at quality 0, 92 at 1 and 138 at 2.
        EXPECT_EQ(p.bypass.line.size(), (size_t) std::max(1, c.latency) * 2);
        // A later change of quality waits for the next prepare.
        setParameter(p, "quality", c.quality == 0.0f ? 2.0f : 0.0f);
        EXPECT_EQ(p.getLatencySamples(), c.latency);
    }
}

TEST(ProcessorLifecycle, ReleaseFreesAndResetKeepsAllocations)
{
    VantikAudioProcessor p;
    p.prepareToPlay(48000.0, 512);
    // The line and the fade state are filled with non-zero values so that reset's clearing can be
    // seen.
    p.bypass.line.assign(p.bypass.line.size(), 1.0f);
    p.bypass.write = 1;
    p.fadeRemaining = 7;
    p.reset();
    for (float s : p.bypass.line)
        EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(p.bypass.write, 0);
    EXPECT_EQ(p.fadeRemaining, 0);
    // reset clears contents but keeps capacity; only releaseResources frees it, and the next
    // prepare restores it.
    EXPECT_GE(p.events.capacity(), 4096u);

    p.releaseResources();
    EXPECT_EQ(p.events.capacity(), 0u);
    EXPECT_EQ(p.monoScratch.capacity(), 0u);
    EXPECT_EQ(p.bypass.line.capacity(), 0u);
    p.prepareToPlay(48000.0, 512);
    EXPECT_GE(p.events.capacity(), 4096u);
}

TEST(ProcessorLifecycle, PrepareCancelsAPendingFade)
{
    VantikAudioProcessor p;
    p.applyPatch(vantik::makeInitPatch());
    // An applyPatch before any prepare leaves a change pending, which prepareToPlay marks as seen
    // without starting a fade.
    EXPECT_NE(p.patchChangeSeen, p.patchChanges());
    p.prepareToPlay(48000.0, 512);
    EXPECT_EQ(p.patchChangeSeen, p.patchChanges());
    EXPECT_EQ(p.fadeRemaining, 0);
}

TEST(ProcessorLifecycle, DestructorDoesNotHangOnAStuckCallback)
{
    auto p = std::make_unique<VantikAudioProcessor>();
    // A callback that never finishes is simulated by holding the in-flight count at 1.
    p->callbacksInFlight.store(1);
    p.reset();  // waits at most about 30 ms, then goes on
    SUCCEED();
}

TEST(ProcessorLifecycle, TwoInstancesConstructedAtOnce)
{
    std::unique_ptr<VantikAudioProcessor> a, b;
    // Both constructors run at the same time, and each instance must still end up with the full
    // parameter set and the same init snapshot.
    std::thread ta([&] { a = std::make_unique<VantikAudioProcessor>(); });
    std::thread tb([&] { b = std::make_unique<VantikAudioProcessor>(); });
    ta.join();
    tb.join();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->getParameters().size(), 679);
    const Patch pa = a->snapshotPatch(), pb = b->snapshotPatch();
    EXPECT_EQ(std::memcmp(&pa, &pb, sizeof(Patch)), 0);
}

TEST(ProcessorConstants, AnswersAHostExpects)
{
    VantikAudioProcessor p;
    EXPECT_EQ(p.getName(), "VANTIK 2");
    EXPECT_EQ(p.getTailLengthSeconds(), 8.0) << "the Init patch ends within the shortest tail";
    EXPECT_TRUE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_TRUE(p.supportsDoublePrecisionProcessing());

    using Set = juce::AudioChannelSet;
    struct Case {
        Set out, in;
        bool ok;
    };
    // Mono or stereo output is accepted, with input disabled, mono or stereo. A 5.1 output, a quad
    // input or a disabled output is rejected.
    const Case cases[] = {
        {Set::stereo(), Set::disabled(), true},         {Set::mono(), Set::disabled(), true},
        {Set::stereo(), Set::stereo(), true},           {Set::stereo(), Set::mono(), true},
        {Set::create5point1(), Set::disabled(), false}, {Set::stereo(), Set::quadraphonic(), false},
        {Set::disabled(), Set::disabled(), false},
    };
    for (const auto& c : cases) {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add(c.out);
        layout.inputBuses.add(c.in);
        EXPECT_EQ(p.checkBusesLayoutSupported(layout), c.ok)
            << c.out.getDescription() << " / " << c.in.getDescription();
    }
}
}  // namespace
