#include "patch/PatchText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "patch/NumberText.h"
#include "patch/ParamSpec.h"

namespace vantik {

namespace {

constexpr std::string_view kHeaderLine = "vantik 1";
constexpr std::string_view kHeaderWord = "vantik";  // only these six bytes are checked; the version is not read
constexpr std::size_t kMaxTextFieldBytes = kPatchTextBytes - 1;
constexpr std::size_t kTypicalTextBytes = 32 * 1024;  // the Init patch writes about 28 kB

// Length of the longest prefix of `bytes`, at most `limit` bytes long, that does not end inside a UTF-8 sequence.
// Used when a name is cut: the saved state must stay valid UTF-8 text. Bytes that are not UTF-8 are cut as bytes.
std::size_t cutAtWholeCharacter(const char* bytes, std::size_t size, std::size_t limit) noexcept
{
    if (size <= limit)
        return size;
    std::size_t lead = limit;
    std::size_t continuationBytes = 0;
    while (lead > 0 && continuationBytes < 3 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80) {
        --lead;
        ++continuationBytes;
    }
    if (lead == 0)
        return limit;
    const auto first = static_cast<unsigned char>(bytes[lead - 1]);
    const std::size_t sequenceBytes = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    return continuationBytes + 1 < sequenceBytes ? lead - 1 : limit;
}

// The bytes of a name or group up to its terminating zero, never past the field even when it holds no zero.
std::string_view textField(const char (&field)[kPatchTextBytes]) noexcept
{
    const void* zero = std::memchr(field, 0, kPatchTextBytes);
    const std::size_t size = zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - field)
                                             : cutAtWholeCharacter(field, kPatchTextBytes, kMaxTextFieldBytes);
    return {field, size};
}

void storeTextField(char (&field)[kPatchTextBytes], std::string_view value) noexcept
{
    const std::size_t zero = value.find('\0');
    const std::size_t size = zero == std::string_view::npos ? value.size() : zero;
    const std::size_t kept = cutAtWholeCharacter(value.data(), size, kMaxTextFieldBytes);
    std::memset(field, 0, kPatchTextBytes);
    std::memcpy(field, value.data(), kept);
}

// ---- Writing ----------------------------------------------------------------------------------------------------

class TextWriter {
public:
    TextWriter() { text_.reserve(kTypicalTextBytes); }

    // A key built of literal parts and indices: key("mod.", d, ".", k, ".src").
    template <typename... Parts>
    TextWriter& key(const Parts&... parts)
    {
        (appendPart(parts), ...);
        text_ += ' ';
        return *this;
    }

    void floatValue(float value, float fallback)
    {
        appendFloatText(text_, std::isfinite(value) ? value : fallback);
        text_ += '\n';
    }

    void intValue(int value)
    {
        appendIntText(text_, value);
        text_ += '\n';
    }

    void textValue(std::string_view value)
    {
        text_ += value;
        text_ += '\n';
    }

    std::string take() { return std::move(text_); }

private:
    void appendPart(const char* literal) { text_ += literal; }
    void appendPart(int index) { appendIntText(text_, index); }

