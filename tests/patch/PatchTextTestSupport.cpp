/*
 * Builds and compares the Patch records that the patch-text tests work with. A small xorshift
 * generator, seeded from a number, drives everyFieldChanged. It moves every parameter within its
 * range, fills each extras field listed by extrasFloats and extrasInts, and fills the name and
 * group with random bytes. roundedToSevenDigits re-derives the writer's rounding through the C
 * library, and patchDifference explains a byte mismatch by parameter, extras member, name and
 * group.
 */
#include "PatchTextTestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "patch/ParamSpec.h"

namespace vantik::test {

namespace {

// Each call applies three shift-xor steps to the state and returns it, so the same starting state
// always gives the same sequence.
struct XorShift32 {
    std::uint32_t state;
    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // A float represents the top 24 bits exactly, so the result never rounds up to 1.
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }  // [0, 1) with 24 random bits
};

float* floatAt(Patch& patch, const ParamSpec& spec)
{
    // Reaches a parameter field through its byte offset in the record, as ParamSpec gives it;
    // callers use it only for non-integer rows.
    return reinterpret_cast<float*>(reinterpret_cast<char*>(&patch) + spec.offset);
}

// Fills every byte but the last with random bytes other than zero, which would end the text early,
// and line feed, which would end its line. The last byte stays zero.
void fillText(char (&field)[kPatchTextBytes], XorShift32& rng)
{
    for (int i = 0; i < kPatchTextBytes - 1; ++i) {
        char c;
        do {
            c = static_cast<char>(rng.next() & 0xFF);
        } while (c == '\0' || c == '\n');
        field[i] = c;
    }
    field[kPatchTextBytes - 1] = '\0';
}

}  // namespace

std::vector<float*> extrasFloats(Patch& patch)
{
    std::vector<float*> fields;
    for (ModSlot& slot : patch.mod) {
        for (float& v : slot.step)
            fields.push_back(&v);
        for (float& v : slot.perf)
            fields.push_back(&v);
    }
    for (float& v : patch.seqVel)
        fields.push_back(&v);
    for (auto& dest : patch.route)
        for (ModRoute& cell : dest)
            fields.push_back(&cell.depth);
    for (PanelState& panel : patch.panel) {
        fields.push_back(&panel.x);
        fields.push_back(&panel.y);
    }
    return fields;
}

std::vector<int*> extrasInts(Patch& patch)
{
    std::vector<int*> fields;
    for (int& v : patch.seqSemi)
        fields.push_back(&v);
    for (int& v : patch.seqOn)
        fields.push_back(&v);
    for (auto& dest : patch.route)
        for (ModRoute& cell : dest)
            fields.push_back(&cell.src);
    for (PanelState& panel : patch.panel) {
        fields.push_back(&panel.v);
        fields.push_back(&panel.c);
        fields.push_back(&panel.z);
    }
    for (int& v : patch.panelOrder)
        fields.push_back(&v);
    return fields;
}

Patch everyFieldChanged(std::uint32_t seed)
{
    XorShift32 rng{seed * 2654435761u + 1u};
    Patch patch = makeInitPatch();
    for (const ParamSpec& spec : getParamSpecs()) {
        const float before = readParamValue(patch, spec);
        // A random draw may leave the value unchanged. After at most eight such draws, the end of
        // the range that differs from the old value is forced instead.
        for (int attempt = 0; attempt < 8 && readParamValue(patch, spec) == before; ++attempt)
            writeParamValue(patch, spec, spec.min + (spec.max - spec.min) * rng.unit());
        if (readParamValue(patch, spec) == before)
            writeParamValue(patch, spec, before == spec.min ? spec.max : spec.min);
    }
    for (float* field : extrasFloats(patch)) {
        // The magnitude is 1 plus a fraction, scaled by 2 to a power from -30 to 30. With a
        // fraction of 0.5 and a power of 3 it is 12. A separate random bit picks the sign.
        const float magnitude = std::ldexp(1.0f + rng.unit(), static_cast<int>(rng.next() % 61) - 30);
        *field = (rng.next() & 1) != 0 ? -magnitude : magnitude;
    }
    for (int* field : extrasInts(patch))
        *field = static_cast<int>(rng.next());
    fillText(patch.name, rng);
    fillText(patch.group, rng);
    return patch;
}

