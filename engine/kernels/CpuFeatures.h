#pragma once

// What the processor offers the render kernels. The wide kernels need AVX2 and an operating
// system that saves the 256-bit registers across context switches; without both they must not
// run, and the scalar entry render is the whole implementation.

#include <cstdint>

namespace vantik {

// The processor's answers that decide whether AVX2 code may run.
struct CpuidReport {
    uint32_t highestFunction = 0;  // CPUID function 0, EAX
    uint32_t function7Ebx = 0;     // CPUID function 7, sub-function 0, EBX (bit 5: AVX2)
    uint32_t function1Ecx = 0;     // CPUID function 1, ECX (bit 27: OSXSAVE)
    uint64_t xcr0 = 0;             // extended control register 0 (bits 1, 2: SSE, AVX state saved)
};

// The decision on a report; xcr0 is only meaningful when OSXSAVE is set.
bool avx2Usable(const CpuidReport& report);

// This processor's report. Reads XCR0 only when the operating system allows XGETBV.
CpuidReport queryCpuid();

// True when this processor and its operating system can run AVX2 code. Queried once per process
// and cached; any thread may ask.
bool hasAvx2();

}  // namespace vantik
