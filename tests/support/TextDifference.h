#pragma once

// Compares long texts (a patch text has 1,876 lines) by their first differing line, so a failure stays readable.

#include <algorithm>
#include <string>

namespace vantik::test {
// "" when the texts are equal, else the first line where they differ.
inline std::string textDifference(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return {};
    std::size_t line = 1, start = 0;
    for (std::size_t i = 0; i < std::min(actual.size(), expected.size()) && actual[i] == expected[i]; ++i)
        if (actual[i] == '\n') {
            ++line;
            start = i + 1;
        }
    const auto lineAt = [start](const std::string& text) { return text.substr(start, text.find('\n', start) - start); };
    return "line " + std::to_string(line) + ": \"" + lineAt(actual) + "\" where \"" + lineAt(expected)
           + "\" was expected";
}

}  // namespace vantik::test
