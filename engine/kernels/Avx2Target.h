#pragma once

// Marks a function as compiled for AVX2. Only such functions may use AVX2 intrinsics; the rest of
// the library keeps to the baseline instruction set, so it loads and runs on any x86-64 processor.
// Call them only after hasAvx2() has said yes. The inline form is for helpers that are always
// inlined into other AVX2 functions.
#define VANTIK_AVX2 __attribute__((target("avx2")))
#define VANTIK_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
