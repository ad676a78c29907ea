#pragma once

// Switches on flush-to-zero and denormals-are-zero for the lifetime of the guard and puts the
// thread's previous floating-point control state back when it ends, so a host thread sees its
// own modes again after a render.

#include <cstdint>
#include <xmmintrin.h>

namespace vantik {

class FloatModeGuard {
public:
    static constexpr std::uint32_t kFlushToZero = 0x8000;       // MXCSR bit 15
    static constexpr std::uint32_t kDenormalsAreZero = 0x0040;  // MXCSR bit 6

    FloatModeGuard() noexcept : saved(_mm_getcsr()) { _mm_setcsr(saved | kFlushToZero | kDenormalsAreZero); }
    ~FloatModeGuard() { _mm_setcsr(saved); }

    FloatModeGuard(const FloatModeGuard&) = delete;
    FloatModeGuard& operator=(const FloatModeGuard&) = delete;

private:
    std::uint32_t saved;
};

}  // namespace vantik
