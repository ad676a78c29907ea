// A whole-patch change made the way a host makes it starts the new patch clean: nothing that the old sound charged
// (voice filters, effect lines) rings on under the new one, and a note played in the change block or during the
// fade-out is heard with the new patch only. At every quality, in small and large blocks, in float and double.

#include "tests/integration/StateChunk.h"

#include "patch/FactoryPreset.h"
#include "tests/plugin/HeldTone.h"
#include "tests/support/HeldToneThroughChanges.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace th = vantik::testing_host;
namespace vt = vantik::test;

constexpr double kRate = 48000.0;
constexpr int kFadeLength = 240;
constexpr int kLatencyOfQuality[] = {0, 46, 69};

struct HostRun {
    int block;
    bool doublePrecision;
};
constexpr HostRun kRuns[] = {{64, false}, {512, false}, {4096, false}, {64, true}, {512, true}, {4096, true}};

struct TimedNote {
    int at;  // sample
    int note;
    bool on;
};

// Renders `total` samples in blocks; `change` is made between blocks, before the first block that starts at or
// after `changeAt` (a multiple of every block size here, so it falls at the same sample in every run).
template <typename Sample>
std::vector<float> render(juce::AudioProcessor& p, int block, int total, const std::vector<TimedNote>& notes,
                          int changeAt, const std::function<void()>& change)
{
    const int channels = std::max({2, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()});
    juce::AudioBuffer<Sample> buffer(channels, block);
    juce::MidiBuffer midi;
    std::vector<float> left;
    left.reserve((size_t) total);
    for (int start = 0; start < total; start += block) {
        if (start == changeAt && change)
            change();
        buffer.clear();
        midi.clear();
        for (const auto& n : notes)
            if (n.at >= start && n.at < start + block)
                midi.addEvent(n.on ? juce::MidiMessage::noteOn(1, n.note, (juce::uint8) 100)
                                   : juce::MidiMessage::noteOff(1, n.note),
                              n.at - start);
        p.processBlock(buffer, midi);
        for (int i = 0; i < block; ++i)
            left.push_back((float) buffer.getSample(0, i));
    }
    return left;
}

// Puts the instance on `patch` with processing stopped, then starts it again from rest for blocks of `run.block`.
void startOn(juce::AudioPluginInstance& p, const vantik::Patch& patch, const HostRun& run)
{
    p.releaseResources();
    th::restorePluginChunk(p, vt::stateChunkOf(patch), 1);
    p.setProcessingPrecision(run.doublePrecision ? juce::AudioProcessor::doublePrecision
                                                 : juce::AudioProcessor::singlePrecision);
    p.setRateAndBufferSizeDetails(kRate, run.block);
    p.prepareToPlay(kRate, run.block);
}

std::vector<float> renderRun(juce::AudioPluginInstance& p, const HostRun& run, int total,
                             const std::vector<TimedNote>& notes, int changeAt = -1,
                             const std::function<void()>& change = {})
{
    return run.doublePrecision ? render<double>(p, run.block, total, notes, changeAt, change)
                               : render<float>(p, run.block, total, notes, changeAt, change);
}

vantik::Patch withQuality(vantik::Patch p, int quality)
{
    p.global.quality = quality;
    return p;
}

// One instance of the bundle for all the runs of a test: each run starts it again from rest.
struct HostedPatchChangeCleanStart : testing::Test {
    vantik::host::LoadedPlugin plugin = th::load(kRate, 512);
};

// ---- A held note through a change to a much darker patch --------------------------------------------------------

struct DarkerChange {
    const char* what;
    std::function<void(vantik::Patch&)> bright;  // the old patch, on top of the plain sine
    std::function<void(vantik::Patch&)> dark;    // what the new patch changes of the old one
};

void ladderLowPass(vantik::Patch& p, float res)
{
    p.filter.type = vantik::FilterType::LadderLowPass;
    p.filter.res = res;
}

