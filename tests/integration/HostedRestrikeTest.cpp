// A key struck again while its voice still sounds, as a player does it through a host: held down, and released
// under the sustain pedal. The same voice starts its note again, and the restart must be no louder above 3 kHz
// than releasing the key and pressing it again, nor step much further than the note simply held does.

#include "tests/integration/HostedRender.h"

#include "patch/FactoryPreset.h"
#include "tests/support/ClickMeasure.h"

#include <cstdio>
#include <string>

namespace {
namespace th = vantik::testing_host;
using vantik::test::decibels;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kKey = 60;
constexpr int kPressAt = (int) (0.02 * kRate);
constexpr int kPedalAt = (int) (0.1 * kRate);
constexpr int kKeyUpAt = (int) (0.2 * kRate);
constexpr int kStrikeAt = (int) (0.3 * kRate);
constexpr int kWindow = (int) (0.06 * kRate);
constexpr int kLength = kStrikeAt + kWindow;
constexpr double kMaxExtraDb = 3.0;
// Above 3 kHz a low sound may gain more than kMaxExtraDb as long as what it has there stays this far below its
// peak: the envelopes' restart shows a little in a sub bass, as does a filter envelope opening again.
constexpr double kInaudibleAbove3kDb = -75.0;

// Two basses whose filter envelope sweeps 32 and 40 semitones: struck again, it opens the filter once more while the
// amplifier is already open, where a pressed key's new voice opens it as its amplifier rises beside the old voice's
// release. What they gain is the sweep itself, measured here, not a step.
struct BrightRestart {
    const char* name;
    double maxExtraDb;
};
constexpr BrightRestart kBrightRestarts[] = {{"program 41 Dust Bass", 3.5}, {"program 45 Tharsis Growl", 4.5}};

double allowedExtraDb(const std::string& sound)
{
    for (const auto& b : kBrightRestarts)
        if (sound == b.name)
            return b.maxExtraDb;
    return kMaxExtraDb;
}
constexpr float kMaxStepRatio = 1.5f;

enum class Play { Hold, StrikeHeld, StrikeUnderPedal, ReleaseAndPress };

std::vector<th::TimedMidi> script(Play play)
{
    using M = juce::MidiMessage;
    std::vector<th::TimedMidi> events = {{kPressAt, M::noteOn(1, kKey, (juce::uint8) 100)}};
    if (play == Play::StrikeUnderPedal) {
        events.push_back({kPedalAt, M::controllerEvent(1, 64, 127)});
        events.push_back({kKeyUpAt, M::noteOff(1, kKey)});
    }
    if (play == Play::ReleaseAndPress) {
        events.push_back({kStrikeAt, M::noteOff(1, kKey)});
        events.push_back({kStrikeAt + 1, M::noteOn(1, kKey, (juce::uint8) 100)});
    } else if (play != Play::Hold) {
        events.push_back({kStrikeAt, M::noteOn(1, kKey, (juce::uint8) 100)});
    }
    return events;
}

struct Figures {
    double energyAbove3k = 0.0;  // both channels over the window after the strike
    float strikeStep = 0.0f;     // largest step from the sample before the strike to the window's end
    float noteStep = 0.0f;       // largest step from the press to the window's end
    float peak = 0.0f;           // of the note from its press to the window's end
};

Figures measure(const th::RenderedStereo& audio)
{
    Figures f;
    for (const auto* channel : {&audio.left, &audio.right}) {
        const float* x = channel->data();
        const auto high = vantik::test::highPassed(x, kLength, kRate);
        for (int i = kStrikeAt; i < kLength; ++i)
            f.energyAbove3k += (double) high[(size_t) i] * high[(size_t) i];
        const auto strike = vantik::test::clickFigures(x, high, kStrikeAt, kLength);
        const auto note = vantik::test::clickFigures(x, high, kPressAt, kLength);
        f.strikeStep = std::max(f.strikeStep, strike.largestStep);
        f.noteStep = std::max(f.noteStep, note.largestStep);
        f.peak = std::max(f.peak, vantik::test::peakOf(x, kPressAt, kLength));
    }
    return f;
}

// Extra energy above 3 kHz of a strike against the release and press, in dB; a reference that is silent there
// counts as the silence floor of 24-bit audio.
double extraDb(const Figures& strike, const Figures& reference)
{
    const double floor = 1e-14 * kWindow;
    return 10.0 * std::log10(std::max(strike.energyAbove3k, floor) / std::max(reference.energyAbove3k, floor));
}

TEST(HostedRestrike, StrikingASoundingKeyAgainRestartsItWithoutAClick)
{
    auto plugin = th::load(kRate, kBlock);
    ASSERT_NE(plugin.instance, nullptr);
    auto& p = *plugin.instance;

    struct Sound {
        std::string name;
        std::function<void()> select;
    };
    std::vector<Sound> sounds = {
        {"test sine",
         [&] { th::restorePluginChunk(p, th::singleOscillatorChunk(vantik::AnalogShape::Sine, 0.5f), 0); }}};
    const auto& presets = vantik::getFactoryPresets();
    for (int i = 0; i < (int) presets.size(); ++i)
        if (presets[(size_t) i].patch.arp.mode == vantik::ArpMode::Off)
            sounds.push_back({"program " + std::to_string(i + 1) + " " + presets[(size_t) i].name,
                              [&p, i] { p.setCurrentProgram(i + 1); }});
    // Init last: program 0 is current after the test sine's restore, and choosing it again would not load it.
    sounds.push_back({"program 0 Init", [&] { p.setCurrentProgram(0); }});
    ASSERT_EQ(sounds.size(), 152u) << "the test sine and the programs without arpeggiator or sequencer";

    struct Worst {
        double extraDb = -1e9;
        float stepRatio = 0.0f;
        std::string extraAt, stepAt;
    } worst[2];
    int failures = 0;
    for (const Sound& sound : sounds) {
        sound.select();
        const Figures reference = measure(th::renderTimed(p, kRate, kBlock, kLength, script(Play::ReleaseAndPress)));
        // The held note's steps over the same span: a note still in its attack grows through the window.
        const Figures held = measure(th::renderTimed(p, kRate, kBlock, kLength, script(Play::Hold)));
        for (const Play play : {Play::StrikeHeld, Play::StrikeUnderPedal}) {
            const bool pedal = play == Play::StrikeUnderPedal;
            const Figures strike = measure(th::renderTimed(p, kRate, kBlock, kLength, script(play)));
            const double extra = extraDb(strike, reference);
            const double above3k = 10.0 * std::log10(std::max(strike.energyAbove3k / (2.0 * kWindow), 1e-30))
                                   - decibels(std::max(held.peak, 1e-9f));
            const float stepRatio = strike.strikeStep / std::max(held.noteStep, 1e-9f);
            Worst& w = worst[pedal ? 1 : 0];
            if (extra > w.extraDb) {
                w.extraDb = extra;
                w.extraAt = sound.name;
            }
            if (stepRatio > w.stepRatio) {
                w.stepRatio = stepRatio;
                w.stepAt = sound.name;
            }
            const bool fine =
                (extra <= allowedExtraDb(sound.name) || above3k <= kInaudibleAbove3kDb) && stepRatio <= kMaxStepRatio;
            if (extra > kMaxExtraDb)
                std::printf("[restrike] %s%s: %+.1f dB above 3 kHz against release and press, %.1f dB re its peak\n",
                            sound.name.c_str(), pedal ? " (pedal)" : "", extra, above3k);
            failures += fine ? 0 : 1;
            EXPECT_TRUE(fine) << sound.name << (pedal ? ", under the pedal" : ", held") << ": " << extra
                              << " dB above 3 kHz against release and press (" << above3k << " dB re its peak), step "
                              << stepRatio << " x the held note's";
        }
    }
    for (int k = 0; k < 2; ++k)
        std::printf("[restrike %s] worst extra above 3 kHz %+.1f dB (%s), worst step %.2f x (%s), %d failing\n",
                    k == 0 ? "held" : "pedal", worst[k].extraDb, worst[k].extraAt.c_str(), worst[k].stepRatio,
                    worst[k].stepAt.c_str(), failures);
}
}  // namespace
