// The arpeggiator and the 16-step sequencer: a free-running clock that opens and closes a gate,
// and the choice of the next step's notes.

#include <algorithm>
#include <cmath>

#include "engine/host/Engine.h"
#include "engine/common/XorShift.h"
#include "engine/voices/ArpGate.h"

namespace vantik {

namespace {

constexpr int kStepCounterWrap = 4096;
constexpr int kMaxOctaves = 4;
constexpr int kArpNoteListSize = 128;
constexpr int kDefaultArpVelocity = 100;
constexpr int kMinStepVelocityOverride = 2;  // a sequencer step velocity below this keeps the key's

int clampNote(long long note) noexcept { return static_cast<int>(std::clamp(note, 0LL, 127LL)); }

// "seq.vel" 0..1 as a MIDI velocity, rounded half away from zero.
int stepVelocity(float v) noexcept
{
    if (v > 1.0f)
        return 127;
    if (!(v >= 0.0f))
        return 0;
    return static_cast<int>(std::lround(v * 127.0f));
}

}  // namespace

void Engine::arpTick(const Patch& patch) noexcept
{
    if (arpGateOpen == 1) {
        releaseSoundingNotes();
        arpGateOpen = 0;
    } else {
        arpNextNote(patch);
        arpGateOpen = 1;
    }
    arpTimer = arpGateSamples(patch.arp, sampleRate, arpGateOpen == 1);
}

void Engine::playArpNote(int note, int velocity, const Patch& patch, int limit) noexcept
{
    const int v = findVoice(limit);
    startVoice(v, note, velocity, false, patch, stealsAudibly(v));
    voiceFromKey[v] = false;
    if (static_cast<int>(arpSounding.size()) < kMaxSoundingNotes)
        arpSounding.push_back(note);
}

void Engine::arpNextNote(const Patch& patch) noexcept
{
    releaseSoundingNotes();
    if (heldNotes.empty())
        return;
    const int limit = std::clamp(patch.global.polyphony, 1, kVoiceCount);
    const int mode = patch.arp.mode;

    if (mode == ArpMode::Sequence) {
        const int steps = std::clamp(patch.arp.steps, 1, kSeqSteps);
        const int s = arpStep % steps;
        arpStep = (arpStep + 1) % kStepCounterWrap;
        if (patch.seqOn[s] == 0)
            return;  // a rest still uses up its step
        const int sv = stepVelocity(patch.seqVel[s]);
        // The list is not changed while it is walked: starting voices touches only the voices.
        for (const HeldNote& h : heldNotes) {
            const int note = clampNote(static_cast<long long>(h.note) + patch.seqSemi[s]);
            playArpNote(note, sv >= kMinStepVelocityOverride ? sv : h.velocity, patch, limit);
        }
        return;
    }

    // Up, down, up-down and random walk the sorted list of held notes and their octaves.
    int notes[kArpNoteListSize];
    int count = 0;
    const int octaves = std::clamp(patch.arp.oct, 1, kMaxOctaves);
    for (const HeldNote& h : heldNotes)
        for (int o = 0; o < octaves && count < kArpNoteListSize; ++o)
            notes[count++] = clampNote(static_cast<long long>(h.note) + 12LL * o);
    std::sort(notes, notes + count);
    const int n = static_cast<int>(std::unique(notes, notes + count) - notes);

    const int c = arpStep;
    int k;
    if (mode == ArpMode::Random) {
        const std::uint64_t scrambled = xorshiftNext(arpRandom);
        k = static_cast<int>(static_cast<std::uint32_t>(scrambled >> 32) % static_cast<std::uint32_t>(n));
    } else if (mode == ArpMode::UpDown) {
        const int period = n == 1 ? 1 : 2 * n - 2;
        const int q = c % period;
        k = q < n ? q : period - q;
    } else if (mode == ArpMode::Down) {
        k = n - 1 - c % n;
    } else {
        k = c % n;
    }
    const int note = notes[k];
    arpStep = (c + 1) % kStepCounterWrap;

    // The velocity of the last held key of the same pitch class.
    int velocity = kDefaultArpVelocity;
    for (const HeldNote& h : heldNotes)
        if ((h.note - note) % 12 == 0)
            velocity = h.velocity;
    playArpNote(note, velocity, patch, limit);
}

}  // namespace vantik