    std::string text_;
};

// ---- Reading ----------------------------------------------------------------------------------------------------

// One family of extras keys: literal parts around one or two indices, each index from 0 up to its bound.
struct KeyFamily {
    std::array<std::string_view, 3> literals;  // before the first index, between the indices, after the last
    int indexCount;
    std::array<int, 2> maxIndex;
    float* (*floatField)(Patch&, int, int);  // exactly one of the two is set
    int* (*intField)(Patch&, int, int);
};

// An optionally signed decimal integer at `pos`; saturates far outside every bound instead of overflowing.
std::optional<std::int64_t> readKeyIndex(std::string_view key, std::size_t& pos) noexcept
{
    constexpr std::int64_t kFarOutOfBounds = 1'000'000;
    bool negative = false;
    if (pos < key.size() && (key[pos] == '+' || key[pos] == '-')) {
        negative = key[pos] == '-';
        ++pos;
    }
    if (pos >= key.size() || key[pos] < '0' || key[pos] > '9')
        return std::nullopt;
    std::int64_t value = 0;
    for (; pos < key.size() && key[pos] >= '0' && key[pos] <= '9'; ++pos)
        value = std::min<std::int64_t>(value * 10 + (key[pos] - '0'), kFarOutOfBounds);
    return negative ? -value : value;
}

// True when `key` has exactly the family's form with every index within its bounds.
bool matchKey(const KeyFamily& family, std::string_view key, std::array<int, 2>& index) noexcept
{
    std::size_t pos = 0;
    index = {0, 0};
    for (int part = 0; part <= family.indexCount; ++part) {
        const std::string_view literal = family.literals[static_cast<std::size_t>(part)];
        if (key.substr(pos, literal.size()) != literal)
            return false;
        pos += literal.size();
        if (part == family.indexCount)
            break;
        const auto value = readKeyIndex(key, pos);
        if (!value || *value < 0 || *value > family.maxIndex[static_cast<std::size_t>(part)])
            return false;
        index[static_cast<std::size_t>(part)] = static_cast<int>(*value);
    }
    return pos == key.size();
}

// In the order they are tried.
const KeyFamily kKeyFamilies[] = {
    {{"step.", ".", ""},
     2,
     {kModSlotCount - 1, kModSlotSteps - 1},
     [](Patch& p, int i, int j) { return &p.mod[i].step[j]; },
     nullptr},
    {{"perf.", ".", ""},
     2,
     {kModSlotCount - 1, kModSlotCurvePoints - 1},
     [](Patch& p, int i, int j) { return &p.mod[i].perf[j]; },
     nullptr},
    {{"seq.semi.", ""}, 1, {kSeqSteps - 1}, nullptr, [](Patch& p, int s, int) { return &p.seqSemi[s]; }},
    {{"seq.on.", ""}, 1, {kSeqSteps - 1}, nullptr, [](Patch& p, int s, int) { return &p.seqOn[s]; }},
    {{"seq.vel.", ""}, 1, {kSeqSteps - 1}, [](Patch& p, int s, int) { return &p.seqVel[s]; }, nullptr},
    {{"mod.", ".", ".src"},
     2,
     {ModDest::Count - 1, kRoutesPerDest - 1},
     nullptr,
     [](Patch& p, int d, int k) { return &p.route[d][k].src; }},
    {{"mod.", ".", ".depth"},
     2,
     {ModDest::Count - 1, kRoutesPerDest - 1},
     [](Patch& p, int d, int k) { return &p.route[d][k].depth; },
     nullptr},
    {{"panel.", ".v"}, 1, {kPanelCount - 1}, nullptr, [](Patch& p, int i, int) { return &p.panel[i].v; }},
    {{"panel.", ".c"}, 1, {kPanelCount - 1}, nullptr, [](Patch& p, int i, int) { return &p.panel[i].c; }},
    {{"panel.", ".x"}, 1, {kPanelCount - 1}, [](Patch& p, int i, int) { return &p.panel[i].x; }, nullptr},
    {{"panel.", ".y"}, 1, {kPanelCount - 1}, [](Patch& p, int i, int) { return &p.panel[i].y; }, nullptr},
    {{"panel.", ".z"}, 1, {kPanelCount - 1}, nullptr, [](Patch& p, int i, int) { return &p.panel[i].z; }},
    {{"panel.order.", ""}, 1, {kPanelCount - 1}, nullptr, [](Patch& p, int i, int) { return &p.panelOrder[i]; }},
};

// Whether the NUL-terminated `id` holds exactly the bytes of `key`. Stops at the first differing byte without
// measuring `id` first: the reader makes this test for every row on every line.
bool idEquals(const char* id, std::string_view key) noexcept
{
    for (const char c : key) {
        if (*id != c || c == '\0')
            return false;
        ++id;
    }
    return *id == '\0';
}

// Finds the parameter row whose identifier is `key` by a linear search over the rows. Each search starts after the
// row the previous one found, wrapping round, so that the parameter lines of a text in table order (as the writer
// emits them) each find their row at once; identifiers are unique, so the start changes no result.
class ParameterRowSearch {
public:
    explicit ParameterRowSearch(const std::vector<ParamSpec>& specs) noexcept : specs_(specs) {}