void reverbIn(vantik::Patch& p, int slot)
{
    p.fx[slot].type = vantik::FxType::Reverb;
    p.fx[slot].mix = 0.5f;
    p.fx[slot].a = 0.8f;
}

void delayIn(vantik::Patch& p, int slot)
{
    p.fx[slot].type = vantik::FxType::Delay;
    p.fx[slot].mix = 0.5f;
    p.fx[slot].b = 0.6f;
}

const std::vector<DarkerChange>& darkerChanges()
{
    static const std::vector<DarkerChange> changes = {
        {"ladder low-pass at resonance 0.5 down to 20 Hz", [](vantik::Patch& p) { ladderLowPass(p, 0.5f); },
         [](vantik::Patch& p) { p.filter.cutoff = 20.0f; }},
        {"ladder low-pass at resonance 0.9 down to 60 Hz", [](vantik::Patch& p) { ladderLowPass(p, 0.9f); },
         [](vantik::Patch& p) { p.filter.cutoff = 60.0f; }},
        {"state-variable low-pass down to 20 Hz", [](vantik::Patch& p) { p.filter.res = 0.5f; },
         [](vantik::Patch& p) { p.filter.cutoff = 20.0f; }},
        {"reverb under a ladder low-pass down to 20 Hz",
         [](vantik::Patch& p) {
             ladderLowPass(p, 0.5f);
             reverbIn(p, 0);
         },
         [](vantik::Patch& p) { p.filter.cutoff = 20.0f; }},
        {"delay under a state-variable low-pass down to 20 Hz", [](vantik::Patch& p) { delayIn(p, 1); },
         [](vantik::Patch& p) { p.filter.cutoff = 20.0f; }},
    };
    return changes;
}

// A held note stays on through the change, so the new patch's filters take it up from rest: it is heard as the
// new patch starts that note, never with what the old sound charged ringing down through the dark filter.
TEST_F(HostedPatchChangeCleanStart, AHeldNoteThroughAChangeToAMuchDarkerPatch)
{
    ASSERT_NE(plugin.instance, nullptr);
    auto& p = *plugin.instance;
    constexpr int kChangeAt = 4096;
    constexpr int kTotal = kChangeAt + 8192;
    const int window = (int) (0.1 * kRate);
    const std::vector<TimedNote> held = {{0, 60, true}};

    for (int quality : {0, 1, 2})
        for (const auto& change : darkerChanges()) {
            vantik::Patch bright = testing_tone::heldSine(quality);
            change.bright(bright);
            vantik::Patch dark = bright;
            change.dark(dark);
            const auto darkChunk = vt::stateChunkOf(dark);

            // The new patch alone with the note started at the change, over its first 100 ms.
            startOn(p, dark, kRuns[1]);
            const auto alone = renderRun(p, kRuns[1], kTotal, {{kChangeAt, 60, true}});
            const float alonePeak =
                vt::peakOf(alone.data(), kChangeAt, kChangeAt + window + kLatencyOfQuality[quality]);
            ASSERT_GT(alonePeak, 0.0f);

            for (const auto& run : kRuns) {
                SCOPED_TRACE(testing::Message() << change.what << ", quality " << quality << ", blocks of " << run.block
                                                << (run.doublePrecision ? " in double" : " in float"));
                startOn(p, bright, run);
                const auto out =
                    renderRun(p, run, kTotal, held, kChangeAt, [&] { th::restorePluginChunk(p, darkChunk, 1); });
                const float tone = vt::peakOf(out.data(), kChangeAt - 2048, kChangeAt);
                const int from = vt::fadeInStart(out.data(), kTotal, kChangeAt);
                ASSERT_LT(from, kTotal);
                const float peak = vt::peakOf(out.data(), from, std::min(kTotal, from + window));
                EXPECT_LE(vt::decibels(peak / alonePeak), 6.0)
                    << "after the change the output peaks at " << vt::decibels(peak / tone)
                    << " dB re the old tone, the new patch alone at " << vt::decibels(alonePeak / tone);
            }
        }
}

