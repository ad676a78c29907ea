/*
 * Checks avx2Usable on hand-built CpuidReports, each case withdrawing one requirement named in its
 * label. It also checks that the cached hasAvx2 agrees with a live queryCpuid and stays the same
 * on repeated calls.
 */
#include "engine/kernels/CpuFeatures.h"

#include <gtest/gtest.h>

namespace vantik {
namespace {

TEST(CpuFeatures, Avx2NeedsTheProcessorBitAndTheOperatingSystemsRegisterSaving)
{
    // Bit 5 of one report word and bit 27 of the next, as the cases below use them.
    constexpr uint32_t avx2 = 1u << 5, osxsave = 1u << 27;
    struct Case {
        const char* name;
        CpuidReport report;
        bool usable;
    };
    // The "wider state saved too" case sets every bit of both feature words, showing that extra
    // bits do not spoil a yes.
    const Case cases[] = {
        {"everything present", {13, avx2, osxsave, 0x7}, true},
        {"wider state saved too", {13, ~0u, ~0u, 0xE7}, true},
        {"no function 7", {6, avx2, osxsave, 0x7}, false},
        {"no AVX2 bit", {13, ~avx2, osxsave, 0x7}, false},
        {"XGETBV not enabled", {13, avx2, ~osxsave, 0x7}, false},
        {"256-bit state not saved", {13, avx2, osxsave, 0x3}, false},
        {"SSE state not saved", {13, avx2, osxsave, 0x5}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(avx2Usable(c.report), c.usable) << c.name;
}

TEST(CpuFeatures, CachedAnswerIsThisProcessorsAndStaysTheSame)
{
    const bool first = hasAvx2();
    EXPECT_EQ(first, avx2Usable(queryCpuid()));
    // A second call must return the same answer as the first.
    EXPECT_EQ(hasAvx2(), first);
}

}  // namespace
}  // namespace vantik
