#pragma once

// Shared by the patch-text tests: a patch with every field moved away from Init, an independent reference of the
// writer's 7-digit rounding, and a readable account of where two patches differ.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "patch/Patch.h"

namespace vantik::test {

// Every field of the Init patch changed: parameter fields to other in-range values with many digits, extras
// floats to values of many magnitudes and both signs, extras ints to arbitrary 32-bit values, name and group to
// 47 arbitrary bytes (any byte but zero and line feed). The same seed gives the same patch.
Patch everyFieldChanged(std::uint32_t seed);

// `patch` with every float field replaced by the float nearest to its "%.7g" decimal form, computed through the C
// library rather than the code under test.
Patch roundedToSevenDigits(const Patch& patch);

// Empty when the two records are byte-identical; otherwise names the parameters and extras members that differ.
std::string patchDifference(const Patch& expected, const Patch& actual);

// The text's lines without their line feeds (nothing after a final line feed counts as a line).
std::vector<std::string_view> splitLines(std::string_view text);

// Every extras field of the record, as pointers into it, for generators and checks.
std::vector<float*> extrasFloats(Patch& patch);
std::vector<int*> extrasInts(Patch& patch);

}  // namespace vantik::test
