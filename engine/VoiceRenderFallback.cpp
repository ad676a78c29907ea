// Stand-ins until the voice render lands: the voices render silence.

#include <algorithm>

#include "engine/Engine.h"

namespace vantik {

__attribute__((weak)) void Engine::renderVoices(const Patch&, float* mixL, float* mixR, int count, double, double,
                                                MeterBlock&) noexcept
{
    std::fill_n(mixL, count, 0.0f);
    std::fill_n(mixR, count, 0.0f);
}

__attribute__((weak)) void Engine::buildRenderList(int voice, const Patch&, float, double, double, const bool*, int,
                                                   const double*) noexcept
{
    renderListCount[voice] = 0;
}

}  // namespace vantik
