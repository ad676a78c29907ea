// A chord held through bypasses, through VST3 hosting: engaging the bypass fades the chord out, resuming starts
// from silence (nothing held before the bypass comes back, not even after a program change made during it), and
// a chord played after a resume sounds exactly as on a fresh instance.

#include "tests/integration/StateChunk.h"

#include "tests/plugin/HeldTone.h"
#include "tests/support/HeldToneThroughChanges.h"

#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace {
namespace th = vantik::testing_host;
namespace vt = vantik::test;

constexpr double kRate = 48000.0;
constexpr int kFadeLength = 240;
constexpr int kLatencyOfQuality[] = {0, 46, 69};

// Every event falls on a multiple of the largest block, so all block sizes see it at the same sample.
constexpr int kUnit = 4096;
constexpr int kBypass1 = 4 * kUnit;
constexpr int kRestore = 5 * kUnit;
constexpr int kResume1 = 6 * kUnit;
constexpr int kChord2 = 8 * kUnit;
constexpr int kBypass2 = 11 * kUnit;
constexpr int kProgramChange = 12 * kUnit;
constexpr int kResume2 = 13 * kUnit;
constexpr int kChord3 = 15 * kUnit;
constexpr int kEnd = 17 * kUnit;

void addChord(juce::MidiBuffer& midi)
{
    for (int note : {60, 64, 67})
        midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 100), 0);
}

struct HostRun {
    int quality;
    int block;
    bool doublePrecision;
    bool mono;
};

void setUp(juce::AudioPluginInstance& p, const HostRun& run)
{
    th::activate(p, run.mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(),
                 juce::AudioChannelSet::disabled(), run.doublePrecision, kRate, run.block);
}

// Plays the script from the first sample to `end`: a chord at 0, and `atBlockStart` (start, MIDI) before every
// block. Returns every output channel.
template <typename Sample, typename Script>
std::vector<std::vector<float>> play(juce::AudioPluginInstance& p, int block, int end, Script&& atBlockStart)
{
    juce::AudioBuffer<Sample> buffer(std::max(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), block);
    std::vector<std::vector<float>> out((size_t) p.getTotalNumOutputChannels());
    juce::MidiBuffer midi;
    for (int start = 0; start < end; start += block) {
        buffer.clear();
        midi.clear();
        if (start == 0)
            addChord(midi);
        atBlockStart(start, midi);
        p.processBlock(buffer, midi);
        for (size_t c = 0; c < out.size(); ++c)
            for (int i = 0; i < block; ++i)
                out[c].push_back((float) buffer.getSample((int) c, i));
    }
    return out;
}

float largestDifference(const std::vector<float>& a, int aFrom, const std::vector<float>& b, int bFrom, int count)
{
    float worst = 0.0f;
    for (int i = 0; i < count; ++i)
        worst = std::max(worst, std::abs(a[(size_t) (aFrom + i)] - b[(size_t) (bFrom + i)]));
    return worst;
}

// How one bypass of a held chord sounds on one channel: the steps where it engages and where it ends against the
// chord's own steady step, what either puts above 3 kHz, and what is left of the chord after the resume.
struct BypassFigures {
    float engageStep = 0, resumeStep = 0;  // re the steady step
    double engageHighDb = 0, resumeHighDb = 0;
    double afterResumeRmsDb = 0;   // 50 to 150 ms after the resume, re the chord's RMS before the bypass
    double afterResumePeakDb = 0;  // the first 150 ms after the resume, re the chord's peak before the bypass
};

BypassFigures bypassFigures(const std::vector<float>& x, const std::vector<float>& highPass, int bypass, int resume,
                            int latency)
{
    const int steadyFrom = bypass - (int) (0.2 * kRate);
    const auto steady = vt::clickFigures(x.data(), highPass, steadyFrom, bypass);
    const float peak = vt::peakOf(x.data(), steadyFrom, bypass);
    const double rms = vt::rmsOf(x.data(), steadyFrom, bypass);
    const int watch = kFadeLength + 2 * latency + (int) (0.01 * kRate);
    const auto engage = vt::clickFigures(x.data(), highPass, bypass - 1, bypass + watch);
    const auto resumed = vt::clickFigures(x.data(), highPass, resume - 1, resume + watch);
    const int ms = (int) (0.001 * kRate);
    BypassFigures f;
    f.engageStep = engage.largestStep / steady.largestStep;
    f.resumeStep = resumed.largestStep / steady.largestStep;
    f.engageHighDb = vt::decibels(engage.highPassedPeak / peak);
    f.resumeHighDb = vt::decibels(resumed.highPassedPeak / peak);
    f.afterResumeRmsDb = vt::decibels(vt::rmsOf(x.data(), resume + 50 * ms, resume + 150 * ms) / rms);
    f.afterResumePeakDb = vt::decibels(vt::peakOf(x.data(), resume, resume + 150 * ms) / peak);
    return f;
}

std::string describe(const BypassFigures& f)
{
    char text[240];
    std::snprintf(text, sizeof text,
                  "engage: step %.2f x steady, %.1f dB above 3 kHz; resume: step %.2f x steady, %.1f dB above 3 kHz; "
                  "after the resume: RMS %.1f dB, peak %.1f dB",
                  f.engageStep, f.engageHighDb, f.resumeStep, f.resumeHighDb, f.afterResumeRmsDb, f.afterResumePeakDb);
    return text;
}

