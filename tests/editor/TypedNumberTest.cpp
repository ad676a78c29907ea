// What counts as a typed number in the editor's value boxes.

#include "editor/components/TypedNumber.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantik::test {
namespace {

TEST(TypedNumber, ReadsDecimalsOnly)
{
    struct Case {
        const char* text;
        bool isNumber;
        double value;
    };
    const Case cases[] = {
        {"0.5", true, 0.5},  {"0,5", true, 0.5},   {" 0.25 ", true, 0.25}, {"-5", true, -5.0},    {"+1", true, 1.0},
        {"1e9", true, 1e9},  {"2E-2", true, 0.02}, {".5", true, 0.5},      {"5.", true, 5.0},     {"1e-999", true, 0.0},
        {"abc", false, 0.0}, {"", false, 0.0},     {"  ", false, 0.0},     {"0x1", false, 0.0},   {"nan", false, 0.0},
        {"inf", false, 0.0}, {"-inf", false, 0.0}, {"1.2.3", false, 0.0},  {"0,5,1", false, 0.0}, {"1e", false, 0.0},
        {".", false, 0.0},   {"-", false, 0.0},    {"1 2", false, 0.0},    {"0.5dB", false, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = vantik::ui::typedNumber(c.text);
        ASSERT_EQ(read.has_value(), c.isNumber);
        if (c.isNumber) {
            EXPECT_DOUBLE_EQ(*read, c.value);
        }
    }
    // Beyond a double's range: the largest number of its sign, which any range clamps to its end.
    EXPECT_EQ(vantik::ui::typedNumber("1e999"), std::numeric_limits<double>::max());
    EXPECT_EQ(vantik::ui::typedNumber("-1e999"), std::numeric_limits<double>::lowest());
}

}  // namespace
}  // namespace vantik::test
