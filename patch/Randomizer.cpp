#include "patch/Randomizer.h"

#include <algorithm>
#include <iterator>

namespace vantik {

namespace {

// Below this amount a randomisation is a no-op: nothing moves and nothing is drawn.
constexpr float kMinAmount = 0.0001f;

// Amounts below this keep the patch's own voice count instead of drawing one.
constexpr float kKeepVoiceCountBelow = 0.35f;
constexpr int kMaxKeptVoices = 6;
// Above this amount every oscillator that is on becomes a new voice without a draw.
constexpr float kAlwaysNewVoiceAbove = 0.75f;
// Above this amount an oscillator may be given a fresh sync amount.
constexpr float kFreshSyncAbove = 0.85f;
constexpr float kFreshSyncChance = 0.15f;
// Above this amount the whole modulation matrix is cleared before the new routes are set.
constexpr float kClearRoutesAbove = 0.8f;

// Pitch targets in semitones, by oscillator number mod 10: unison, octaves, fifths and a few colour intervals.
constexpr float kPitchTargetSemitones[10] = {0, 0, 12, -12, 7, 3, -5, 19, 10, -7};

constexpr float kMaxOscLevel = 0.9f;
// The level check: the enabled oscillators' level sum is kept within these bounds, else scaled to the target.
constexpr float kMinLevelSum = 0.35f;
constexpr float kMaxLevelSum = 1.05f;
constexpr float kLevelSumTarget = 0.72f;
constexpr float kLevelSumFloor = 0.05f;
constexpr float kFallbackOscLevel = 0.7f;

// The effect mixes move more slowly than the rest.
constexpr float kFxMixRate = 0.7f;
constexpr float kMaxFxMix = 0.45f;

// A filter-envelope amount of this many semitones routes envelope 2 to the cutoff at depth 1.
constexpr float kFilterEnvPerRouteDepth = 48.0f;

float moveTowards(float value, float target, float a) noexcept { return value + (target - value) * a; }

float clampTo(float value, float lo, float hi) noexcept { return std::min(std::max(value, lo), hi); }

// A draw-driven target lo + span × r, with span exactly as stored (hi - lo in single precision).
struct Target {
    float lo;
    float span;
    float at(float r) const noexcept { return lo + span * r; }
};

struct Generator {
    std::uint32_t& state;
    float next() noexcept { return randomizerDraw(state); }
};

void newVoice(OscSettings& o, Generator& g)
{
    const float t = g.next();
    const float s = g.next();
    if (t < 0.46f) {
        o.type = OscType::Analog;
        o.shape = static_cast<int>(7.0f * s);
    } else if (t < 0.78f) {
        o.type = OscType::Wavetable;
        o.shape = static_cast<int>(26.0f * s);
    } else if (t < 0.9f) {
        o.type = OscType::Fm;
        o.ratio = static_cast<float>(1 + static_cast<int>(6.0f * s));
        o.index = Target{0.4f, 2.8f}.at(g.next());
        o.grit = 0;
    } else {
        o.type = OscType::Noise;
        o.shape = static_cast<int>(3.0f * s);
    }
}

void mutateOscillators(Patch& patch, float a, Generator& g)
{
    const float d0 = g.next();
    int voices = 0;
    if (a < kKeepVoiceCountBelow) {
        for (const OscSettings& o : patch.osc)
            voices += o.enabled != 0 ? 1 : 0;
        voices = std::clamp(voices, 1, kMaxKeptVoices);
    } else {
        voices = 2 + static_cast<int>(4.0f * d0);
    }

    for (int n = 0; n < kOscCount; ++n) {
        OscSettings& o = patch.osc[n];
        bool on = n < voices;
        if (a < 1.0f && !(g.next() < a))
            on = o.enabled != 0;
        on = on || n == 0;
        o.enabled = on ? 1 : 0;

        if (on && (a > kAlwaysNewVoiceAbove || g.next() < a))
            newVoice(o, g);

        const float fineTarget = Target{-8.0f, 16.0f}.at(g.next());
        const float positionTarget = Target{0.15f, 0.70000005f}.at(g.next());
        float levelTarget = Target{0.35f, 0.45000002f}.at(g.next());
        const bool noise = o.type == OscType::Noise;
        if (noise)
            levelTarget = Target{0.08f, 0.2f}.at(g.next());
        const float panTarget = Target{-0.4f, 0.8f}.at(g.next());

        bool freshSync = false;
        if (a > kFreshSyncAbove && g.next() < kFreshSyncChance) {
            o.sync = Target{0.1f, 0.3f}.at(g.next());
            freshSync = true;
        }
        if (!freshSync)
            o.sync = moveTowards(o.sync, 0.0f, a);

        o.mute = 0;
        o.solo = 0;
        o.octave = 0;
        o.pitch = moveTowards(o.pitch, noise ? 0.0f : kPitchTargetSemitones[n % 10], a);
        o.fine = moveTowards(o.fine, fineTarget, a);
        o.position = clampTo(moveTowards(o.position, positionTarget, a), 0.0f, 1.0f);
        o.level = clampTo(moveTowards(o.level, levelTarget, a), 0.0f, kMaxOscLevel);
        o.pan = clampTo(moveTowards(o.pan, panTarget, a / 2.0f), -1.0f, 1.0f);
        o.pd = moveTowards(o.pd, 0.0f, a);
    }

    UnisonSettings& u = patch.unison;
    u.voices = clampTo(moveTowards(u.voices, static_cast<float>(1 + static_cast<int>(4.0f * g.next())), a), 1, 8);
    u.detune = clampTo(moveTowards(u.detune, Target{4.0f, 14.0f}.at(g.next()), a), 0.0f, 40.0f);
    u.spread = clampTo(moveTowards(u.spread, Target{0.2f, 0.5f}.at(g.next()), a), 0.0f, 1.0f);
    u.blend = clampTo(moveTowards(u.blend, Target{0.6f, 0.39999998f}.at(g.next()), a), 0.0f, 1.0f);
}

void mutateModulation(Patch& patch, float a, Generator& g)
{
    // One draw per row, in row order.
    struct Row {
        float* field;
        Target target;
        float lo;
        float hi;
    };
    EnvSettings& e1 = patch.env[0];
    EnvSettings& e2 = patch.env[1];
    FilterSettings& f = patch.filter;
    const Row rows[] = {
        {&e1.a, {0.002f, 0.79800004f}, 0.001f, 0.8f},
        {&e1.d, {0.05f, 1.1500001f}, 0.025f, 1.2f},
        {&e1.s, {0.35f, 0.54999995f}, 0.2f, 1.0f},
        {&e1.r, {0.05f, 1.75f}, 0.025f, 1.8f},
        {&e2.a, {0.002f, 0.498f}, 0.001f, 0.5f},
        {&e2.d, {0.05f, 0.95f}, 0.025f, 1.0f},
        {&e2.s, {0.1f, 0.5f}, 0.0f, 1.0f},
        {&e2.r, {0.05f, 1.1500001f}, 0.025f, 1.2f},
        {&f.cutoff, {180.0f, 5820.0f}, 80.0f, 14000.0f},
        {&f.res, {0.05f, 0.39999998f}, 0.0f, 0.65f},
        {&f.env, {0.0f, 24.0f}, -12.0f, 36.0f},
        {&f.drive, {0.0f, 0.25f}, 0.0f, 0.4f},
        {&f.key, {0.1f, 0.5f}, 0.0f, 1.0f},
    };
    for (const Row& row : rows)
        *row.field = clampTo(moveTowards(*row.field, row.target.at(g.next()), a), row.lo, row.hi);

    ModSlot& slot1 = patch.mod[0];
    slot1.mode = ModSlotMode::Lfo;
    slot1.shape = LfoShape::Sine;
    slot1.rate = clampTo(moveTowards(slot1.rate, Target{0.05f, 3.95f}.at(g.next()), a), 0.02f, 12.0f);

    if (a > kClearRoutesAbove)
        for (auto& cells : patch.route)
            for (ModRoute& cell : cells)
                cell = ModRoute{};

    ModRoute(&cutoff)[kRoutesPerDest] = patch.route[ModDest::FilterCutoff];
    cutoff[0] = {ModSource::Slot1, Target{0.08f, 0.26999998f}.at(g.next())};
    cutoff[1] = {ModSource::Env2, clampTo(f.env / kFilterEnvPerRouteDepth, -0.5f, 0.8f)};

    if (g.next() < 0.5f) {
        const auto firstOn = std::find_if(std::begin(patch.osc), std::end(patch.osc),
                                          [](const OscSettings& o) { return o.enabled != 0; });
        if (firstOn != std::end(patch.osc)) {
            const int n = static_cast<int>(firstOn - std::begin(patch.osc));
            patch.route[ModDest::OscPosition + n][0] = {ModSource::Slot1, Target{0.05f, 0.2f}.at(g.next())};
        }
    }

    patch.macro[0] = clampTo(moveTowards(patch.macro[0], 0.0f, a), 0.0f, 1.0f);
    for (int m = 1; m < kMacroCount; ++m)
        patch.macro[m] = clampTo(moveTowards(patch.macro[m], 0.6f * g.next(), a), 0.0f, 1.0f);

    for (FxSlot& fx : patch.fx) {
        const float target = 0.35f * g.next();
        fx.mix = clampTo(fx.mix + (target - fx.mix) * kFxMixRate * a, 0.0f, kMaxFxMix);
    }
}

// Makes sure something tonal sounds and that the audible level sum stays in a sensible window.
void checkLevels(Patch& patch)
{
    float sum = 0.0f;
    bool anyTonal = false;
    for (const OscSettings& o : patch.osc)
        if (o.enabled != 0 && o.mute == 0) {
            sum += o.level;
            anyTonal = anyTonal || o.type != OscType::Noise;
        }

    if (!anyTonal) {
        OscSettings& first = patch.osc[0];
        first.enabled = 1;
        first.type = OscType::Analog;
        first.shape = AnalogShape::Saw;
        first.level = kFallbackOscLevel;
        first.pitch = 0.0f;
        sum += kFallbackOscLevel;
    }

    if (sum < kMinLevelSum || sum > kMaxLevelSum) {
        const float gain = kLevelSumTarget / std::max(sum, kLevelSumFloor);
        for (OscSettings& o : patch.osc)
            if (o.enabled != 0)
                o.level = clampTo(o.level * gain, 0.0f, kMaxOscLevel);
    }
}

// The settings a randomisation must leave exactly as they were.
struct Untouched {
    GlobalSettings global;
    PanelState panel[kPanelCount];
    int panelOrder[kPanelCount];

