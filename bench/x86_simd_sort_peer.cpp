// Built with AVX-512's flags (bench/CMakeLists.txt), in a shared library whose own symbols are
// hidden: the standard library's templates that the header instantiates here, compiled for
// AVX-512, must not stand in for the benchmark's, which are built for any x86-64.
#include "x86_simd_sort_peer.hpp"

#include <x86simdsort-static-incl.h>

namespace bench {

void x86_simd_sort(std::int16_t* values, std::size_t size)
{
    x86simdsortStatic::qsort(values, size);
}
void x86_simd_sort(std::int32_t* values, std::size_t size)
{
    x86simdsortStatic::qsort(values, size);
}
void x86_simd_sort(std::int64_t* values, std::size_t size)
{
    x86simdsortStatic::qsort(values, size);
}
void x86_simd_sort(std::uint64_t* values, std::size_t size)
{
    x86simdsortStatic::qsort(values, size);
}
void x86_simd_sort(float* values, std::size_t size)
{
    x86simdsortStatic::qsort(values, size);
}
void x86_simd_sort(double* values, std::size_t size)
{
    x86simdsortStatic::qsort(values, size);
}

}  // namespace bench