Patch roundedToSevenDigits(const Patch& patch)
{
    const auto rounded = [](float v) {
        char text[64];
        // Seven significant digits: 0.123456789 prints as 0.1234568, and strtof returns the float
        // nearest that text.
        std::snprintf(text, sizeof text, "%.7g", static_cast<double>(v));
        return std::strtof(text, nullptr);
    };
    Patch result = patch;
    for (const ParamSpec& spec : getParamSpecs())
        if (!spec.isInt)
            *floatAt(result, spec) = rounded(*floatAt(result, spec));
    for (float* field : extrasFloats(result))
        *field = rounded(*field);
    return result;
}

std::string patchDifference(const Patch& expected, const Patch& actual)
{
    // Identical bytes, padding included, mean there is nothing to report.
    if (std::memcmp(&expected, &actual, sizeof(Patch)) == 0)
        return {};
    std::string report;
    const auto note = [&report](std::string_view what) {
        // Stops adding entries once the report reaches 400 characters, so a mismatch in every
        // field stays readable.
        if (report.size() < 400) {
            report += report.empty() ? "" : ", ";
            report += what;
        }
    };
    for (const ParamSpec& spec : getParamSpecs()) {
        const char* a = reinterpret_cast<const char*>(&expected) + spec.offset;
        const char* b = reinterpret_cast<const char*>(&actual) + spec.offset;
        // Compares the raw bytes at each parameter's offset rather than values, so -0 against 0,
        // or two NaNs with different bits, still count as different.
        if (std::memcmp(a, b, 4) != 0)
            note(std::string(spec.id) + " " + std::to_string(readParamValue(expected, spec)) + " vs "
                 + std::to_string(readParamValue(actual, spec)));
    }
    const PatchExtras x = extractPatchExtras(expected);
    const PatchExtras y = extractPatchExtras(actual);
// Compares one extras member byte by byte and names it on a mismatch, using the preprocessor to
// turn the member into its name.
#define VANTIK_COMPARE_MEMBER(member)                                                                                  \
    if (std::memcmp(&x.member, &y.member, sizeof x.member) != 0)                                                       \
    note(#member)
    VANTIK_COMPARE_MEMBER(step);
    VANTIK_COMPARE_MEMBER(perf);
    VANTIK_COMPARE_MEMBER(seqSemi);
    VANTIK_COMPARE_MEMBER(seqOn);
    VANTIK_COMPARE_MEMBER(seqVel);
    VANTIK_COMPARE_MEMBER(route);
    VANTIK_COMPARE_MEMBER(panel);
    VANTIK_COMPARE_MEMBER(panelOrder);
#undef VANTIK_COMPARE_MEMBER
    if (std::memcmp(x.name, y.name, kPatchTextBytes) != 0)
        note("name \"" + std::string(expected.name, strnlen(expected.name, kPatchTextBytes)) + "\" vs \""
             + std::string(actual.name, strnlen(actual.name, kPatchTextBytes)) + "\"");
    if (std::memcmp(x.group, y.group, kPatchTextBytes) != 0)
        note("group \"" + std::string(expected.group, strnlen(expected.group, kPatchTextBytes)) + "\" vs \""
             + std::string(actual.group, strnlen(actual.group, kPatchTextBytes)) + "\"");
    // The records differ but no listed part does, so the difference lies in bytes outside them,
    // such as padding.
    return report.empty() ? "bytes outside every parameter and extras member" : report;
}

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // Text after the last line feed forms a final line. A text that ends in a line feed yields
        // nothing after it, and empty lines in between give empty views.
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace vantik::test