    const ParamSpec* find(std::string_view key) noexcept
    {
        const std::size_t count = specs_.size();
        for (std::size_t n = 0; n < count; ++n) {
            const std::size_t row = (next_ + n) % count;
            if (idEquals(specs_[row].id, key)) {
                next_ = row + 1;
                return &specs_[row];
            }
        }
        return nullptr;
    }

private:
    const std::vector<ParamSpec>& specs_;
    std::size_t next_ = 0;
};

// Stores the value of an extras line into its field, unclamped. A value that does not convert leaves the field
// as it was. Returns false when the key belongs to no family.
bool readExtrasLine(std::string_view key, std::string_view value, Patch& patch) noexcept
{
    std::array<int, 2> index{};
    for (const KeyFamily& family : kKeyFamilies) {
        if (!matchKey(family, key, index))
            continue;
        if (family.floatField != nullptr) {
            if (const auto number = readFloatText(value))
                *family.floatField(patch, index[0], index[1]) = *number;
        } else if (const auto number = readIntText(value)) {
            *family.intField(patch, index[0], index[1]) = *number;
        }
        return true;
    }
    return false;
}

}  // namespace

std::string patchToText(const Patch& patch)
{
    const Patch init = makeInitPatch();  // what a field that is not finite is written as
    TextWriter out;
    out.textValue(kHeaderLine);

    for (const ParamSpec& spec : getParamSpecs()) {
        out.key(spec.id).floatValue(readParamValue(patch, spec), spec.defaultValue);
    }
    for (int i = 0; i < kModSlotCount; ++i) {
        for (int j = 0; j < kModSlotSteps; ++j)
            out.key("step.", i, ".", j).floatValue(patch.mod[i].step[j], init.mod[i].step[j]);
        for (int j = 0; j < kModSlotCurvePoints; ++j)
            out.key("perf.", i, ".", j).floatValue(patch.mod[i].perf[j], init.mod[i].perf[j]);
    }
    for (int s = 0; s < kSeqSteps; ++s) {
        out.key("seq.semi.", s).intValue(patch.seqSemi[s]);
        out.key("seq.on.", s).intValue(patch.seqOn[s]);
        out.key("seq.vel.", s).floatValue(patch.seqVel[s], init.seqVel[s]);
    }
    for (int d = 0; d < ModDest::Count; ++d) {
        for (int k = 0; k < kRoutesPerDest; ++k) {
            out.key("mod.", d, ".", k, ".src").intValue(patch.route[d][k].src);
            out.key("mod.", d, ".", k, ".depth").floatValue(patch.route[d][k].depth, init.route[d][k].depth);
        }
    }
    for (int p = 0; p < kPanelCount; ++p) {
        const PanelState& panel = patch.panel[p];
        out.key("panel.", p, ".v").intValue(panel.v);
        out.key("panel.", p, ".c").intValue(panel.c);
        out.key("panel.", p, ".x").floatValue(panel.x, init.panel[p].x);
        out.key("panel.", p, ".y").floatValue(panel.y, init.panel[p].y);
        out.key("panel.", p, ".z").intValue(panel.z);
        out.key("panel.order.", p).intValue(patch.panelOrder[p]);
    }
    out.key("name").textValue(textField(patch.name));
    out.key("group").textValue(textField(patch.group));
    return out.take();
}

bool patchFromText(std::string_view text, Patch& patch)
{
    if (text.substr(0, kHeaderWord.size()) != kHeaderWord)
        return false;
    patch = makeInitPatch();
    ParameterRowSearch parameterRows(getParamSpecs());

    std::size_t lineEnd = text.find('\n');  // the header line is skipped whatever it holds
    while (lineEnd != std::string_view::npos) {
        const std::size_t lineStart = lineEnd + 1;
        lineEnd = text.find('\n', lineStart);
        // A carriage return before the line feed stays part of the line (and so of a name's value).
        const std::string_view line =
            text.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - lineStart);
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos)
            continue;  // also every empty line
        const std::string_view key = line.substr(0, space);
        const std::string_view value = line.substr(space + 1);

        // No parameter identifier has the form of an extras key (a test checks this), so trying the extras families
        // first reads every text the same way and spares each extras line a search of all the parameter rows.
        if (readExtrasLine(key, value, patch)) {
            // stored, or kept as it was when the value did not convert
        } else if (const ParamSpec* spec = parameterRows.find(key)) {
            const auto number = readFloatText(value);
            if (!number)
                return false;
            writeParamValue(patch, *spec, *number);
        } else if (key == "name") {
            storeTextField(patch.name, value);
        } else if (key == "group") {
            storeTextField(patch.group, value);
        }
    }
    return true;
}

}  // namespace vantik