// ---- A chord played with the change ----------------------------------------------------------------------------

struct ProgramPair {
    const char* from;
    const char* to;
};
constexpr ProgramPair kPairs[] = {
    {"Dust Bass", "Rover Pad"},
    {"Vantik Lead", "Slow Orbit"},
    {"Cabin EP", "Sub Crater"},
    {"Crystal Ping", "Night Piano"},
};

const vantik::Patch& factoryPatch(const std::string& name)
{
    for (const auto& preset : vantik::getFactoryPresets())
        if (preset.name == name)
            return preset.patch;
    ADD_FAILURE() << "no factory program " << name;
    return vantik::getFactoryPresets().front().patch;
}

std::vector<TimedNote> chordAt(int at) { return {{at, 60, true}, {at, 64, true}, {at, 67, true}}; }

double rmsOf(const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt(sum / std::max(1, to - from));
}

// A chord played at the sample of the change (as a host plays a clip that starts with a program change) or during
// the fade-out starts where the new patch takes over: nothing of the old patch is heard before it, and it is
// heard as the new patch plays it from there.
TEST_F(HostedPatchChangeCleanStart, AChordPlayedWithTheChangeStartsOnTheNewPatch)
{
    ASSERT_NE(plugin.instance, nullptr);
    auto& p = *plugin.instance;
    constexpr int kChangeAt = 4096;
    constexpr int kTotal = kChangeAt + 6144;
    const int takeOver = kChangeAt + kFadeLength;
    const int settled = kChangeAt + (int) (0.05 * kRate);
    // At the change's own sample, and inside the fade-out: in a later block than the change in blocks of 64 (in
    // larger blocks it falls in the change block, as the first does).
    constexpr int kChordOffsets[] = {0, 100};

    for (int quality : {0, 1, 2})
        for (const auto& pair : kPairs) {
            const vantik::Patch from = withQuality(factoryPatch(pair.from), quality);
            const vantik::Patch to = withQuality(factoryPatch(pair.to), quality);
            const auto toChunk = vt::stateChunkOf(to);
            // Up to here the old patch's fade-out and the new patch's silent gap: the old patch alone would sound.
            const int fadeInFrom = takeOver + kLatencyOfQuality[quality];

            // The new patch alone with the chord started where it takes over.
            startOn(p, to, kRuns[1]);
            const auto alone = renderRun(p, kRuns[1], kTotal, chordAt(takeOver));
            const float alonePeak = vt::peakOf(alone.data(), 0, kTotal);
            const double aloneRms = rmsOf(alone, settled, kTotal);
            ASSERT_GT(alonePeak, 1e-3f) << pair.to;

            for (const auto& run : kRuns)
                for (int offset : kChordOffsets) {
                    if (offset > 0 && (run.block != 64 || run.doublePrecision))
                        continue;
                    SCOPED_TRACE(testing::Message() << pair.from << " to " << pair.to << ", chord at +" << offset
                                                    << ", quality " << quality << ", blocks of " << run.block
                                                    << (run.doublePrecision ? " in double" : " in float"));
                    startOn(p, from, run);
                    const auto out = renderRun(p, run, kTotal, chordAt(kChangeAt + offset), kChangeAt,
                                               [&] { th::restorePluginChunk(p, toChunk, 1); });
                    EXPECT_LE(vt::decibels(vt::peakOf(out.data(), kChangeAt, fadeInFrom) / alonePeak), -40.0)
                        << "the old patch is heard before the new one fades in";
                    // Free-running modulation (the chorus and LFO phases) stands elsewhere than after a fresh
                    // start, so the levels differ by a few dB; a chord played on with the old patch's envelopes
                    // instead skips the new patch's attack.
                    EXPECT_NEAR(vt::decibels(rmsOf(out, settled, kTotal) / aloneRms), 0.0, 6.0)
                        << "the chord is not heard as the new patch plays it";
                }
        }
}
}  // namespace
