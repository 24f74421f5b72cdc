// x86-simd-sort's AVX-512 quicksorts (Intel's, header-only), built in a library of their own
// (x86_simd_sort_peer.cpp) with the instruction sets that their static forms take from the
// compiler's flags. Call them only where x86_simd_sort_runs() holds.
#ifndef SORT_BENCH_X86_SIMD_SORT_PEER_HPP
#define SORT_BENCH_X86_SIMD_SORT_PEER_HPP

#include <cstddef>
#include <cstdint>

#define SORT_BENCH_PEER_API __attribute__((visibility("default")))

namespace bench {

// Whether the processor has every instruction set that the library is built with: AVX-512 F, CD,
// VL, BW, DQ, VBMI and VBMI2 (its sort of 16-bit values compresses them), with AVX2, BMI2 and
// POPCNT. Checked here, in the caller's code, which is built without them.
inline bool x86_simd_sort_runs()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
           __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512cd") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2");
}

// Sorts [values, values + size) ascending; the input holds no NaN.
SORT_BENCH_PEER_API void x86_simd_sort(std::int16_t* values, std::size_t size);
SORT_BENCH_PEER_API void x86_simd_sort(std::int32_t* values, std::size_t size);
SORT_BENCH_PEER_API void x86_simd_sort(std::int64_t* values, std::size_t size);
SORT_BENCH_PEER_API void x86_simd_sort(std::uint64_t* values, std::size_t size);
SORT_BENCH_PEER_API void x86_simd_sort(float* values, std::size_t size);
SORT_BENCH_PEER_API void x86_simd_sort(double* values, std::size_t size);

}  // namespace bench

#endif  // SORT_BENCH_X86_SIMD_SORT_PEER_HPP
