#include "engine/oscillators/WavePreview.h"

#include "engine/oscillators/OscState.h"
#include "engine/oscillators/Oscillator.h"
#include "engine/wavetables/Bank.h"

namespace vantik {

namespace {

constexpr double kPreviewSampleRate = 48000.0;
constexpr int kPreviewMinCycle = 8;           // shorter previews show count/8 of a cycle
constexpr std::uint64_t kPreviewSeed = 17;    // noise previews look the same every time
constexpr double kPreviewBandRatio = 4096.0;  // band limit / frequency: mip level 0

}  // namespace

void renderWavePreview(const OscSettings& settings, bool cubic, float* out, int count)
{
    if (out == nullptr || count <= 0)
        return;
    wt::Bank::instance().ensureBuilt();

    OscState state;
    state.randomState = kPreviewSeed;
    const int cycle = count > kPreviewMinCycle ? count : kPreviewMinCycle;
    const double frequency = kPreviewSampleRate / cycle;
    const double bandLimit = kPreviewBandRatio * frequency;
    for (int i = 0; i < count; ++i)
        oscTick(settings, state, frequency, kPreviewSampleRate, bandLimit, cubic, out[i]);
}

}  // namespace vantik
