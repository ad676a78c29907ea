#pragma once

// The parameter table: one row per host parameter, 679 in a fixed order. That order is the host parameter list and
// the order of the parameter lines of the patch text; each row's range is the rule for clamping a value copied into
// a Patch and for rounding integer settings.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "patch/Patch.h"

namespace vantik {

inline constexpr int kParamCount = 679;

struct ParamSpec {
    const char* id = "";    // host parameter identifier and patch-text key
    const char* name = "";  // display name shown to the host
    const char* groupId = "";
    const char* groupName = "";
    float min = 0.0f;
    float max = 1.0f;
    float skew = 1.0f;          // skew of the host's normalised range, 1 = linear
    std::int64_t offset = 0;    // byte position of the row's field within Patch
    int isInt = 0;              // the field is an int of the Patch, otherwise a float
    float defaultValue = 0.0f;  // the field's value in the Init patch: the host default
};

// The table under construction. A deque never moves its elements, so the texts rows point at stay put.
struct ParamTable {
    std::vector<ParamSpec> rows;
    std::deque<std::string> texts;
};

// The process-wide table, built once on first call (safe when several threads make the first call together) and
// read-only afterwards; every call returns the same rows at the same addresses.
const std::vector<ParamSpec>& getParamSpecs();

// Index of the row with identifier `id`, or -1. A linear search, meant for the message thread.
int findParamSpec(std::string_view id);

// Append a row to a table being built. The id and display name are copied into the table's texts; the group texts
// must outlive the table (string constants, or texts already stored in it). `offset` is the byte position of an
// int field (addIntParamSpec, skew 1) or a float field (addFloatParamSpec) of Patch. The row's default is left 0.
void addIntParamSpec(ParamTable& table, std::string_view id, std::string_view name, const char* groupId,
                     const char* groupName, float min, float max, std::int64_t offset);
void addFloatParamSpec(ParamTable& table, std::string_view id, std::string_view name, const char* groupId,
                       const char* groupName, float min, float max, float skew, std::int64_t offset);

// The row's field as a float, unclamped. No allocation: callable on the audio thread.
float readParamValue(const Patch& patch, const ParamSpec& row) noexcept;

// Stores `value` clamped to [min, max]; integer rows round halves away from zero (2.5 -> 3, -2.5 -> -3). A value
// that is not finite stores the row's default instead, so nothing non-finite reaches a patch. No allocation.
void writeParamValue(Patch& patch, const ParamSpec& row, float value) noexcept;

}  // namespace vantik
