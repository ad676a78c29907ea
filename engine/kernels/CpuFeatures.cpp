#include "engine/kernels/CpuFeatures.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace vantik {

namespace {

constexpr uint32_t kAvx2Bit = 1u << 5;      // CPUID 7.0 EBX
constexpr uint32_t kOsxsaveBit = 1u << 27;  // CPUID 1 ECX
constexpr uint64_t kSseAvxState = 0x6;      // XCR0 bits 1 and 2

// -1 before the first query, then 1 or 0; written once with the complete answer.
std::atomic<int> avx2Cache{-1};

}  // namespace

bool avx2Usable(const CpuidReport& report)
{
    if (report.highestFunction < 7 || (report.function7Ebx & kAvx2Bit) == 0)
        return false;
    if ((report.function1Ecx & kOsxsaveBit) == 0)
        return false;
    return (report.xcr0 & kSseAvxState) == kSseAvxState;
}

CpuidReport queryCpuid()
{
    CpuidReport report;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    report.highestFunction = __get_cpuid_max(0, nullptr);
    if (report.highestFunction >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        report.function7Ebx = b;
    }
    if (report.highestFunction >= 1) {
        __cpuid(1, a, b, c, d);
        report.function1Ecx = c;
    }
    // XGETBV faults unless the operating system has set OSXSAVE.
    if ((report.function1Ecx & kOsxsaveBit) != 0) {
        uint32_t lo = 0, hi = 0;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        report.xcr0 = (uint64_t(hi) << 32) | lo;
    }
#endif
    return report;
}

bool hasAvx2()
{
    const int cached = avx2Cache.load(std::memory_order_relaxed);
    if (cached >= 0)
        return cached == 1;
    // Threads racing here compute the same answer; the store is whole, so any order is fine.
    const bool usable = avx2Usable(queryCpuid());
    avx2Cache.store(usable ? 1 : 0, std::memory_order_relaxed);
    return usable;
}

}  // namespace vantik