    explicit Untouched(const Patch& p) : global(p.global)
    {
        std::copy(std::begin(p.panel), std::end(p.panel), panel);
        std::copy(std::begin(p.panelOrder), std::end(p.panelOrder), panelOrder);
    }

    // The whole global block comes back: velocity sensitivity and glide are never touched either.
    void restore(Patch& p) const
    {
        p.global = global;
        std::copy(std::begin(panel), std::end(panel), p.panel);
        std::copy(std::begin(panelOrder), std::end(panelOrder), p.panelOrder);
    }
};

}  // namespace

void mutatePatch(Patch& patch, int scope, float amount, std::uint32_t& state) noexcept
{
    if (state == 0)
        state = kRandomizerZeroSeed;
    // An amount that is not a number counts as 0, so it can never reach the patch.
    const float a = amount > 0.0f ? std::min(amount, 1.0f) : 0.0f;
    if (a <= kMinAmount)
        return;

    const Untouched untouched(patch);
    Generator g{state};
    if (scope != RandomizeScope::Modulation)
        mutateOscillators(patch, a, g);
    if (scope != RandomizeScope::Oscillators)
        mutateModulation(patch, a, g);
    checkLevels(patch);
    untouched.restore(patch);

    state ^= kRandomizerFinalMix;
}

}  // namespace vantik
