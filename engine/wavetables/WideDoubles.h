#pragma once

// Four doubles as one value, for the bank build's inner loops. The loops are
// written once and compiled twice: for the baseline instruction set and, in
// functions marked target("avx"), for 256-bit registers, chosen at run time.
// Lane arithmetic is plain IEEE multiply, add and subtract, so both compilations
// give the same bits. Vectors pass by reference only, which keeps the helpers
// usable from both compilations.
namespace vantik::wt::wide {

typedef double Doubles4 __attribute__((vector_size(32)));
inline constexpr int kLanes = 4;

__attribute__((always_inline)) inline void load(Doubles4& v, const double* p) { __builtin_memcpy(&v, p, sizeof v); }
__attribute__((always_inline)) inline void store(double* p, const Doubles4& v) { __builtin_memcpy(p, &v, sizeof v); }

// In-place 4 x 4 transpose: lane l of v[r] goes to lane r of v[l].
__attribute__((always_inline)) inline void transpose(Doubles4 (&v)[kLanes])
{
    const Doubles4 t0 = __builtin_shufflevector(v[0], v[1], 0, 4, 2, 6);
    const Doubles4 t1 = __builtin_shufflevector(v[0], v[1], 1, 5, 3, 7);
    const Doubles4 t2 = __builtin_shufflevector(v[2], v[3], 0, 4, 2, 6);
    const Doubles4 t3 = __builtin_shufflevector(v[2], v[3], 1, 5, 3, 7);
    v[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    v[1] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    v[2] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    v[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// True when the processor has AVX and the operating system saves its registers.
inline bool hasAvx() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

}  // namespace vantik::wt::wide
