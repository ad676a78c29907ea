// Engine::handleEvent: notes, pitch wheel and controllers, and the ways voices are released.

#include <algorithm>

#include "engine/common/Clamp.h"
#include "engine/host/Engine.h"

namespace vantik {

namespace {

constexpr int kMinNote = 0;
constexpr int kMaxNote = 127;
constexpr int kMaxVelocity = 127;
constexpr int kPitchWheelMin = -8192;
constexpr int kPitchWheelMax = 8191;
constexpr int kModWheelController = 1;
constexpr int kSustainController = 64;
constexpr int kAllSoundOffController = 120;
constexpr int kAllNotesOffController = 123;
constexpr int kPedalDownAbove = 63;
constexpr float kLegatoMinGlideSeconds = 0.0008f;
constexpr double kStealAudibleLevel = 0.002;  // a voice above this level is faded out when stolen

}  // namespace

// Only the envelopes are released; the voice stays active until the render sees envelope 1 die
// away, so a released voice can still be restruck or chosen as the quietest to steal.
void Engine::releaseVoice(int voice) noexcept { releaseEnvelopes(voices[static_cast<std::size_t>(voice)].env); }

void Engine::releaseSoundingNotes() noexcept
{
    // Each note the arpeggiator has sounding releases every active voice on that note; the list is
    // then emptied, so a second call releases nothing.
    for (int note : arpSounding)
        for (int v = 0; v < kVoiceCount; ++v)
            if (voices[v].active && voices[v].note == note)
                releaseVoice(v);
    arpSounding.clear();
}

void Engine::releaseEverything() noexcept
{
    // Active voices are released rather than cut, and both note lists are emptied so the
    // arpeggiator has nothing left to play.
    for (int v = 0; v < kVoiceCount; ++v)
        if (voices[v].active)
            releaseVoice(v);
    heldNotes.clear();
    arpSounding.clear();
}

bool Engine::stealsAudibly(int voice) const noexcept
{
    const Voice& v = voices[static_cast<std::size_t>(voice)];
    // Any stage counts, release included: a voice still above the level after its key is up is
    // faded out when stolen.
    return v.active && v.env[0].level > kStealAudibleLevel;
}

void Engine::handleEvent(const EngineEvent& event, const Patch& patch) noexcept
{
    // Events that arrive before the engine is prepared are dropped.
    if (!prepared)
        return;
    const bool arpOn = patch.arp.mode != ArpMode::Off;
    // Voices store their note clamped; matching uses the same clamp so that a note-off for an
    // out-of-range note still finds the voice its note-on started.
    const int note = std::clamp(event.note, kMinNote, kMaxNote);

    switch (event.type) {
    case EventType::NoteOn:
        // A note-on with velocity 0 or below falls through to the note-off path; a velocity above
        // 127 plays as 127.
        if (event.velocity >= 1) {
            const int velocity = std::min(event.velocity, kMaxVelocity);
            // With the arpeggiator on, a key only enters the held list and no voice starts here. A
            // repeated key updates its entry's velocity and marks it held; a new key is dropped
            // once the list holds kMaxHeldNotes entries.
            if (arpOn) {
                bool found = false;
                for (HeldNote& h : heldNotes)
                    if (h.note == note) {
                        h.velocity = velocity;
                        h.held = true;
                        found = true;
                    }
                if (!found && static_cast<int>(heldNotes.size()) < kMaxHeldNotes)
                    heldNotes.push_back({note, velocity, true});
                return;
            }
            // Polyphony is clamped to 1..kVoiceCount: a setting of 0 allows one voice.
            const int limit = std::clamp(patch.global.polyphony, 1, kVoiceCount);
            const bool legatoMode = patch.global.polyphony < 2 && patch.global.glide > kLegatoMinGlideSeconds;
            int chosen = -1;
            bool legato = false;
            bool steal = false;
            // In legato mode the first active voice takes the new note with its envelopes and
            // phases running on, and the restrike and voice search below are skipped.
            if (legatoMode)
                for (int v = 0; v < kVoiceCount && chosen < 0; ++v)
                    if (voices[v].active) {
                        chosen = v;
                        legato = true;
                    }
            for (int v = 0; v < kVoiceCount && chosen < 0; ++v)
                if (voices[v].active && voices[v].note == note && voices[v].env[0].stage != EnvStage::Release) {
                    restrikeVoice(v, velocity);
                    voiceFromKey[v] = true;
                    return;
                }
            // Whether the steal is audible is asked before startVoice, which marks the voice
            // active.
            if (chosen < 0) {
                chosen = findVoice(limit);
                steal = stealsAudibly(chosen);
            }
            startVoice(chosen, note, velocity, legato, patch, steal);
            // Marking the voice as key-started lets a later note-off release it even after the
            // arpeggiator is switched on.
            voiceFromKey[chosen] = true;
            return;
        }
        [[fallthrough]];
    case EventType::NoteOff:
        noteOff(note, arpOn);
        return;
    case EventType::PitchWheel:
        pitchWheel = std::clamp(event.value, kPitchWheelMin, kPitchWheelMax);
        return;
    case EventType::Controller:
        controller(event.controller, event.value);
        return;
    case EventType::AllNotesOff:
        releaseEverything();
        return;
    // Event types without a case here are ignored.
    default:
        return;
    }
}

void Engine::noteOff(int note, bool arpOn) noexcept
{
    // The held list loses the key in either mode: an entry left behind while the arpeggiator is
    // off would play as soon as it is switched on again.
    if (sustainPedal) {
        for (HeldNote& h : heldNotes)
            if (h.note == note)
                h.held = false;
    } else {
        std::erase_if(heldNotes, [note](const HeldNote& h) { return h.note == note; });
    }
    for (int v = 0; v < kVoiceCount; ++v) {
        Voice& voice = voices[v];
        if (!voice.active || voice.note != note)
            continue;
        // With the arpeggiator on, its own steps end its voices; a voice a key started before
        // the switch still ends with its key.
        if (arpOn && !voiceFromKey[v])
            continue;
        // A held-by-pedal voice keeps sounding; controller 64 going up releases it.
        if (sustainPedal)
            voice.sustained = true;
        else
            releaseVoice(v);
    }
}

void Engine::controller(int number, int value) noexcept
{
    switch (number) {
    case kModWheelController:
        // Example: 64 gives about 0.504; values outside 0..127 are clamped into 0..1.
        modWheel = clampSetting(static_cast<float>(value) / 127.0f, 0.0f, 1.0f);
        return;
    case kSustainController: {
        const bool down = value > kPedalDownAbove;
        // This branch takes the pedal going down, staying down, and staying up; only a down-to-up
        // change goes on below. Values up to 63 count as up.
        if (!sustainPedal || down) {
            sustainPedal = down;
            return;
        }
        sustainPedal = false;
        // Pedal up drops every entry whose key was released under the pedal and releases every
        // voice the pedal held.
        std::erase_if(heldNotes, [](const HeldNote& h) { return !h.held; });
        for (int v = 0; v < kVoiceCount; ++v)
            if (voices[v].sustained) {
                voices[v].sustained = false;
                releaseVoice(v);
            }
        return;
    }
    case kAllSoundOffController:
    case kAllNotesOffController:
        releaseEverything();
        return;
    default:
        return;
    }
}

}  // namespace vantik