void expectClean(const BypassFigures& f)
{
    EXPECT_LE(f.engageStep, 1.5f);
    EXPECT_LE(f.resumeStep, 1.5f);
    EXPECT_LE(f.engageHighDb, -40.0);
    EXPECT_LE(f.resumeHighDb, -40.0);
    EXPECT_LE(f.afterResumeRmsDb, -80.0) << "the chord held before the bypass sounds again";
    EXPECT_LE(f.afterResumePeakDb, -80.0) << "the chord held before the bypass sounds again";
}

// A chord of sines held from the start, bypassed with its own patch restored during the bypass, resumed; the same
// chord again, bypassed with a program change made during the bypass, resumed; then a chord on the new program.
// Each chord after a resume must sound as a fresh instance plays it.
TEST(HostedBypass, HeldChordFadesOutAndResumesFromSilence)
{
    std::map<std::tuple<int, bool, bool>, std::vector<std::vector<float>>> freshReferences;
    for (int quality : {0, 1, 2})
        for (int block : {64, 512, 4096})
            for (bool doublePrecision : {false, true})
                for (bool mono : {false, true}) {
                    const HostRun run{quality, block, doublePrecision, mono};
                    SCOPED_TRACE(testing::Message()
                                 << "quality " << quality << ", blocks of " << block
                                 << (doublePrecision ? " in double" : " in float") << (mono ? ", mono" : ", stereo"));
                    auto plugin = th::load(kRate, block);
                    ASSERT_NE(plugin.instance, nullptr);
                    auto& p = *plugin.instance;
                    const int program = vt::programNamed(p, vt::kCleanProgram);
                    ASSERT_GT(program, 0);
                    const auto chunk = vt::stateChunkOf(testing_tone::heldSine(quality));
                    th::restorePluginChunk(p, chunk);
                    setUp(p, run);
                    ASSERT_EQ(p.getLatencySamples(), kLatencyOfQuality[quality]);
                    auto* bypass = p.getBypassParameter();
                    ASSERT_NE(bypass, nullptr);

                    const auto script = [&](int start, juce::MidiBuffer& midi) {
                        if (start == kBypass1 || start == kBypass2)
                            bypass->setValueNotifyingHost(1.0f);
                        if (start == kResume1 || start == kResume2)
                            bypass->setValueNotifyingHost(0.0f);
                        if (start == kRestore)
                            th::restorePluginChunk(p, chunk, 1);
                        if (start == kProgramChange)
                            p.setCurrentProgram(program);
                        if (start == kChord2 || start == kChord3)
                            addChord(midi);
                    };
                    const auto out =
                        doublePrecision ? play<double>(p, block, kEnd, script) : play<float>(p, block, kEnd, script);
                    p.releaseResources();
                    ASSERT_EQ(p.getCurrentProgram(), program);

                    // The new program on a fresh instance, with the same chord from its first sample; the same for
                    // every quality before the change.
                    auto& reference = freshReferences[{block, doublePrecision, mono}];
                    if (reference.empty()) {
                        auto freshPlugin = th::load(kRate, block);
                        ASSERT_NE(freshPlugin.instance, nullptr);
                        auto& fresh = *freshPlugin.instance;
                        fresh.setCurrentProgram(program);
                        setUp(fresh, run);
                        const auto none = [](int, juce::MidiBuffer&) {};
                        reference = doublePrecision ? play<double>(fresh, block, kEnd - kChord3, none)
                                                    : play<float>(fresh, block, kEnd - kChord3, none);
                        fresh.releaseResources();
                    }

                    const int latency = kLatencyOfQuality[quality];
                    for (size_t c = 0; c < out.size(); ++c) {
                        SCOPED_TRACE(testing::Message() << "channel " << c);
                        const auto& x = out[c];
                        const auto highPass = vt::highPassed(x.data(), (int) x.size(), kRate);
                        const auto first = bypassFigures(x, highPass, kBypass1, kResume1, latency);
                        const auto second = bypassFigures(x, highPass, kBypass2, kResume2, latency);
                        {
                            SCOPED_TRACE("bypass with a state restore: " + describe(first));
                            expectClean(first);
                        }
                        {
                            SCOPED_TRACE("bypass with a program change: " + describe(second));
                            expectClean(second);
                        }
                        EXPECT_EQ(largestDifference(x, kChord2, x, 0, kBypass2 - kChord2), 0.0f)
                            << "a chord after a resume sounds otherwise than on a fresh instance";
                        EXPECT_EQ(largestDifference(x, kChord3, reference[c], 0, kEnd - kChord3), 0.0f)
                            << "the new program after a resume sounds otherwise than on a fresh instance";
                    }
                }
}
// An instance bypassed from its first block has nothing sounding: the chord played into it is never heard, not
// even under the engage fade.
TEST(HostedBypass, AChordIntoAnInstanceBypassedFromItsFirstBlockIsSilent)
{
    for (int block : {64, 512})
        for (bool doublePrecision : {false, true}) {
            SCOPED_TRACE(testing::Message() << "blocks of " << block << (doublePrecision ? " in double" : " in float"));
            auto plugin = th::load(kRate, block);
            ASSERT_NE(plugin.instance, nullptr);
            auto& p = *plugin.instance;
            setUp(p, {0, block, doublePrecision, false});  // the Init patch at its own quality
            p.getBypassParameter()->setValueNotifyingHost(1.0f);
            const auto none = [](int, juce::MidiBuffer&) {};
            const int end = (int) (0.2 * kRate);
            const auto out = doublePrecision ? play<double>(p, block, end, none) : play<float>(p, block, end, none);
            p.releaseResources();
            for (const auto& channel : out)
                EXPECT_EQ(vt::peakOf(channel.data(), 0, (int) channel.size()), 0.0f);
        }
}
}  // namespace
