#pragma once

#include "engine/kernels/WideKernels.h"

namespace vantik::test {
// Puts the process-wide wide-kernel switch back as it was when the test leaves its scope.
struct WideKernelSwitch {
    const bool before = wideKernelsEnabled();
    ~WideKernelSwitch() { setWideKernelsEnabled(before); }
};
}  // namespace vantik::test
