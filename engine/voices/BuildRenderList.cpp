// Engine::buildRenderList: a voice's render list built, or retuned when it was built earlier in
// the same render call.

#include "engine/host/Engine.h"
#include "engine/oscillators/RenderList.h"
#include "engine/voices/Voice.h"
#include "patch/Patch.h"

namespace vantik {

void Engine::buildRenderList(int voice, const Patch& patch, float voiceFrequency, double oversampledRate,
                             double bandLimit, const bool listFlags[kOscCount], int unisonCount,
                             const double pitchRatios[kOscCount]) noexcept
{
    RenderListInputs in;
    in.patch = &patch;
    in.oscLevel = oscLevelSmoothed;
    in.listFlags = listFlags;
    in.pitchRatio = pitchRatios;
    in.voiceFrequency = voiceFrequency;
    in.detune = detuneSmoothed;
    in.sampleRate = oversampledRate;
    in.bandLimit = bandLimit;
    in.unisonCount = unisonCount;
    Voice& v = voices[static_cast<std::size_t>(voice)];
    // Within one render call only the pitch and the detune move a list's inputs: the rest are the
    // call's own. A list built earlier in the call is then only retuned.
    if (renderListKey[voice].counter == renderCounter)
        retuneRenderList(renderLists[voice], renderListCount[voice], in);
    else
        renderListCount[voice] = fillRenderList(renderLists[voice], v.osc, in);

    // The key holds exactly what the render's check compares against: with a single copy the
    // detune is stored as 0, as the check takes it.
    const int copies = renderListCopies(unisonCount, patch.unison.blend);
    renderListKey[voice] = {renderCounter, v.note, bendSmoothed, v.pitch, renderListDetune(copies, detuneSmoothed)};
    ++renderStats.listBuilds;
}

}  // namespace vantik
