/*
 * Checks the static name tables the bank exposes. wavetableInfo rows and wavetableName must give
 * the right entry for valid indices and fall back to row 0 for index 26, negative indices, INT_MIN
 * and INT_MAX. Categories must appear as contiguous groups in a fixed order, with 26 distinct
 * names. Analog shape names must fall back to the first name for 7, -1 and INT_MIN.
 */
#include "engine/wavetables/Bank.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

namespace {

using vantik::wt::Bank;

TEST(WavetableNames, RowsAndOutOfRangeFallBackToRowZero)
{
    struct Case {
        int index;
        const char* name;
        const char* category;
        const char* iconKey;
    };
    const Case cases[] = {
        {0, "Dune", "Original", "saw"},
        {3, "Mare Choir", "Soft and Vocal", "formant_blob"},
        {9, "Vantik PWM", "Bright and Digital", "square"},
        {14, "Crater Bell", "Metallic", "bell"},
        {18, "Torvan FM", "Metallic", "phase_45"},
        {19, "Basalt", "Dark and Sub", "sine"},
        {25, "Ash Fall", "Textures", "trapezoid"},
        {26, "Dune", "Original", "saw"},
        {-1, "Dune", "Original", "saw"},
        {INT_MIN, "Dune", "Original", "saw"},
        {INT_MAX, "Dune", "Original", "saw"},
    };
    for (const Case& c : cases) {
        // wavetableName must agree with the row's name for every tested index, including the
        // out-of-range ones.
        const auto& row = Bank::wavetableInfo(c.index);
        EXPECT_STREQ(row.name, c.name) << c.index;
        EXPECT_STREQ(row.category, c.category) << c.index;
        EXPECT_STREQ(row.iconKey, c.iconKey) << c.index;
        EXPECT_STREQ(Bank::wavetableName(c.index), c.name) << c.index;
    }
}

// The wave browser lists categories in order of first appearance, each once.
TEST(WavetableNames, CategoriesComeInOrderAsContiguousGroups)
{
    std::vector<std::string> order;
    std::set<std::string> names;
    for (int i = 0; i < vantik::wt::kNumWavetables; ++i) {
        const std::string category = Bank::wavetableInfo(i).category;
        // An entry is pushed only when the category changes, so a category that recurs later
        // appears twice in order and fails the comparison.
        if (order.empty() || order.back() != category)
            order.push_back(category);
        names.insert(Bank::wavetableName(i));
    }
    const std::vector<std::string> expected = {"Original", "Soft and Vocal", "Bright and Digital",
                                               "Metallic", "Dark and Sub",   "Textures"};
    EXPECT_EQ(order, expected);
    // The set drops duplicates, so a size of 26 means all 26 names differ.
    EXPECT_EQ(names.size(), 26u) << "names must be distinct";
}

TEST(WavetableNames, AnalogShapeNamesFallBackToSaw)
{
    struct Case {
        int index;
        const char* name;
    };
    const Case cases[] = {{0, "Saw"},       {1, "Square"},     {2, "Triangle"}, {3, "Sine"}, {4, "Supersaw"},
                          {5, "Half Sine"}, {6, "Square Saw"}, {7, "Saw"},      {-1, "Saw"}, {INT_MIN, "Saw"}};
    // Indices 7, -1 and INT_MIN must give "Saw", the name of shape 0.
    for (const Case& c : cases)
        EXPECT_STREQ(Bank::analogShapeName(c.index), c.name) << c.index;
}

}  // namespace
