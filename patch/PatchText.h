#pragma once

// The patch text: how a Patch is saved in the host's state chunk. A header line "vantik 1", then one line per
// value, each a key, one space and the value, ended by a line feed: first the 679 parameter lines in table order,
// then the extras (modulation steps and curves, sequencer, routes, panels), then "name" and "group". The writer's
// text of any patch has 1,876 lines.

#include <string>
#include <string_view>

#include "patch/Patch.h"

namespace vantik {

inline constexpr int kPatchTextLineCount = 1876;

// Writes the patch as text. Numbers are written the same way in every locale. A field that is not finite is
// written as its Init value, so the text always reads back.
std::string patchToText(const Patch& patch);

// Reads a patch text into `patch`, starting from the Init patch: every value the text does not name keeps its
// Init value. Returns false, with `patch` untouched, when the text does not begin with "vantik"; returns false,
// with `patch` partly filled and not to be used, when a parameter line's value is not a finite float. Malformed
// values of the other keys leave their field as it was, and reading goes on; unknown keys are ignored.
bool patchFromText(std::string_view text, Patch& patch);

}  // namespace vantik
