// Feeds arbitrary bytes to the patch text reader, as a host's state chunk might. A text the reader rejects for its
// header must leave the patch untouched; a text it accepts must give a patch a host may use: every parameter field
// finite and within its row's range, every extras float finite, name and group ended within their fields, and the
// writer's text of that patch must read back.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "patch/ParamSpec.h"
#include "patch/PatchText.h"

namespace {

using vantik::Patch;

[[noreturn]] void fail(const char* what, const char* detail)
{
    std::fprintf(stderr, "patch text fuzz: %s %s\n", what, detail);
    std::abort();
}

void checkFinite(float value, const char* where)
{
    if (!std::isfinite(value))
        fail("extras value not finite:", where);
}

void checkUsable(const Patch& patch)
{
    for (const vantik::ParamSpec& spec : vantik::getParamSpecs()) {
        const float value = vantik::readParamValue(patch, spec);
        if (!std::isfinite(value) || value < spec.min || value > spec.max)
            fail("parameter outside its row:", spec.id);
    }
    for (const vantik::ModSlot& slot : patch.mod) {
        for (float v : slot.step)
            checkFinite(v, "step");
        for (float v : slot.perf)
            checkFinite(v, "perf");
    }
    for (float v : patch.seqVel)
        checkFinite(v, "seq.vel");
    for (const auto& dest : patch.route)
        for (const vantik::ModRoute& cell : dest)
            checkFinite(cell.depth, "mod depth");
    for (const vantik::PanelState& panel : patch.panel) {
        checkFinite(panel.x, "panel x");
        checkFinite(panel.y, "panel y");
    }
    if (std::memchr(patch.name, 0, sizeof patch.name) == nullptr)
        fail("name without its zero byte", "");
    if (std::memchr(patch.group, 0, sizeof patch.group) == nullptr)
        fail("group without its zero byte", "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Patch untouched{};
    Patch patch = untouched;
    if (!vantik::patchFromText(text, patch)) {
        if (text.substr(0, 6) != "vantik" && std::memcmp(&patch, &untouched, sizeof(Patch)) != 0)
            fail("a text with a wrong header changed the patch", "");
        return 0;
    }
    checkUsable(patch);

    Patch again;
    if (!vantik::patchFromText(vantik::patchToText(patch), again))
        fail("the writer's text of an accepted patch was rejected", "");
    checkUsable(again);
    return 0;
}
